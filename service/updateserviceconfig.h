// How every update-service client of this program is set up. The process-wide
// client (updateservice.h) is configured this way before main; tests configure
// their own instances the same way.
//
// On top of the generated proxy's defaults:
// - text is UTF-8 in memory as on the wire;
// - SOAP 1.2 only (namespacetable.h);
// - connect within 30 s, and no send or receive may stall for more than 60 s;
// - a closed peer cannot raise SIGPIPE: sockets send with MSG_NOSIGNAL, and
//   because OpenSSL's own writes cannot, configuring a client also sets SIGPIPE
//   to ignored for the whole process on POSIX systems while it is at its
//   default (a handler installed by the program stays). Child processes
//   inherit that; QProcess gives them the default back. Windows has no SIGPIPE;
// - the SOAP part of a reply is capped at maxSoapPartLength bytes; DIME
//   attachments behind it are not capped, since the attachment sink streams them;
// - https endpoints verify the server against the system's CA store, match the
//   host name by OpenSSL's rules (no partial wildcards) and need TLS 1.2 or later;
//   http endpoints stay plain, and https never falls back to http;
// - requests carry only the header lines the service expects: no Accept-Encoding
//   and no cookies, whatever the runtime could do;
// - compressed replies and redirects are refused, never decoded or followed.
#pragma once

#include <cstdint>

class UpdateServiceProxy;

namespace UpdateServiceLimits
{
inline constexpr int connectTimeoutSeconds = 30;
inline constexpr int sendTimeoutSeconds = 60;
inline constexpr int receiveTimeoutSeconds = 60;
inline constexpr std::uint64_t maxSoapPartLength = 16 * 1024 * 1024;
} // namespace UpdateServiceLimits

// Applies the settings above to a freshly constructed proxy. Returns the
// runtime's error code of the TLS setup, 0 on success.
int configureUpdateService(UpdateServiceProxy &proxy);

// Sets the endpoint URL of the next calls; the text is copied into the proxy.
void setServiceEndpoint(UpdateServiceProxy &proxy, const char *url);
