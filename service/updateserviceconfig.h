// How every update-service client of this program is set up. The process-wide
// client (updateservice.h) is configured this way before main; tests configure
// their own instances the same way.
//
// On top of the generated proxy's defaults (the hooks that enforce the rules
// below: requestreplyhooks.h; the broken-pipe policy: brokenpipes.h):
// - text is UTF-8 in memory as on the wire;
// - SOAP 1.2 only (namespacetable.h);
// - connect within 30 s, and no send or receive may stall for more than 60 s;
// - a closed peer cannot raise SIGPIPE: sockets send with MSG_NOSIGNAL, and
//   because OpenSSL's own writes cannot, configuring a client also sets SIGPIPE
//   to ignored for the whole process on POSIX systems while it is at its
//   default (a handler installed by the program stays). Child processes
//   inherit that; QProcess gives them the default back. Windows has no SIGPIPE;
// - the SOAP part of a reply (HTTP header and envelope) is capped at
//   maxSoapPartLength bytes and every list in it at maxListEntries entries: a
//   package of thousands of files needs well under a tenth of either, and the
//   parsed objects of a capped envelope stay within the memory bound;
// - a reply has the shape its caller reads (replyguard.h): never MIME, DIME
//   only for a caller with a DIME sink, at most maxDimeRecords records and
//   maxDimeHeaderBytes of record headers; the attachments' data is not capped
//   here, since the attachment sink streams it;
// - https endpoints verify the server against the system's CA store, match the
//   host name by OpenSSL's rules (no partial wildcards) and need TLS 1.2 or later;
//   http endpoints stay plain, and https never falls back to http;
// - requests carry only the header lines the service expects: no Accept-Encoding
//   and no cookies, whatever the runtime could do;
// - compressed replies and redirects are refused, never decoded or followed.
#pragma once

#include <cstddef>
#include <cstdint>

class UpdateServiceProxy;

namespace UpdateServiceLimits
{
inline constexpr int connectTimeoutSeconds = 30;
inline constexpr int sendTimeoutSeconds = 60;
inline constexpr int receiveTimeoutSeconds = 60;
inline constexpr std::uint64_t maxSoapPartLength = 1024 * 1024;
inline constexpr std::size_t maxListEntries = 10000;
inline constexpr std::uint64_t maxDimeRecords = 100000;
inline constexpr std::uint64_t maxDimeHeaderBytes = 4 * 1024 * 1024;
} // namespace UpdateServiceLimits

// Applies the settings above to a freshly constructed proxy. Returns the
// runtime's error code of the TLS setup, 0 on success.
int configureUpdateService(UpdateServiceProxy &proxy);

// Sets the endpoint URL of the next calls; the text is copied into the proxy.
void setServiceEndpoint(UpdateServiceProxy &proxy, const char *url);
