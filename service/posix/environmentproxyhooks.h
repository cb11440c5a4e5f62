// The proxy of the environment (environmentproxy.h) for a client that speaks
// through the SOAP runtime's own sockets. Each call picks its proxy when it
// connects; the runtime then sends http requests to the proxy with the
// absolute URI and tunnels https through CONNECT, verifying the certificate
// against the endpoint's host as without a proxy. The hooks installed here
// mend what the runtime gets wrong on the way:
// - the CONNECT request carries no Authorization line: the origin's
//   credentials would travel in clear text to the proxy;
// - the request inside the tunnel carries no Proxy-Authorization line (the
//   proxy's credentials are for the proxy only) and uses the origin form
//   "POST /path", as any request to the origin does;
// - a CONNECT answered with anything but 2xx fails the call with that status
//   (the runtime takes 400 and 500 as success and would speak TLS to the
//   proxy's error page);
// - a proxy that this client cannot use (socks, https) fails the call with
//   SOAP_TCP_ERROR before anything is sent, rather than going around it.
#pragma once

#include "clienttransport.h"

struct soap;

// Wraps the context's open, header output and parse hooks as they are now.
// Returns the runtime's error code, 0 on success.
int installEnvironmentProxy(struct soap *soap);

// The proxy that the last call on the context chose, and whether it got a
// connection.
ClientTransportRoute environmentProxyRoute(struct soap *soap);
