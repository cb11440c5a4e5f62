#include "updateserviceconfig.h"

#include "clienttls.h"
#include "clienttransport.h"
#include "endpointscheme.h"
#include "namespacetable.h"
#include "replyguard.h"
#include "runtimeplugin.h"
#include "soapUpdateServiceProxy.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{

// Per-context state of the hooks below.
struct ClientState {
    static constexpr char pluginId[] = "tarvel-update-service-client";

    // The runtime's own hooks, which ours wrap.
    SOAP_SOCKET (*open)(struct soap *, const char *, const char *, int) = nullptr;
    int (*post)(struct soap *, const char *, const char *, int, const char *, const char *,
                ULONG64) = nullptr;
    int (*postHeader)(struct soap *, const char *, const char *) = nullptr;
    int (*parse)(struct soap *) = nullptr;
    int (*parseHeader)(struct soap *, const char *, const char *) = nullptr;
    size_t (*receive)(struct soap *, char *, size_t) = nullptr;
    int (*send)(struct soap *, const char *, size_t) = nullptr;
    // Bytes of the current reply received before its envelope was read.
    std::uint64_t soapPartBytes = 0;
    // Whether the line break that the runtime writes after the envelope has
    // been dropped from the current request.
    bool trailerDropped = false;
    // The shape and the DIME records of the current reply.
    ReplyGuard guard;
};

using ClientPlugin = RuntimePlugin<ClientState>;

ClientState &stateOf(struct soap *soap)
{
    return *ClientPlugin::find(soap);
}

// Nothing is sent to an endpoint that is neither http nor https: the runtime
// would speak plain http to any scheme.
int refuseEndpoint(struct soap *soap)
{
    soap->errnum = 0;
    return soap_set_sender_error(soap, "unsupported endpoint",
                                 "only http:// and https:// URLs with a host can be used",
                                 SOAP_TCP_ERROR);
}

// Called once per call, to connect: the start of a new request and reply.
SOAP_SOCKET openConnection(struct soap *soap, const char *endpoint, const char *host, int port)
{
    ClientState &state = stateOf(soap);
    state.soapPartBytes = 0;
    state.trailerDropped = false;
    state.guard.reset();
    const EndpointScheme scheme = endpointScheme(endpoint);
    if (scheme == EndpointScheme::Unsupported) {
        refuseEndpoint(soap);
        return SOAP_INVALID_SOCKET;
    }
    if (scheme == EndpointScheme::Https && pinServerName(soap, host) != SOAP_OK)
        return SOAP_INVALID_SOCKET;
    return state.open(soap, endpoint, host, port);
}

// Writes the request's header. The runtime skips the connection (and
// openConnection) for an endpoint without a host and writes the request to
// its standard output instead: refused here, before the first byte.
int post(struct soap *soap, const char *endpoint, const char *host, int port, const char *path,
         const char *action, ULONG64 count)
{
    if (endpointScheme(endpoint) == EndpointScheme::Unsupported)
        return refuseEndpoint(soap);
    return stateOf(soap).post(soap, endpoint, host, port, path, action, count);
}

int postHeader(struct soap *soap, const char *key, const char *value)
{
    ClientState &state = stateOf(soap);
    if (key && (strcasecmp(key, "Accept-Encoding") == 0 || strcasecmp(key, "Cookie") == 0 ||
                strcasecmp(key, "Cookie2") == 0))
        return SOAP_OK;
    // The envelope ends with its end tag: see sendBytes().
    if (key && value && strcasecmp(key, "Content-Length") == 0) {
        const unsigned long long length = std::strtoull(value, nullptr, 10);
        if (length >= 2) {
            const std::string shorter = std::to_string(length - 2);
            return state.postHeader(soap, key, shorter.c_str());
        }
    }
    return state.postHeader(soap, key, value);
}

// The runtime writes a line break after the envelope's end tag and counts it
// in the Content-Length; the request ends with the end tag instead.
int sendBytes(struct soap *soap, const char *bytes, size_t count)
{
    ClientState &state = stateOf(soap);
    if (!state.trailerDropped && soap->part == SOAP_END_ENVELOPE && count >= 2 &&
        bytes[count - 2] == '\r' && bytes[count - 1] == '\n') {
        state.trailerDropped = true;
        count -= 2;
        if (count == 0)
            return SOAP_OK;
    }
    return state.send(soap, bytes, count);
}

int parseHeader(struct soap *soap, const char *key, const char *value)
{
    // This client never decodes compressed replies.
    if (key && strcasecmp(key, "Content-Encoding") == 0 && value &&
        strcasecmp(value, "identity") != 0)
        return SOAP_ZLIB_ERROR;
    return stateOf(soap).parseHeader(soap, key, value);
}

// The HTTP header of a reply (or of a proxy's answer to CONNECT, which is no
// reply of the service) has been read: judge the reply's shape at once.
int parseReply(struct soap *soap)
{
    ClientState &state = stateOf(soap);
    const bool proxyAnswer = soap->status == SOAP_CONNECT;
    const int error = state.parse(soap);
    if (error != SOAP_OK || proxyAnswer)
        return error;
    return state.guard.checkHeader(soap);
}

