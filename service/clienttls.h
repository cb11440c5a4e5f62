// TLS for https endpoints of the update-service client. Builds with https
// support verify the server against the system's CA store, match the host
// name by OpenSSL's rules (no partial wildcards) and need TLS 1.2 or later.
// Builds without it (TARVEL_HTTPS=OFF, as the Windows build) refuse every
// https endpoint with SOAP_SSL_ERROR before connecting: nothing ever falls
// back to plain http.
#pragma once

#include <stdsoap2.h>

struct soap;

// Sets up the client side of TLS once per context. Returns the runtime's
// error code, 0 on success.
int setUpClientTls(struct soap *soap);

// Called before connecting to an https endpoint: the server's certificate
// must name `host`. Returns 0, or the runtime's error code (also stored in
// soap->error) when the connection must not be made.
int pinServerName(struct soap *soap, const char *host);

// Makes the TLS handshake on a connected socket `sk` within the context's
// connect time-out and hands the session to the runtime, which then reads and
// writes through it. Returns 0, or the runtime's error code (also stored in
// soap->error); the caller closes the socket on failure.
int startClientTls(struct soap *soap, SOAP_SOCKET sk, const char *host);
