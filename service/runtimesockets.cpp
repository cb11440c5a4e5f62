// The client transport on POSIX systems: the SOAP runtime's own sockets, with
// the proxy that the environment names. The call in progress is not
// interrupted here: a stop is seen at the worker's next checkpoint.
#include "clienttransport.h"

#include "environmentproxyhooks.h"

int installClientTransport(struct soap *soap)
{
    return installEnvironmentProxy(soap);
}

void interruptClientTransport(struct soap *) {}
