/*
 * Picks the HTTP proxy for an endpoint from environment variables. forEndpoint parses the
 * endpoint's scheme and host, takes the first non-empty proxy variable for that scheme, falls back
 * to the all-scheme ones, checks the host against the no-proxy list, and only then parses the
 * proxy URL into host, port and credentials. A proxy value that cannot be parsed yields Unusable
 * rather than Direct. Lookup can be injected; without one, getenv is read.
 */
#include "environmentproxy.h"

#include "endpointscheme.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{

std::string lowerCase(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The first of the variables that is set and not empty.
const char *firstSet(const EnvironmentProxy::Lookup &lookup,
                     std::initializer_list<const char *> names, std::string *found)
{
    // The order of `names` is the priority: the first one set and non-empty wins, and `found` is
    // written only then.
    for (const char *name : names) {
        const char *value = lookup(name);
        if (value && *value) {
            *found = name;
            return value;
        }
    }
    return nullptr;
}

struct Endpoint {
    bool https = false;
    std::string host; // brackets removed
    bool valid = false;
};

Endpoint parseEndpoint(const std::string &url)
{
    Endpoint endpoint;
    size_t at = 0;
    switch (endpointScheme(url.c_str())) {
    case EndpointScheme::Http:
        at = 7;
        break;
    case EndpointScheme::Https:
        endpoint.https = true;
        at = 8;
        break;
    case EndpointScheme::Unsupported:
        return endpoint;
    }
    if (at < url.size() && url[at] == '[') {
        const size_t close = url.find(']', at);
        if (close == std::string::npos)
            return endpoint;
        endpoint.host = url.substr(at + 1, close - at - 1);
    } else {
        const size_t end = url.find_first_of(":/?#", at);
        endpoint.host = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    endpoint.valid = !endpoint.host.empty();
    return endpoint;
}

// Compares the first `bits` bits of two addresses of `size` bytes.
bool samePrefix(const unsigned char *a, const unsigned char *b, unsigned bits)
{
    // With bits 12, bytes is 1 and rest is 4: the first byte is compared whole, then the second
    // under mask 0xf0.
    const unsigned bytes = bits / 8, rest = bits % 8;
    if (std::memcmp(a, b, bytes) != 0)
        return false;
    if (rest == 0)
        return true;
    const unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (a[bytes] & mask) == (b[bytes] & mask);
}

// An entry "address[/bits]" against a host that is an address of the family.
bool matchesAddress(int family, const unsigned char *host, const std::string &entry)
{
    const unsigned maxBits = family == AF_INET ? 32 : 128;
    std::string address = entry;
    unsigned bits = 0;
    const size_t slash = entry.find('/');
    if (slash != std::string::npos) {
        address = entry.substr(0, slash);
        bits = unsigned(std::atoi(entry.c_str() + slash + 1));
    }
    // No prefix, or one that atoi reads as 0 (non-digits included), compares the whole address;
    // more than 32 or 128 bits matches nothing.
    if (bits == 0)
        bits = maxBits;
    if (bits > maxBits)
        return false;
    unsigned char network[16];
    if (inet_pton(family, address.c_str(), network) != 1)
        return false;
    return samePrefix(host, network, bits);
}

bool bypassed(const std::string &hostName, const char *noProxy)
{
    if (!noProxy || !*noProxy)
        return false;
    if (std::strcmp(noProxy, "*") == 0)
        return true;
    std::string host = hostName;
    unsigned char address[16];
    int family = 0;
    // IPv6 is tried first. A trailing dot is dropped only from names, so "host." matches the entry
    // "host".
    if (inet_pton(AF_INET6, host.c_str(), address) == 1) {
        family = AF_INET6;
    } else if (inet_pton(AF_INET, host.c_str(), address) == 1) {
        family = AF_INET;
    } else if (!host.empty() && host.back() == '.') {
        host.pop_back();
    }
    host = lowerCase(host);

    const char *p = noProxy;
    while (*p) {
        while (isBlank(*p))
            ++p;
        const char *token = p;
        while (*p && !isBlank(*p) && *p != ',')
            ++p;
        std::string entry(token, size_t(p - token));
        if (!entry.empty()) {
            // With an address host, every entry is read as address[/bits]; a name entry fails
            // inet_pton and matches nothing.
            if (family) {
                if (matchesAddress(family, address, entry))
                    return true;
            } else {
                if (entry.back() == '.')
                    entry.pop_back();
                if (!entry.empty() && entry.front() == '.')
                    entry.erase(0, 1);
                entry = lowerCase(entry);
                // Equal lengths need equality. A shorter entry matches as a suffix preceded by a
                // dot: host "svc.corp.lan" against entry ".corp.lan", reduced to "corp.lan" (8
                // chars), finds host[3] == '.' and matches, while "rp.lan" does not.
                if (entry.size() == host.size()) {
                    if (entry == host)
                        return true;
                } else if (!entry.empty() && entry.size() < host.size() &&
                           host[host.size() - entry.size() - 1] == '.' &&
                           host.compare(host.size() - entry.size(), entry.size(), entry) == 0) {
                    return true;
                }
            }
        }
        // Blanks separate entries as commas do, as curl reads the list.
        while (isBlank(*p) || *p == ',')
            ++p;
    }
    return false;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string percentDecoded(const std::string &text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded, e.g. "a%3Ab" gives "a:b"; a lone or
        // malformed '%' is kept as it is.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            result += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// [http://][user[:password]@]host[:port][/...]
bool parseProxy(const std::string &url, EnvironmentProxy &proxy)
{
    std::string rest = url;
    // Any scheme other than http, in any case, fails parsing; with no "://", the whole value is
    // read as authority.
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        if (lowerCase(rest.substr(0, scheme)) != "http")
            return false;
        rest.erase(0, scheme + 3);
    }
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The last '@' ends the user info and its first ':' splits user from password, so a password
    // may contain ':'. Any user info, even an empty one, sets hasCredentials.
    const size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        const std::string userinfo = rest.substr(0, at);
        rest.erase(0, at + 1);
        const size_t colon = userinfo.find(':');
        proxy.hasCredentials = true;
        proxy.userid = percentDecoded(userinfo.substr(0, colon));
        proxy.password =
            colon == std::string::npos ? std::string() : percentDecoded(userinfo.substr(colon + 1));
    }
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos)
            return false;
        proxy.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':')
                return false;
            port = rest.substr(close + 2);
        }
    } else {
        const size_t colon = rest.find(':');
        proxy.host = rest.substr(0, colon);
        if (colon != std::string::npos)
            port = rest.substr(colon + 1);
    }
    if (proxy.host.empty())
        return false;
    proxy.port = 1080;
    if (!port.empty()) {
        // At most five digits reach atoi, so it cannot overflow; "65536" still fails the range
        // check, and "host:" keeps 1080.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        proxy.port = std::atoi(port.c_str());
        if (proxy.port < 1 || proxy.port > 65535)
            return false;
    }
    return true;
}

} // namespace

