/*
 * Both calls build their request the same way, from the inside out: a version and a credential,
 * then a request part that carries the application GUID, then the body and the request that hold
 * them, all allocated in the proxy's context. The two requests differ only in their generated
 * types. downloadUpdate() also puts the caller's sink in place around its call.
 */
#include "updateservicecalls.h"

#include "dimesink.h"
#include "tarvelsettings.h"

namespace
{
// Each request gets a fresh credential object in the context, though every one carries the same
// build-wide value.
xUpdateServiceNS2__Credential *newCredential(struct soap *context)
{
    auto *credential = soap_new_xUpdateServiceNS2__Credential(context);
    credential->machineid = TarvelSettings::serviceCredential;
    return credential;
}

xUpdateServiceNS2__Version *newVersion(struct soap *context, const RequestVersion &numbers)
{
    auto *version = soap_new_xUpdateServiceNS2__Version(context);
    version->Major = numbers.major;
    version->Minor = numbers.minor;
    version->Maintanence = numbers.maintenance;
    version->Build = numbers.build;
    return version;
}
} // namespace

int getUpdateInfo(UpdateServiceProxy &proxy, const RequestVersion &installed,
                  _xUpdateServiceNS2__UpdateInfoResponse &response)
{
    // The proxy is the runtime context itself, so the context owns every object made below and
    // frees it when cleared; nothing here is deleted.
    struct soap *context = &proxy;
    auto *requestPart = soap_new_xUpdateServiceNS2__UpdateInfoRequestPart(context);
    requestPart->UUID = TarvelSettings::applicationGuid;
    requestPart->Version = newVersion(context, installed);
    auto *body = soap_new_xUpdateServiceNS2__UpdateInfoRequestBODY(context);
    body->Credential = newCredential(context);
    // The request names exactly one part: this application at the installed version.
    body->UpdateInfoRequestPart.push_back(requestPart);
    auto *request = soap_new__xUpdateServiceNS2__UpdateInfoRequest(context);
    request->UpdateInfoRequestBODY = body;
    return proxy.GetUpdateInfo(request, response);
}

int downloadUpdate(UpdateServiceProxy &proxy, const RequestVersion &version, DimeSink &sink,
                   __xUpdateServiceNS1__DownloadUpdateResponse &answer)
{
    struct soap *context = &proxy;
    auto *requestPart = soap_new_xUpdateServiceNS2__DownloadUpdateRequestPart(context);
    requestPart->UUID = TarvelSettings::applicationGuid;
    requestPart->Version = newVersion(context, version);
    auto *body = soap_new_xUpdateServiceNS2__DownloadUpdateRequestBODY(context);
    body->Credential = newCredential(context);
    body->DownloadUpdateRequestPart.push_back(requestPart);
    auto *request = soap_new__xUpdateServiceNS2__DownloadUpdateRequest(context);
    request->DownloadUpdateRequestBODY = body;
    // The sink stays in place while this object lives, which covers the DownloadUpdate call and
    // ends when the function returns.
    const ScopedDimeSink installed(context, sink);
    return proxy.DownloadUpdate(request, answer);
}
