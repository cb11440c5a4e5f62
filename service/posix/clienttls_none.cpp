/*
 * Gives builds without TLS: setup succeeds so plain http calls still configure, while pinning a
 * server name or starting a handshake always fails with SOAP_SSL_ERROR and a sender fault.
 */
#include "clienttls.h"

#include <stdsoap2.h>

int setUpClientTls(struct soap *)
{
    return SOAP_OK;
}

int pinServerName(struct soap *soap, const char *)
{
    return soap_set_sender_error(soap, "https is not supported by this build",
                                 "built without TLS (TARVEL_HTTPS=OFF)", SOAP_SSL_ERROR);
}

int startClientTls(struct soap *soap, SOAP_SOCKET, const char *)
{
    return soap_set_sender_error(soap, "https is not supported by this build",
                                 "built without TLS (TARVEL_HTTPS=OFF)", SOAP_SSL_ERROR);
}
