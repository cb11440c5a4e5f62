// TLS for https endpoints comes with WinINet: it verifies the server against
// the system's certificate store, checks that the certificate names the
// endpoint's host and checks revocation; a failure fails the call.
#include "clienttls.h"

#include <stdsoap2.h>

int setUpClientTls(struct soap *)
{
    return SOAP_OK;
}

int pinServerName(struct soap *, const char *)
{
    return SOAP_OK;
}
