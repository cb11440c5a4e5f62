#include "endpointscheme.h"

#include <cstring>
#include <strings.h>

EndpointScheme endpointScheme(const char *url)
{
    if (!url)
        return EndpointScheme::Unsupported;
    if (strncasecmp(url, "http://", 7) == 0)
        return EndpointScheme::Http;
    if (strncasecmp(url, "https://", 8) == 0)
        return EndpointScheme::Https;
    return EndpointScheme::Unsupported;
}
