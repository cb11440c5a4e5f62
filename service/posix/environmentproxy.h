// EnvironmentProxy: the proxy that a call to an endpoint goes through, chosen
// from the proxy variables of the environment by the rules that curl follows:
// - an http endpoint reads http_proxy (lower case only: a CGI program may get
//   HTTP_PROXY from a request header), an https endpoint https_proxy, then
//   HTTPS_PROXY; either falls back to all_proxy, then ALL_PROXY;
// - a variable that is set but empty counts as unset;
// - no_proxy, then NO_PROXY: "*" alone bypasses the proxy for every host,
//   otherwise a list separated by commas and blanks of host names (a name
//   matches itself and its subdomains; a leading or trailing dot is ignored;
//   case does not matter) and IP addresses with an optional prefix length
//   ("10.0.0.0/8", "::1/128"), compared with an address host only; nothing is
//   looked up in DNS;
// - the proxy is [http://][user[:password]@]host[:port][/...], port 1080 when
//   none is given; user and password are %-decoded and give Basic proxy
//   authentication. Any other proxy scheme (socks, https) cannot be used by
//   this client: the choice is Unusable, and the call must fail rather than
//   bypass the proxy.
#pragma once

#include <functional>
#include <string>

class EnvironmentProxy
{
public:
    enum class Kind { Direct, Http, Unusable };

    // The value of an environment variable, or null when it is not set.
    using Lookup = std::function<const char *(const char *name)>;

    // For an endpoint "http[s]://host[:port][/path]"; lookup defaults to getenv.
    static EnvironmentProxy forEndpoint(const std::string &endpoint,
                                        const Lookup &lookup = Lookup());

    Kind kind = Kind::Direct;
    std::string host; // without brackets for an IPv6 address
    int port = 0;
    bool hasCredentials = false;
    std::string userid;
    std::string password;
    // The variable the proxy came from (empty for Direct).
    std::string variable;
};
