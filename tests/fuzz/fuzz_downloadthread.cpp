// libFuzzer target: any bytes as the update service's HTTP replies, fed to
// the process-wide client through its receive hook, and the worker's real run
// on them: the update query reads the first reply, each download attempt the
// second (the attachment sink writes into a scratch folder, the files are
// verified; nothing is started). Built with AddressSanitizer and UBSan; a
// crash, a sanitizer report, a leak or a hang is a failure.
//
// Input: the first reply's length as 4 bytes (big-endian, cut to what is
// there), the first reply, then the second.
#include "clienttransport.h"
#include "downloadthread.h"
#include "updateservice.h"
#include "workerlog.h"

#include <stdsoap2.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
struct Replies {
    const std::uint8_t *query = nullptr;
    std::size_t querySize = 0;
    const std::uint8_t *download = nullptr;
    std::size_t downloadSize = 0;
    // The reply of the call in progress and how much of it was read.
    const std::uint8_t *current = nullptr;
    std::size_t currentSize = 0;
    std::size_t read = 0;
    int calls = 0;
} replies;

// A harmless descriptor for the runtime to hold as its socket.
int nullDevice = -1;

SOAP_SOCKET openCall(struct soap *soap, const char *, const char *, int)
{
    const bool first = replies.calls++ == 0;
    replies.current = first ? replies.query : replies.download;
    replies.currentSize = first ? replies.querySize : replies.downloadSize;
    replies.read = 0;
    soap->socket = nullDevice;
    return nullDevice;
}

int sendNothing(struct soap *, const char *, size_t)
{
    return SOAP_OK;
}

size_t receiveReply(struct soap *, char *buffer, size_t length)
{
    const std::size_t n = std::min(length, replies.currentSize - replies.read);
    if (n > 0)
        std::memcpy(buffer, replies.current + replies.read, n);
    replies.read += n;
    return n;
}

int closeNothing(struct soap *, SOAP_SOCKET)
{
    return SOAP_OK;
}

int shutDownNothing(struct soap *, SOAP_SOCKET, int)
{
    return SOAP_OK;
}
} // namespace

// This program's client transport: the replies above instead of a network.
int installClientTransport(struct soap *soap)
{
    if (nullDevice < 0)
        nullDevice = open("/dev/null", O_RDWR | O_CLOEXEC);
    soap->fopen = openCall;
    soap->fsend = sendNothing;
    soap->frecv = receiveReply;
    soap->fclosesocket = closeNothing;
    soap->fshutdownsocket = shutDownNothing;
    return SOAP_OK;
}

// No proxy between the fuzzer's replies and the client.
int installClientProxy(struct soap *)
{
    return SOAP_OK;
}

void interruptClientTransport(struct soap *) {}

// So no route to record.
ClientTransportRoute clientTransportRoute(struct soap *)
{
    return ClientTransportRoute();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    qputenv("TMPDIR", QFile::encodeName(scratch.path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::size_t declared = (std::size_t(data[0]) << 24) | (std::size_t(data[1]) << 16) |
                                 (std::size_t(data[2]) << 8) | std::size_t(data[3]);
    data += 4;
    size -= 4;
    replies.query = data;
    replies.querySize = std::min(declared, size);
    replies.download = data + replies.querySize;
    replies.downloadSize = size - replies.querySize;
    replies.calls = 0;

    WorkerLog log;
    InstalledVersion installed;
    {
        DownloadThread worker(&log, installed);
        worker.setServiceEndpoint(QStringLiteral("http://127.0.0.1:9/cgi-bin/orvexa/cgi"));
        worker.setInstallEnabled(false);
        worker.start();
        worker.wait();
        QCoreApplication::processEvents(); // the queued lines
    }                                      // removes the last working folder
    // What the calls created in the client; the program keeps it until exit.
    soap_destroy(&updateService);
    soap_end(&updateService);
    return 0;
}
