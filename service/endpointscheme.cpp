#include "endpointscheme.h"

#include <cstring>
#include <strings.h>

namespace
{
// Whether the authority at `authority` names a host: the runtime sends a
// request without one to its standard output instead of connecting.
bool hasHost(const char *authority)
{
    const size_t length = std::strcspn(authority, "/?#");
    const char *end = authority + length;
    const char *host = authority;
    for (const char *p = authority; p < end; ++p) {
        if (*p == '@')
            host = p + 1;
    }
    if (host < end && *host == '[')
        return host + 1 < end && host[1] != ']' && std::memchr(host, ']', size_t(end - host));
    return host < end && *host != ':';
}
} // namespace

EndpointScheme endpointScheme(const char *url)
{
    if (!url)
        return EndpointScheme::Unsupported;
    if (strncasecmp(url, "http://", 7) == 0)
        return hasHost(url + 7) ? EndpointScheme::Http : EndpointScheme::Unsupported;
    if (strncasecmp(url, "https://", 8) == 0)
        return hasHost(url + 8) ? EndpointScheme::Https : EndpointScheme::Unsupported;
    return EndpointScheme::Unsupported;
}
