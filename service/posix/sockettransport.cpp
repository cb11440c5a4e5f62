// The sockets transport: the SOAP runtime reads and writes the socket itself,
// but the connection is made here, so that the socket is known from the
// moment it exists. Its creation, its closing and an interrupt from another
// thread take one lock, so an interrupt only ever shuts down the socket of
// the call in progress, never a closed or reused descriptor. Shutting a socket
// down wakes a thread blocked on it in connect, send, receive or a wait for
// either, which then fails like a broken connection. POSIX only: Windows
// speaks through WinINet (service/win/wininettransport.cpp).
#include "clienttls.h"
#include "clienttransport.h"
#include "endpointscheme.h"
#include "environmentproxyhooks.h"
#include "runtimeplugin.h"

#include <stdsoap2.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

struct TransportState {
    static constexpr char pluginId[] = "tarvel-socket-transport";

    // The runtime's own connect, which speaks to a proxy when one is set.
    SOAP_SOCKET (*runtimeOpen)(struct soap *, const char *, const char *, int) = nullptr;
    std::mutex lock;
    bool interrupted = false;
    // The socket of the call in progress, or SOAP_INVALID_SOCKET.
    SOAP_SOCKET current = SOAP_INVALID_SOCKET;
};

using TransportPlugin = RuntimePlugin<TransportState>;

TransportState *stateOf(struct soap *soap)
{
    return TransportPlugin::find(soap);
}

bool connectInProgress(int error)
{
    return error == EINPROGRESS || error == EINTR;
}

