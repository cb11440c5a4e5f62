// The client transport on Windows: WinINet, in asynchronous mode so that a
// stop can end any wait at once. WinINet brings the user's proxy settings
// (INTERNET_OPEN_TYPE_PRECONFIG: manual, configuration script, auto-detect,
// with the logon's proxy authentication) and TLS with the system's
// certificate store and revocation checks; the runtime's own proxy fields stay
// unset.
//
// The runtime still writes the request and reads the reply: its header lines
// are collected here and handed to WinINet, which composes the request
// itself, and the body (a few hundred bytes of envelope) goes with them in one
// HttpSendRequest once the runtime starts reading the reply. WinINet removes the reply's
// status line and header, so the receive hook hands the runtime a header made
// from WinINet's answers first (status, Content-Type, Content-Length,
// Content-Encoding), then the body: the runtime's HTTP status handling, DIME
// detection and caps work as they do over sockets. The runtime never sees a
// real socket: the one it is given only marks the connection as open.
#include "clienttransport.h"
#include "endpointscheme.h"

// The runtime's header brings in winsock2.h, which must come before windows.h.
#include <stdsoap2.h>

#include "runtimeplugin.h"
#include "wininetrequest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// What the runtime holds as the connection's socket while a request is open.
const SOAP_SOCKET openMark = SOAP_SOCKET(1);

struct TransportState {
    static constexpr char pluginId[] = "tarvel-wininet-transport";

    TransportState();
    ~TransportState();
    TransportState(const TransportState &) = delete;
    TransportState &operator=(const TransportState &) = delete;
    bool ready() const { return stopEvent != nullptr; }

    HINTERNET session = nullptr;
    HANDLE stopEvent = nullptr; // manual reset, set once by an interrupt
    WinInetRequest *request = nullptr;
    // The current call, as the runtime describes it.
    std::string host;
    INTERNET_PORT port = 0;
    bool secure = false;
    std::string method;
    std::string path;
    std::string agent;
    std::string headers;
    // The request's body: small, and sent with the header in one call.
    std::string body;
    bool sent = false;
    std::string replyHeader;
    size_t replyHeaderSent = 0;
    // The reply body's announced length (-1: none) and what has come of it.
    long long bodyLength = -1;
    long long bodyReceived = 0;
    // The call ended without reaching the proxy or the host (for the log).
    bool notConnected = false;
};

using TransportPlugin = RuntimePlugin<TransportState>;

TransportState *stateOf(struct soap *soap)
{
    return TransportPlugin::find(soap);
}

void closeRequest(TransportState &state)
{
    if (state.request) {
        state.request->release();
        state.request = nullptr;
    }
}

TransportState::TransportState()
    : stopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
}

TransportState::~TransportState()
{
    closeRequest(*this);
    if (session)
        InternetCloseHandle(session);
    if (stopEvent)
        CloseHandle(stopEvent);
}

bool stopped(const TransportState &state)
{
    return WaitForSingleObject(state.stopEvent, 0) == WAIT_OBJECT_0;
}

// The runtime's time-outs: seconds when positive, microseconds when negative.
DWORD milliseconds(int timeout)
{
    if (timeout > 0)
        return DWORD(timeout) * 1000;
    if (timeout < 0)
        return DWORD(-(timeout / 1000));
    return INFINITE;
}

DWORD sum(DWORD a, DWORD b)
{
    return a == INFINITE || b == INFINITE ? INFINITE : a + b;
}

const char *errorName(DWORD error)
{
    switch (error) {
    case ERROR_INTERNET_TIMEOUT:
        return "timed out";
    case ERROR_INTERNET_OPERATION_CANCELLED:
        return "stopped";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return "host name not resolved";
    case ERROR_INTERNET_CANNOT_CONNECT:
        return "cannot connect";
    case ERROR_INTERNET_CONNECTION_ABORTED:
        return "connection aborted";
    case ERROR_INTERNET_CONNECTION_RESET:
        return "connection reset";
    case ERROR_INTERNET_INVALID_CA:
        return "certificate authority not trusted";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return "certificate does not name the host";
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return "certificate expired or not yet valid";
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
        return "certificate revocation could not be checked";
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        return "certificate revoked";
    case ERROR_INTERNET_SEC_CERT_ERRORS:
        return "certificate errors";
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return "invalid certificate";
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        return "TLS failed";
    default:
        return "failed";
    }
}

bool isCertificateError(DWORD error)
{
    switch (error) {
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
        return true;
    default:
        return false;
    }
}

// Records a WinINet failure in the context (its fault detail names the error)
// and gives the runtime's code for it.
int fail(struct soap *soap, TransportState &state, const char *what, DWORD error, int code)
{
    closeRequest(state);
    if (isCertificateError(error))
        code = SOAP_SSL_ERROR;
    state.notConnected =
        error == ERROR_INTERNET_CANNOT_CONNECT || error == ERROR_INTERNET_NAME_NOT_RESOLVED;
    char detail[160];
    std::snprintf(detail, sizeof detail, "%s: WinINet error %lu (%s)", what,
                  static_cast<unsigned long>(error), errorName(error));
    return soap_set_receiver_error(soap, "The connection failed", soap_strdup(soap, detail), code);
}

