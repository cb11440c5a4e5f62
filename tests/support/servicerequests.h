// Requests of an update-service client, byte for byte, for tests that send
// them over a RawConnection instead of through the SOAP client.
#pragma once

#include <QByteArray>

namespace ServiceRequests
{

// A whole HTTP POST of a DownloadUpdate request for the build's application
// (no version: whichever the service offers), to /cgi-bin/orvexa/cgi at
// host (HOST:PORT, for the Host line).
QByteArray downloadUpdate(const QByteArray &host);

} // namespace ServiceRequests