size_t receive(struct soap *soap, char *buffer, size_t length)
{
    ClientState &state = stateOf(soap);
    // A refused reply is read no further, so nothing of it is kept.
    if (!state.guard.mayReceive(soap)) {
        soap->errnum = 0;
        return 0;
    }
    const size_t received = state.receive(soap, buffer, length);
    // Only the HTTP header and the envelope count: once the envelope has been
    // read, the runtime reads DIME attachments, which stream to the attachment
    // sink and are not capped here.
    if (soap->part >= SOAP_BEGIN_RECV && soap->part < SOAP_END_ENVELOPE) {
        state.soapPartBytes += received;
        if (state.soapPartBytes > UpdateServiceLimits::maxSoapPartLength) {
            state.guard.refuseLongSoapPart();
            soap->errnum = 0;
            return 0; // the runtime ends the reply with SOAP_EOF
        }
    }
    return received;
}

// Plain sockets send with MSG_NOSIGNAL, but OpenSSL writes to the socket on
// its own, so over https a peer that hangs up would raise SIGPIPE, whose
// default action ends the program. Ignored, the write fails with EPIPE and the
// call fails like any broken connection. A handler that the program installed
// itself is left alone.
void ignoreBrokenPipes()
{
#ifdef SIGPIPE
    struct sigaction current {
    };
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
        current.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

// The client's own hooks, over the transport's.
int installClientHooks(struct soap *soap)
{
    ClientState *state = nullptr;
    const int registered = ClientPlugin::add(soap, state);
    if (registered != SOAP_OK)
        return registered;
    state->open = soap->fopen;
    state->post = soap->fpost;
    state->postHeader = soap->fposthdr;
    state->parse = soap->fparse;
    state->parseHeader = soap->fparsehdr;
    state->receive = soap->frecv;
    state->send = soap->fsend;
    soap->fopen = openConnection;
    soap->fpost = post;
    soap->fposthdr = postHeader;
    soap->fparse = parseReply;
    soap->fparsehdr = parseHeader;
    soap->frecv = receive;
    soap->fsend = sendBytes;
    return SOAP_OK;
}

// The runtime's hooks stack on a context: each layer saves the hooks that are
// there when it is installed and calls them from its own. This is the one
// place that orders the layers, from the runtime upward:
// 1. the transport (clienttransport.h): how a call connects, sends, receives
//    and closes;
// 2. the transport's proxy rules (clienttransport.h), over its connect;
// 3. the client's request and reply rules (the hooks above), over both: the
//    endpoint check, the header lines, the caps and the reply's shape;
// 4. during a download call only, the DIME sink (dimesink.h), which
//    downloadUpdate() installs and removes (updateservicecalls.h).
int installHookStack(struct soap *soap)
{
    int (*const layers[])(struct soap *) = {installClientTransport, installClientProxy,
                                            installClientHooks};
    for (const auto install : layers) {
        const int installed = install(soap);
        if (installed != SOAP_OK)
            return installed;
    }
    return SOAP_OK;
}

} // namespace

int configureUpdateService(UpdateServiceProxy &proxy)
{
    if (!ClientPlugin::find(&proxy)) {
        const int installed = installHookStack(&proxy);
        if (installed != SOAP_OK)
            return installed;
    }
    soap_set_mode(&proxy, SOAP_C_UTFSTRING);
    soap_set_namespaces(&proxy, updateServiceNamespaces());
    proxy.connect_timeout = UpdateServiceLimits::connectTimeoutSeconds;
    proxy.send_timeout = UpdateServiceLimits::sendTimeoutSeconds;
    proxy.recv_timeout = UpdateServiceLimits::receiveTimeoutSeconds;
    // The runtime's header brings in the socket API; Windows has no SIGPIPE.
#ifdef MSG_NOSIGNAL
    proxy.socket_flags = MSG_NOSIGNAL;
#endif
    ignoreBrokenPipes();
    // The SOAP part is capped in receive(); attachments are not capped at all.
    proxy.recv_maxlength = 0;
    // Many empty entries are cheap on the wire but not once parsed.
    proxy.maxoccurs = UpdateServiceLimits::maxListEntries;
    return setUpClientTls(&proxy);
}

void setServiceEndpoint(UpdateServiceProxy &proxy, const char *url)
{
    proxy.soap_endpoint = soap_strdup(&proxy, url);
}

int checkDimeBlock(struct soap *soap, std::size_t length)
{
    ClientState *state = ClientPlugin::find(soap);
    return state ? state->guard.checkDimeBlock(soap, length) : SOAP_OK;
}

const char *replyRefusal(struct soap *soap)
{
    const ClientState *state = ClientPlugin::find(soap);
    return state ? state->guard.refusal() : nullptr;
}
