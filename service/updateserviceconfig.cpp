#include "updateserviceconfig.h"

#include "namespacetable.h"
#include "soapUpdateServiceProxy.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <sys/socket.h>

namespace
{

// The runtime's own hooks, which ours wrap. They are the same for every
// context, so the first configured proxy supplies them.
struct RuntimeHooks {
    SOAP_SOCKET (*open)(struct soap *, const char *, const char *, int);
    int (*postHeader)(struct soap *, const char *, const char *);
    int (*parseHeader)(struct soap *, const char *, const char *);
    size_t (*receive)(struct soap *, char *, size_t);
};

const RuntimeHooks &runtimeHooks(const soap *fresh = nullptr)
{
    static const RuntimeHooks hooks{fresh->fopen, fresh->fposthdr, fresh->fparsehdr, fresh->frecv};
    return hooks;
}

bool startsWithNoCase(const char *text, const char *prefix)
{
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// Pins the host name (or address) that the server's certificate must name.
int pinServerName(struct soap *soap, const char *host)
{
    if (!soap->ctx) {
        soap->error = soap->fsslauth(soap);
        if (soap->error)
            return soap->error;
    }
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(soap->ctx);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, nullptr, 0);
    X509_VERIFY_PARAM_set1_ip(param, nullptr, 0);
    // An address literal must be listed as an IP address, a name as a DNS name.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1 &&
        X509_VERIFY_PARAM_set1_host(param, host, 0) != 1)
        return soap->error = SOAP_SSL_ERROR;
    return SOAP_OK;
}

// Called once per call to connect: the start of a new request and reply.
SOAP_SOCKET openConnection(struct soap *soap, const char *endpoint, const char *host, int port)
{
    soap->recv_maxlength = UpdateServiceLimits::maxSoapPartLength;
    if (startsWithNoCase(endpoint, "https:") && pinServerName(soap, host) != SOAP_OK)
        return SOAP_INVALID_SOCKET;
    return runtimeHooks().open(soap, endpoint, host, port);
}

int postHeader(struct soap *soap, const char *key, const char *value)
{
    if (key && (strcasecmp(key, "Accept-Encoding") == 0 || strcasecmp(key, "Cookie") == 0 ||
                strcasecmp(key, "Cookie2") == 0))
        return SOAP_OK;
    return runtimeHooks().postHeader(soap, key, value);
}

int parseHeader(struct soap *soap, const char *key, const char *value)
{
    // This client never decodes compressed replies.
    if (key && strcasecmp(key, "Content-Encoding") == 0 && value &&
        strcasecmp(value, "identity") != 0)
        return SOAP_ZLIB_ERROR;
    return runtimeHooks().parseHeader(soap, key, value);
}

size_t receive(struct soap *soap, char *buffer, size_t length)
{
    // Once the SOAP part of a DIME reply has been read, only attachments
    // follow; they stream to the sink, so the cap no longer applies.
    if (soap->recv_maxlength && (soap->mode & SOAP_ENC_DIME) && soap->part == SOAP_END_ENVELOPE)
        soap->recv_maxlength = 0;
    return runtimeHooks().receive(soap, buffer, length);
}

} // namespace

int configureUpdateService(UpdateServiceProxy &proxy)
{
    runtimeHooks(&proxy);
    soap_set_mode(&proxy, SOAP_C_UTFSTRING);
    soap_set_namespaces(&proxy, updateServiceNamespaces());
    proxy.connect_timeout = UpdateServiceLimits::connectTimeoutSeconds;
    proxy.send_timeout = UpdateServiceLimits::sendTimeoutSeconds;
    proxy.recv_timeout = UpdateServiceLimits::receiveTimeoutSeconds;
#ifdef MSG_NOSIGNAL
    proxy.socket_flags = MSG_NOSIGNAL;
#endif
    proxy.fopen = openConnection;
    proxy.fposthdr = postHeader;
    proxy.fparsehdr = parseHeader;
    proxy.frecv = receive;
    // The host is matched in openConnection, by OpenSSL rather than by the
    // runtime's looser matcher.
    return soap_ssl_client_context(&proxy,
                                   SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION |
                                       SOAP_SSL_SKIP_HOST_CHECK | SOAP_TLSv1_2 | SOAP_TLSv1_3,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

void setServiceEndpoint(UpdateServiceProxy &proxy, const char *url)
{
    proxy.soap_endpoint = soap_strdup(&proxy, url);
}
