// The transport under the update-service client: how a call connects, sends,
// receives and closes. One implementation per system, picked by CMake; the
// SOAP runtime above it (messages, DIME, the attachment sink, the caps) is the
// same everywhere.
#pragma once

struct soap;

// Installs the transport's hooks on a client context. Called once per context
// by configureUpdateService(). Returns the runtime's error code, 0 on success.
int installClientTransport(struct soap *soap);

// Installs the transport's proxy rules over the hooks of
// installClientTransport(): on POSIX the environment's proxy
// (environmentproxyhooks.h); WinINet applies the system's settings itself and
// installs nothing. Called once per context by configureUpdateService(), right
// after installClientTransport(). Returns the runtime's error code, 0 on success.
int installClientProxy(struct soap *soap);

// Safe from any thread at any time: makes the call in progress on `soap` fail
// at once, whatever it is doing (connecting, sending, waiting for or reading
// the reply), and every later call on it fail before it connects. Never
// cleared: a context that was interrupted stays interrupted.
void interruptClientTransport(struct soap *soap);

#include <string>

// How the last call on a context went out, for the setup log; never a password.
struct ClientTransportRoute {
    // "host:port" of the proxy the call was to go through; empty: direct.
    std::string proxy;
    // Where that choice came from: the environment variable that named the
    // proxy, or "the system's settings".
    std::string source;
    // The call ended before it had a connection: the proxy, when there is
    // one, or else the service could not be reached (TLS failures are not
    // counted here; the runtime's error says those).
    bool notConnected = false;
};

ClientTransportRoute clientTransportRoute(struct soap *soap);
