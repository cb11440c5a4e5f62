#include "clienttls.h"

#include <stdsoap2.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

int setUpClientTls(struct soap *soap)
{
    // The host is matched in pinServerName, by OpenSSL rather than by the
    // runtime's looser matcher.
    return soap_ssl_client_context(soap,
                                   SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION |
                                       SOAP_SSL_SKIP_HOST_CHECK | SOAP_TLSv1_2 | SOAP_TLSv1_3,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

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
