// Which scheme an endpoint URL has: the one decision, for every layer of the
// client (settings, proxy choice, transports) and the checker's options,
// whether a call speaks TLS. Schemes are compared without regard to case
// (RFC 3986, 3.1): "HTTPS://" and "Https://" are https. Only "http://" and
// "https://" followed by an authority with a host count; anything else
// (another scheme, none, "https:" without its slashes, no host) is
// Unsupported, and a call to such an endpoint fails before anything is sent.
#pragma once

enum class EndpointScheme { Http, Https, Unsupported };

// The scheme of `url` (a null pointer is Unsupported).
EndpointScheme endpointScheme(const char *url);

inline bool isHttpsEndpoint(const char *url)
{
    return endpointScheme(url) == EndpointScheme::Https;
}