EnvironmentProxy EnvironmentProxy::forEndpoint(const std::string &url, const Lookup &lookupOrNull)
{
    const Lookup lookup =
        lookupOrNull ? lookupOrNull : Lookup([](const char *name) { return std::getenv(name); });
    EnvironmentProxy proxy;
    const Endpoint endpoint = parseEndpoint(url);
    if (!endpoint.valid)
        return proxy;
    std::string variable;
    const char *value = endpoint.https ? firstSet(lookup, {"https_proxy", "HTTPS_PROXY"}, &variable)
                                       : firstSet(lookup, {"http_proxy"}, &variable);
    if (!value)
        value = firstSet(lookup, {"all_proxy", "ALL_PROXY"}, &variable);
    if (!value)
        return proxy;
    std::string ignored;
    // no_proxy is checked before the proxy value is parsed, so a bypassed host is Direct even when
    // the proxy is malformed.
    if (bypassed(endpoint.host, firstSet(lookup, {"no_proxy", "NO_PROXY"}, &ignored)))
        return proxy;
    proxy.variable = variable;
    if (!parseProxy(value, proxy)) {
        // A fresh object is returned, so the host and credentials parsed before the failure are
        // dropped; only the variable is kept.
        EnvironmentProxy unusable;
        unusable.kind = Kind::Unusable;
        unusable.variable = variable;
        return unusable;
    }
    proxy.kind = Kind::Http;
    return proxy;
}
