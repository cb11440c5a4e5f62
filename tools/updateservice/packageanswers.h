// PackageAnswers: the reference service's answers to GetUpdateInfo and
// DownloadUpdate for one package. It only reads the package and the
// credential, so one instance serves every connection's thread at once; each
// answer is built in the calling connection's own context.
//
// A DownloadUpdate answer refers to each file as a DIME attachment whose id is
// the file's AttachmentUUID and whose __ptr is the PackageFile itself: the
// connection's DIME read hooks stream the bytes from disk while the reply goes
// out.
#pragma once

#include "package.h"
#include "soapH.h"

#include <string>

class PackageAnswers
{
public:
    // credential: when not empty, requests must carry exactly this machineid.
    PackageAnswers(const Package &package, std::string credential);

    // Both return the SOAP result of the request (404 for another path) and
    // append what they answered to log (never the credential).
    int getUpdateInfo(struct soap *soap, _xUpdateServiceNS2__UpdateInfoRequest *request,
                      _xUpdateServiceNS2__UpdateInfoResponse &response, std::string &log) const;
    int downloadUpdate(struct soap *soap, _xUpdateServiceNS2__DownloadUpdateRequest *request,
                       __xUpdateServiceNS1__DownloadUpdateResponse &response,
                       std::string &log) const;

    const Package &package() const { return served; }

private:
    enum xUpdateServiceNS2__AuthStatus
    authenticate(const xUpdateServiceNS2__Credential *credential) const;
    xUpdateServiceNS2__Application *describePackage(struct soap *soap, bool withAttachments) const;

    const Package &served;
    std::string credential;
};
