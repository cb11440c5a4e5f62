#include "clienttls.h"

#include <stdsoap2.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <poll.h>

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

namespace
{
// Waits for the socket as the handshake wants it; false on time-out or error.
bool waitForHandshake(SOAP_SOCKET sk, bool reading, int timeoutSeconds)
{
    pollfd p{sk, short(reading ? POLLIN : POLLOUT), 0};
    const int timeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : -1;
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && !(p.revents & (POLLERR | POLLNVAL));
}

// The runtime must not read through a session that never started.
int failHandshake(struct soap *soap, const char *reason)
{
    if (soap->ssl) {
        SSL_free(soap->ssl);
        soap->ssl = nullptr;
    }
    ERR_clear_error();
    return soap_set_sender_error(soap, "SSL/TLS error", reason, SOAP_SSL_ERROR);
}
} // namespace

int startClientTls(struct soap *soap, SOAP_SOCKET sk, const char *host)
{
    ERR_clear_error();
    soap->ssl_flags |= SOAP_SSL_CLIENT;
    if (!soap->ctx && soap->fsslauth(soap) != SOAP_OK)
        return soap->error = SOAP_SSL_ERROR;
    if (soap->ssl)
        SSL_free(soap->ssl);
    soap->ssl = SSL_new(soap->ctx);
    if (!soap->ssl || SSL_set_tlsext_host_name(soap->ssl, host) != 1 ||
        SSL_set_fd(soap->ssl, int(sk)) != 1)
        return failHandshake(soap, "TLS setup failed");
    for (;;) {
        const int r = SSL_connect(soap->ssl);
        if (r == 1)
            break;
        const int error = SSL_get_error(soap->ssl, r);
        if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) ||
            !waitForHandshake(sk, error == SSL_ERROR_WANT_READ, soap->connect_timeout))
            return failHandshake(soap, "TLS handshake failed");
    }
    // The context requires the server's authentication; the verdict is
    // checked all the same, as the runtime does.
    if (SSL_get_verify_result(soap->ssl) != X509_V_OK)
        return failHandshake(soap, "server certificate not verified");
    X509 *peer = SSL_get_peer_certificate(soap->ssl);
    if (!peer)
        return failHandshake(soap, "no server certificate");
    X509_free(peer);
    soap->imode |= SOAP_ENC_SSL;
    soap->omode |= SOAP_ENC_SSL;
    return SOAP_OK;
}
