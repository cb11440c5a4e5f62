/*
 * Routes each call of a context through the proxy named by the environment, by chaining over the
 * context's open, header-output and parse hooks. openConnection picks the proxy per call, fills
 * the runtime's proxy fields and then calls the saved open. postHeader strips credentials that
 * belong to the other party and rewrites the request line sent inside the tunnel. parse fails a
 * CONNECT whose answer is outside 2xx. All three share one ProxyState per context, and postHeader
 * learns from its tunnel flag whether the call is an https call through a proxy.
 */
#include "environmentproxyhooks.h"

#include "endpointscheme.h"
#include "environmentproxy.h"
#include "runtimeplugin.h"

#include <stdsoap2.h>

#include <cstring>
#include <string>
#include <strings.h>

namespace
{

struct ProxyState {
    static constexpr char pluginId[] = "tarvel-environment-proxy";

    // The hooks that were in place before ours; each wrapper ends by calling its saved one.
    SOAP_SOCKET (*open)(struct soap *, const char *, const char *, int) = nullptr;
    int (*postHeader)(struct soap *, const char *, const char *) = nullptr;
    int (*parse)(struct soap *) = nullptr;
    // The runtime keeps pointers to these in proxy_host, proxy_userid and
    // proxy_passwd for the current call.
    std::string host;
    std::string userid;
    std::string password;
    // The current call is an https call through a proxy.
    bool tunnel = false;
    ClientTransportRoute route;
};

using ProxyPlugin = RuntimePlugin<ProxyState>;

ProxyState &stateOf(struct soap *soap)
{
    return *ProxyPlugin::find(soap);
}

SOAP_SOCKET openConnection(struct soap *soap, const char *endpoint, const char *host, int port)
{
    ProxyState &state = stateOf(soap);
    const EnvironmentProxy proxy = EnvironmentProxy::forEndpoint(endpoint ? endpoint : "");
    // Everything is reset per call, so no proxy, credentials or tunnel flag carries over from the
    // previous call.
    state.tunnel = false;
    state.route = ClientTransportRoute();
    state.route.source = proxy.variable;
    soap->proxy_host = nullptr;
    soap->proxy_port = 0;
    soap->proxy_userid = nullptr;
    soap->proxy_passwd = nullptr;
    switch (proxy.kind) {
    case EnvironmentProxy::Kind::Direct:
        break;
    case EnvironmentProxy::Kind::Unusable:
        state.route.proxy = "an unusable proxy";
        state.route.notConnected = true;
        // The runtime reads the detail after this call: a copy in the context.
        soap->errnum = 0;
        soap_set_sender_error(soap, "the proxy cannot be used",
                              soap_strdup(soap, proxy.variable.c_str()), SOAP_TCP_ERROR);
        return SOAP_INVALID_SOCKET;
    case EnvironmentProxy::Kind::Http:
        state.host = proxy.host;
        // An IPv6 literal contains ':' and is bracketed: host "::1" with port 3128 gives
        // "[::1]:3128", while host "proxy" gives "proxy:3128".
        state.route.proxy =
            (proxy.host.find(':') == std::string::npos ? proxy.host : "[" + proxy.host + "]") +
            ":" + std::to_string(proxy.port);
        soap->proxy_host = state.host.c_str();
        soap->proxy_port = proxy.port;
        if (proxy.hasCredentials) {
            state.userid = proxy.userid;
            state.password = proxy.password;
            soap->proxy_userid = state.userid.c_str();
            soap->proxy_passwd = state.password.c_str();
        }
        state.tunnel = isHttpsEndpoint(endpoint);
        break;
    }
    const SOAP_SOCKET socket = state.open(soap, endpoint, host, port);
    // A TLS failure comes after the connection was made, so it does not count as not connected.
    state.route.notConnected = !soap_valid_socket(socket) && soap->error != SOAP_SSL_ERROR;
    return socket;
}

int postHeader(struct soap *soap, const char *key, const char *value)
{
    ProxyState &state = stateOf(soap);
    // A status of SOAP_CONNECT means the runtime is writing the CONNECT request to the proxy.
    if (soap->status == SOAP_CONNECT) {
        if (key && strcasecmp(key, "Authorization") == 0)
            return SOAP_OK;
    } else if (state.tunnel && key) {
        if (strcasecmp(key, "Proxy-Authorization") == 0)
            return SOAP_OK;
        // The request line, which the runtime writes in the absolute form
        // whenever a proxy is set.
        const char *space = std::strchr(key, ' ');
        // The whole line arrives as the key with a null value; soap->path loses any leading '/'
        // and gets one back, so "/svc" and "svc" both give "POST /svc HTTP/…".
        if (!value && space && isHttpsEndpoint(space + 1)) {
            const char *path = soap->path;
            if (*path == '/')
                ++path;
            const std::string line =
                std::string(key, size_t(space - key)) + " /" + path + " HTTP/" + soap->http_version;
            return state.postHeader(soap, line.c_str(), nullptr);
        }
    }
    return state.postHeader(soap, key, value);
}

int parse(struct soap *soap)
{
    // This is read before the saved parse runs, because that parse overwrites status with the
    // proxy's answer code.
    const bool connecting = soap->status == SOAP_CONNECT;
    const int result = stateOf(soap).parse(soap);
    if (connecting && result == SOAP_OK && (soap->status < 200 || soap->status > 299))
        return soap->error = soap->status ? soap->status : SOAP_EOF;
    return result;
}

} // namespace

ClientTransportRoute environmentProxyRoute(struct soap *soap)
{
    const ProxyState *state = ProxyPlugin::find(soap);
    // A context without the plug-in reports an empty route.
    return state ? state->route : ClientTransportRoute();
}

int installEnvironmentProxy(struct soap *soap)
{
    // If the hooks were installed already, wrapping them again would make the wrappers call
    // themselves.
    if (ProxyPlugin::find(soap))
        return SOAP_OK;
    ProxyState *state = nullptr;
    const int registered = ProxyPlugin::add(soap, state);
    if (registered != SOAP_OK)
        return registered;
    state->open = soap->fopen;
    state->postHeader = soap->fposthdr;
    state->parse = soap->fparse;
    soap->fopen = openConnection;
    soap->fposthdr = postHeader;
    soap->fparse = parse;
    return SOAP_OK;
}