SOAP_SOCKET openConnection(struct soap *soap, const char *endpoint, const char *host, int port)
{
    TransportState &state = *stateOf(soap);
    closeRequest(state);
    if (stopped(state)) {
        soap_set_receiver_error(soap, "Stopped", "the call was stopped before it connected",
                                SOAP_EOF);
        return SOAP_INVALID_SOCKET;
    }
    state.secure = isHttpsEndpoint(endpoint);
    state.host = host ? host : "";
    state.port = INTERNET_PORT(port);
    // Without TLS of its own, the runtime gives an https endpoint without a
    // port the port 80.
    if (state.secure) {
        const char *authority = endpoint + 8;
        const char *end = authority + std::strcspn(authority, "/?#");
        const char *close = static_cast<const char *>(std::memchr(authority, ']', end - authority));
        const char *colon = static_cast<const char *>(
            std::memchr(close ? close : authority, ':', end - (close ? close : authority)));
        if (!colon)
            state.port = INTERNET_DEFAULT_HTTPS_PORT;
    }
    state.method.clear();
    state.path.clear();
    state.headers.clear();
    state.body.clear();
    state.sent = false;
    state.replyHeader.clear();
    state.replyHeaderSent = 0;
    state.bodyLength = -1;
    state.bodyReceived = 0;
    state.notConnected = false;
    return openMark;
}

int startRequest(struct soap *soap, TransportState &state)
{
    if (!state.session) {
        state.session = InternetOpenA(state.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                      nullptr, INTERNET_FLAG_ASYNC);
        if (!state.session)
            return fail(soap, state, "InternetOpen", GetLastError(), SOAP_TCP_ERROR);
        DWORD connectMs = milliseconds(soap->connect_timeout);
        InternetSetOptionA(state.session, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs,
                           sizeof connectMs);
        if (InternetSetStatusCallbackA(state.session, WinInetRequest::statusCallback) ==
            INTERNET_INVALID_STATUS_CALLBACK)
            return fail(soap, state, "InternetSetStatusCallback", GetLastError(), SOAP_TCP_ERROR);
    }
    state.request = WinInetRequest::open(state.session, state.host, state.port, state.secure,
                                         state.method, state.path, state.stopEvent);
    if (!state.request)
        return fail(soap, state, "HttpOpenRequest", GetLastError(), SOAP_TCP_ERROR);
    const DWORD error = state.request->setTimeouts(milliseconds(soap->connect_timeout),
                                                   milliseconds(soap->send_timeout),
                                                   milliseconds(soap->recv_timeout));
    if (error)
        return fail(soap, state, "InternetSetOption", error, SOAP_TCP_ERROR);
    return SOAP_OK;
}

// Collects the runtime's header lines; WinINet writes the header itself, with
// its own Host line and the session's User-Agent.
int postHeader(struct soap *soap, const char *key, const char *value)
{
    TransportState &state = *stateOf(soap);
    if (key && !value) {
        // The request line: "METHOD /path HTTP/1.1".
        const char *space = std::strchr(key, ' ');
        const char *last = std::strrchr(key, ' ');
        if (!space || last == space)
            return soap->error = SOAP_HTTP_ERROR;
        state.method.assign(key, size_t(space - key));
        state.path.assign(space + 1, size_t(last - space - 1));
        return SOAP_OK;
    }
    if (!key)
        return startRequest(soap, state);
    if (_stricmp(key, "Host") == 0)
        return SOAP_OK;
    if (_stricmp(key, "User-Agent") == 0) {
        if (!state.session)
            state.agent = value;
        return SOAP_OK;
    }
    state.headers.append(key).append(": ").append(value).append("\r\n");
    return SOAP_OK;
}

int sendBytes(struct soap *soap, const char *bytes, size_t count)
{
    TransportState &state = *stateOf(soap);
    if (!state.request)
        return soap->error ? soap->error : SOAP_EOF;
    state.body.append(bytes, count);
    return SOAP_OK;
}

void addLine(std::string &header, const char *name, const std::string &value)
{
    if (!value.empty())
        header.append(name).append(": ").append(value).append("\r\n");
}

