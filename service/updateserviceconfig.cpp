#include "updateserviceconfig.h"

#include "brokenpipes.h"
#include "clienttls.h"
#include "clienttransport.h"
#include "namespacetable.h"
#include "requestreplyhooks.h"
#include "soapUpdateServiceProxy.h"

namespace
{

// The runtime's hooks stack on a context: each layer saves the hooks that are
// there when it is installed and calls them from its own. This is the one
// place that orders the layers, from the runtime upward (each is installed
// once per context; a second configuration leaves them as they are):
// 1. the transport (clienttransport.h): how a call connects, sends, receives
//    and closes;
// 2. the transport's proxy rules (clienttransport.h), over its connect;
// 3. the client's request and reply rules (requestreplyhooks.h), over both;
// 4. during a download call only, the DIME sink (dimesink.h), which
//    downloadUpdate() installs and removes (updateservicecalls.h).
int installHookStack(struct soap *soap)
{
    int (*const layers[])(struct soap *) = {installClientTransport, installClientProxy,
                                            installRequestReplyHooks};
    for (const auto install : layers) {
        const int installed = install(soap);
        if (installed != SOAP_OK)
            return installed;
    }
    return SOAP_OK;
}

} // namespace

int configureUpdateService(UpdateServiceProxy &proxy)
{
    const int installed = installHookStack(&proxy);
    if (installed != SOAP_OK)
        return installed;
    soap_set_mode(&proxy, SOAP_C_UTFSTRING);
    soap_set_namespaces(&proxy, updateServiceNamespaces());
    proxy.connect_timeout = UpdateServiceLimits::connectTimeoutSeconds;
    proxy.send_timeout = UpdateServiceLimits::sendTimeoutSeconds;
    proxy.recv_timeout = UpdateServiceLimits::receiveTimeoutSeconds;
    keepBrokenPipesQuiet(&proxy);
    // The SOAP part is capped in receive(); attachments are not capped at all.
    proxy.recv_maxlength = 0;
    // Many empty entries are cheap on the wire but not once parsed.
    proxy.maxoccurs = UpdateServiceLimits::maxListEntries;
    return setUpClientTls(&proxy);
}

void setServiceEndpoint(UpdateServiceProxy &proxy, const char *url)
{
    proxy.soap_endpoint = soap_strdup(&proxy, url);
}
