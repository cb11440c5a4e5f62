#include "requestreplyhooks.h"

#include "clienttls.h"
#include "endpointscheme.h"
#include "replyguard.h"
#include "runtimeplugin.h"
#include "updateserviceconfig.h"

#include <stdsoap2.h>

#include <cstdint>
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

} // namespace

int installRequestReplyHooks(struct soap *soap)
{
    if (ClientPlugin::find(soap))
        return SOAP_OK;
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