// Sends the request and makes the reply's header for the runtime.
bool finishRequest(struct soap *soap, TransportState &state)
{
    state.sent = true;
    const DWORD error = state.request->send(
        state.headers, state.body,
        sum(milliseconds(soap->connect_timeout),
            sum(milliseconds(soap->send_timeout), milliseconds(soap->recv_timeout))));
    state.body.clear();
    if (error) {
        fail(soap, state, "HttpSendRequest", error, SOAP_TCP_ERROR);
        return false;
    }
    const DWORD status = state.request->statusCode();
    // WinINet may end a request whose reply never came without an error.
    if (status == 0) {
        fail(soap, state, "HttpSendRequest", ERROR_HTTP_INVALID_SERVER_RESPONSE, SOAP_EOF);
        return false;
    }
    std::string reason = state.request->query(HTTP_QUERY_STATUS_TEXT);
    state.replyHeader = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    addLine(state.replyHeader, "Content-Type", state.request->query(HTTP_QUERY_CONTENT_TYPE));
    const std::string length = state.request->query(HTTP_QUERY_CONTENT_LENGTH);
    addLine(state.replyHeader, "Content-Length", length);
    char *end = nullptr;
    const long long announced = length.empty() ? -1 : std::strtoll(length.c_str(), &end, 10);
    state.bodyLength = end && *end == '\0' && announced >= 0 ? announced : -1;
    addLine(state.replyHeader, "Content-Encoding",
            state.request->query(HTTP_QUERY_CONTENT_ENCODING));
    state.replyHeader += "\r\n";
    return true;
}

size_t receive(struct soap *soap, char *buffer, size_t length)
{
    TransportState &state = *stateOf(soap);
    soap->errnum = 0;
    if (!state.request)
        return 0;
    if (!state.sent && !finishRequest(soap, state))
        return 0;
    if (state.replyHeaderSent < state.replyHeader.size()) {
        const size_t count = std::min(length, state.replyHeader.size() - state.replyHeaderSent);
        std::memcpy(buffer, state.replyHeader.data() + state.replyHeaderSent, count);
        state.replyHeaderSent += count;
        return count;
    }
    size_t count = 0;
    // A read that completes without bytes ends the reply for WinINet. Wine's
    // asynchronous reads also complete so while more of an announced body is
    // still on its way; the next read then brings it. Asked again within the
    // receive time-out as long as the announced length has not come.
    const DWORD timeout = milliseconds(soap->recv_timeout);
    const ULONGLONG started = GetTickCount64();
    DWORD error = 0;
    for (;;) {
        error = state.request->read(buffer, length, &count, timeout);
        if (error || count > 0 || state.bodyLength < 0 || state.bodyReceived >= state.bodyLength ||
            GetTickCount64() - started >= timeout)
            break;
        Sleep(10);
    }
    if (error) {
        fail(soap, state, "InternetReadFile", error, SOAP_EOF);
        return 0;
    }
    state.bodyReceived += (long long)count;
    return count;
}

int closeConnection(struct soap *soap)
{
    if (TransportState *state = stateOf(soap))
        closeRequest(*state);
    soap->socket = SOAP_INVALID_SOCKET;
    return SOAP_OK;
}

int closeSocket(struct soap *, SOAP_SOCKET)
{
    return SOAP_OK;
}

int shutDownSocket(struct soap *, SOAP_SOCKET, int)
{
    return SOAP_OK;
}

} // namespace

int installClientTransport(struct soap *soap)
{
    if (stateOf(soap))
        return SOAP_OK;
    TransportState *state = nullptr;
    const int registered = TransportPlugin::add(soap, state);
    if (registered != SOAP_OK)
        return registered;
    soap->fopen = openConnection;
    soap->fposthdr = postHeader;
    soap->fsend = sendBytes;
    soap->frecv = receive;
    soap->fclose = closeConnection;
    soap->fclosesocket = closeSocket;
    soap->fshutdownsocket = shutDownSocket;
    return SOAP_OK;
}

// WinINet takes the proxy from the system's settings itself.
int installClientProxy(struct soap *)
{
    return SOAP_OK;
}

ClientTransportRoute clientTransportRoute(struct soap *soap)
{
    ClientTransportRoute route;
    route.source = "the system's settings";
    const TransportState *state = stateOf(soap);
    if (!state)
        return route;
    route.notConnected = state->notConnected;
    // What WinINet took from the settings: a manual proxy names itself here;
    // a configuration script or auto-detect shows as direct.
    DWORD size = 0;
    if (state->session &&
        !InternetQueryOptionA(state->session, INTERNET_OPTION_PROXY, nullptr, &size) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER && size >= sizeof(INTERNET_PROXY_INFO)) {
        std::string buffer(size, '\0');
        auto *info = reinterpret_cast<INTERNET_PROXY_INFO *>(&buffer[0]);
        if (InternetQueryOptionA(state->session, INTERNET_OPTION_PROXY, info, &size) &&
            info->dwAccessType == INTERNET_OPEN_TYPE_PROXY && info->lpszProxy)
            route.proxy = reinterpret_cast<const char *>(info->lpszProxy);
    }
    return route;
}

void interruptClientTransport(struct soap *soap)
{
    if (TransportState *state = stateOf(soap))
        SetEvent(state->stopEvent);
}