// The runtime waits on its sockets itself and copes with non-blocking ones.
bool makeNonBlocking(SOAP_SOCKET sk)
{
    const int flags = fcntl(sk, F_GETFL, 0);
    return flags >= 0 && fcntl(sk, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Waits until a connect in progress has ended; false on time-out.
bool waitUntilConnected(SOAP_SOCKET sk, int timeoutSeconds)
{
    pollfd p{sk, POLLOUT, 0};
    const int timeoutMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : -1;
    int r;
    do {
        r = poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

void setOption(SOAP_SOCKET sk, int level, int name, int value)
{
    setsockopt(sk, level, name, &value, sizeof value);
}

// The system's words for a socket error, kept in the context, so that the
// fault (and the setup log) says why a connection failed.
const char *socketErrorText(struct soap *soap, int error)
{
    return soap_strdup(soap, std::strerror(error));
}

int failConnect(struct soap *soap, const char *reason, const char *detail = "connect failed")
{
    soap->errnum = 0;
    return soap_set_receiver_error(soap, reason, detail, SOAP_TCP_ERROR);
}

// The runtime's close hook. Also closes what openSocket gives up on.
int closeSocket(struct soap *soap, SOAP_SOCKET sk)
{
    TransportState &state = *stateOf(soap);
    const std::lock_guard<std::mutex> guard(state.lock);
    if (sk == state.current)
        state.current = SOAP_INVALID_SOCKET;
    return soap_closesocket(sk);
}

enum class Connect { Failed, Connected, InProgress };

// Creates a socket for the address, makes it the call's current one and
// starts connecting, unless the context has been interrupted. All under the
// lock: a shutdown before connect() would not stop the connect that follows,
// while one after it wakes the wait below.
Connect startConnect(struct soap *soap, TransportState &state, const addrinfo &address,
                     SOAP_SOCKET &sk)
{
    const std::lock_guard<std::mutex> guard(state.lock);
    sk = SOAP_INVALID_SOCKET;
    if (state.interrupted)
        return Connect::Failed;
    sk = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (!soap_valid_socket(sk)) {
        soap->errnum = errno;
        return Connect::Failed;
    }
    state.current = sk;
    // The runtime's own settings for its connections.
    setOption(sk, IPPROTO_TCP, TCP_NODELAY, 1);
    if (soap->sndbuf > 0)
        setOption(sk, SOL_SOCKET, SO_SNDBUF, int(soap->sndbuf));
    if (soap->rcvbuf > 0)
        setOption(sk, SOL_SOCKET, SO_RCVBUF, int(soap->rcvbuf));
    if (!makeNonBlocking(sk))
        return Connect::Failed;
    if (connect(sk, address.ai_addr, address.ai_addrlen) == 0)
        return Connect::Connected;
    soap->errnum = errno;
    return connectInProgress(soap->errnum) ? Connect::InProgress : Connect::Failed;
}

bool connectTo(struct soap *soap, TransportState &state, const addrinfo &address, SOAP_SOCKET &sk)
{
    const Connect started = startConnect(soap, state, address, sk);
    if (started != Connect::InProgress)
        return started == Connect::Connected;
    if (!waitUntilConnected(sk, soap->connect_timeout))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(sk, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        soap->errnum = error;
        return false;
    }
    return true;
}

bool isInterrupted(TransportState &state)
{
    const std::lock_guard<std::mutex> guard(state.lock);
    return state.interrupted;
}

// Through a proxy (environmentproxyhooks.h sets one per call), the runtime's
// own connect speaks to it: the absolute URI for http, a CONNECT tunnel for
// https, whose TLS still verifies the endpoint's host. The socket becomes
// known when that connect returns, so only from then on does an interrupt
// cut the call short; before, it waits at most for the connect and the
// proxy's answer to CONNECT (their time-outs), and the flag is looked at
// right after.
SOAP_SOCKET openThroughProxy(struct soap *soap, TransportState &state, const char *endpoint,
                             const char *host, int port)
{
    if (isHttpsEndpoint(endpoint) && pinServerName(soap, host) != SOAP_OK)
        return SOAP_INVALID_SOCKET;
    const SOAP_SOCKET sk = state.runtimeOpen(soap, endpoint, host, port);
    if (!soap_valid_socket(sk))
        return sk;
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        if (!state.interrupted) {
            state.current = sk;
            return sk;
        }
    }
    closeSocket(soap, sk);
    soap->socket = SOAP_INVALID_SOCKET;
    failConnect(soap, "interrupted");
    return SOAP_INVALID_SOCKET;
}

// The runtime's open hook: resolve, connect within the connect time-out,
// then TLS for https endpoints.
SOAP_SOCKET openSocket(struct soap *soap, const char *endpoint, const char *host, int port)
{
    TransportState &state = *stateOf(soap);
    soap->errnum = 0;
    if (isInterrupted(state)) {
        failConnect(soap, "interrupted");
        return SOAP_INVALID_SOCKET;
    }
    if (soap->proxy_host && *soap->proxy_host)
        return openThroughProxy(soap, state, endpoint, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *addresses = nullptr;
    const std::string service = std::to_string(port);
    // The lookup cannot be interrupted; the flag is looked at right after it.
    const int resolved = getaddrinfo(host, service.c_str(), &hints, &addresses);
    if (resolved != 0 || !addresses) {
        if (addresses)
            freeaddrinfo(addresses);
        failConnect(soap, "host name lookup failed",
                    soap_strdup(soap, resolved != 0 ? gai_strerror(resolved) : "no address"));
        return SOAP_INVALID_SOCKET;
    }
    SOAP_SOCKET sk = SOAP_INVALID_SOCKET;
    for (const addrinfo *address = addresses; address; address = address->ai_next) {
        if (connectTo(soap, state, *address, sk))
            break;
        if (soap_valid_socket(sk))
            closeSocket(soap, sk);
        sk = SOAP_INVALID_SOCKET;
        if (isInterrupted(state))
            break;
    }
    freeaddrinfo(addresses);
    if (!soap_valid_socket(sk) || isInterrupted(state)) {
        if (soap_valid_socket(sk))
            closeSocket(soap, sk);
        const int error = soap->errnum;
        if (isInterrupted(state))
            failConnect(soap, "interrupted");
        else if (error != 0)
            failConnect(soap, "cannot connect", socketErrorText(soap, error));
        else
            failConnect(soap, "cannot connect");
        return SOAP_INVALID_SOCKET;
    }
    soap->socket = sk;
    soap->imode &= ~SOAP_ENC_SSL;
    soap->omode &= ~SOAP_ENC_SSL;
    if (isHttpsEndpoint(endpoint) && startClientTls(soap, sk, host) != SOAP_OK) {
        closeSocket(soap, sk);
        soap->socket = SOAP_INVALID_SOCKET;
        if (!soap->error)
            soap->error = SOAP_SSL_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    return sk;
}

} // namespace

int installClientTransport(struct soap *soap)
{
    if (stateOf(soap))
        return SOAP_OK; // installed already: the hooks below would wrap themselves
    TransportState *state = nullptr;
    const int registered = TransportPlugin::add(soap, state);
    if (registered != SOAP_OK)
        return registered;
    state->runtimeOpen = soap->fopen;
    soap->fopen = openSocket;
    soap->fclosesocket = closeSocket;
    return SOAP_OK;
}

// Over openSocket: each call first picks the proxy of the environment.
int installClientProxy(struct soap *soap)
{
    return installEnvironmentProxy(soap);
}

ClientTransportRoute clientTransportRoute(struct soap *soap)
{
    return environmentProxyRoute(soap);
}

void interruptClientTransport(struct soap *soap)
{
    TransportState *state = stateOf(soap);
    if (!state)
        return;
    const std::lock_guard<std::mutex> guard(state->lock);
    state->interrupted = true;
    if (!soap_valid_socket(state->current))
        return;
    shutdown(state->current, SHUT_RDWR);
}
