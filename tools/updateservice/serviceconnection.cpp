/*
 * Serves one accepted connection on its own copy of the listening SOAP context. The constructor
 * takes the socket over and swaps in callbacks: receives go through receiveBeforeDeadline, closes
 * go through closeSocket, and attachments are streamed by openAttachment, readAttachment and
 * closeAttachment. serve() runs the request and writes one log line built from operation, failure,
 * interrupted and deadlinePassed. It then frees the context and closes the socket. Problems with a
 * file go through abortReply, which records the reason and shuts the socket down. interrupt() does
 * the same from another thread. socketLock and socketOpen keep both from touching a socket that
 * closeSocket has already closed.
 */
#include "serviceconnection.h"

#include "servicelog.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace
{

std::string localPath(const PackageFile &file)
{
    // Turns the path into the local 8-bit encoding that fopen takes.
    return QFile::encodeName(file.absolutePath).toStdString();
}

} // namespace

// One attachment being sent: its file, open, and how much of it is still to go.
struct ServiceConnection::Attachment {
    // Points into the package that the connection keeps for the whole reply.
    const PackageFile *file = nullptr;
    std::FILE *stream = nullptr;
    // Counts down from the announced size, not from the size on disk.
    std::uint64_t left = 0;
    // Closes a stream that closeAttachment never reached, for example when attachments are cleared
    // after a failed reply.
    ~Attachment()
    {
        if (stream)
            std::fclose(stream);
    }
};

ServiceConnection::ServiceConnection(UpdateServiceService &listener, const PackageAnswers &answers,
                                     std::chrono::seconds requestDeadline,
                                     const std::atomic<bool> &abort)
    : context(listener.copy())
    , socket(listener.socket)
    , answers(answers)
    , abort(abort)
    , requestDeadline(requestDeadline)
    , deadline(std::chrono::steady_clock::now() + requestDeadline)
{
    // The copy owns the accepted socket from now on.
    listener.socket = SOAP_INVALID_SOCKET;
    // The static callbacks find this object through user, via of().
    context->user = this;
    // The defaults are kept so that the wrappers can pass the real work on to them.
    defaultReceive = context->frecv;
    context->frecv = receiveBeforeDeadline;
    defaultClose = context->fclosesocket;
    context->fclosesocket = closeSocket;
    // The handles given to the runtime for attachments are PackageFile pointers, which
    // openAttachment casts back.
    context->fdimereadopen = &ServiceConnection::openAttachment;
    context->fdimeread = readAttachment;
    context->fdimereadclose = closeAttachment;
}

ServiceConnection::~ServiceConnection()
{
    // Also cleans up a connection whose serve() never ran.
    context->destroy();
    soap_force_closesock(context.get());
}

ServiceConnection &ServiceConnection::of(struct soap *soap)
{
    // Valid only for contexts whose user was set by the constructor.
    return *static_cast<ServiceConnection *>(soap->user);
}

void ServiceConnection::serve()
{
    const int result = context->serve();
    std::string line =
        std::string(context->host) + " POST " + context->path + ' ' + operation + " -> ";
    // A reply cut off by interrupt() or by a file may still end without an
    // error code.
    if (!failure.empty())
        line += (result == SOAP_FAULT ? "fault: " : "aborted: ") + failure;
    else if (interrupted)
        line += "closed unfinished at the stop";
    else
        line += result == SOAP_OK ? "OK" : "error " + std::to_string(result);
    if (deadlinePassed)
        line += " (request not complete within " + std::to_string(requestDeadline.count()) +
                " s, dropped)";
    // The connection is closed before the line is written, so waiting on the log's lock never
    // keeps the client waiting.
    context->destroy();
    soap_force_closesock(context.get());
    attachments.clear();
    writeLogLine(line);
}

void ServiceConnection::interrupt()
{
    const std::lock_guard<std::mutex> guard(socketLock);
    // After closeSocket the descriptor number may already belong to another connection, so it is
    // shut down only while still open.
    if (socketOpen) {
        interrupted = true;
        ::shutdown(socket, SHUT_RDWR);
    }
}

int ServiceConnection::getUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *request,
                                     _xUpdateServiceNS2__UpdateInfoResponse &response)
{
    package = answers.current();
    // The package is kept in a member because its files are streamed after this call returns.
    return answers.getUpdateInfo(context.get(), *package, request, response, operation, failure);
}

int ServiceConnection::downloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *request,
                                      __xUpdateServiceNS1__DownloadUpdateResponse &response)
{
    package = answers.current();
    return answers.downloadUpdate(context.get(), *package, request, response, operation, failure);
}

// The runtime's own receive waits only for the stall time-out; this one gives
// up as well once the deadline for the whole request has passed, however
// steadily the bytes trickle in. A connection carries a single request, so
// the deadline covers every receive on it.
size_t ServiceConnection::receiveBeforeDeadline(struct soap *soap, char *buffer, size_t length)
{
    ServiceConnection &connection = of(soap);
    for (;;) {
        // Recomputed on each pass, so retries after EINTR never extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            connection.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{soap->socket, POLLIN, 0};
        const int result = ::poll(&ready, 1, static_cast<int>(left.count()));
        // Once data is ready, the default receive reads it; a real poll error is also left to the
        // default receive to report.
        if (result > 0)
            return connection.defaultReceive(soap, buffer, length);
        if (result < 0 && errno != EINTR)
            return connection.defaultReceive(soap, buffer, length);
    }
    connection.deadlinePassed = true;
    // A zero result with errnum 0 makes the runtime end the input without a socket error.
    soap->errnum = 0;
    return 0; // taken as the end of the input
}

int ServiceConnection::closeSocket(struct soap *soap, SOAP_SOCKET socket)
{
    ServiceConnection &connection = of(soap);
    const std::lock_guard<std::mutex> guard(connection.socketLock);
    // Only the connection's own socket marks it closed.
    if (socket == soap->socket)
        connection.socketOpen = false;
    return connection.defaultClose(soap, socket);
}

void *ServiceConnection::openAttachment(struct soap *soap, void *handle, const char *, const char *,
                                        const char *)
{
    ServiceConnection &connection = of(soap);
    const auto *file = static_cast<const PackageFile *>(handle);
    auto attachment = std::make_unique<Attachment>();
    attachment->file = file;
    attachment->left = file->size;
    // Opened in binary mode, so the bytes go out exactly as they are stored.
    attachment->stream = std::fopen(localPath(*file).c_str(), "rb");
    if (!attachment->stream) {
        connection.abortReply(*file, std::string("cannot be opened: ") + std::strerror(errno));
        // SOAP_EOF together with a null handle ends the reply.
        soap->error = SOAP_EOF;
        return nullptr;
    }
    FileIdentity now;
    std::string reason;
    // The identity of the open descriptor is compared, so the check applies to the very file that
    // will be read.
    if (!FileIdentity::ofDescriptor(::fileno(attachment->stream), now, reason)) {
        connection.abortReply(*file, "cannot be read: " + reason);
        soap->error = SOAP_EOF;
        return nullptr;
    }
    const std::string changes = file->identity.differences(now);
    if (!changes.empty()) {
        connection.abortReply(*file, "changed since it was announced (" + changes + ")");
        soap->error = SOAP_EOF;
        return nullptr;
    }
    connection.attachments.push_back(std::move(attachment));
    return connection.attachments.back().get();
}

// Sends no byte beyond the announced size and holds back the last block until
// the file has proved unchanged, so that a file rewritten while it is sent
// never reaches the client whole.
size_t ServiceConnection::readAttachment(struct soap *soap, void *handle, char *buffer,
                                         size_t length)
{
    ServiceConnection &connection = of(soap);
    auto *attachment = static_cast<Attachment *>(handle);
    // Returning 0 ends this attachment's stream: on abort, after an earlier failure, or once the
    // announced size has been sent.
    if (connection.abort.load() || !connection.failure.empty() || attachment->left == 0)
        return 0;
    // For example, length 8192 with 100 bytes left reads only 100 bytes.
    const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(length, attachment->left));
    const size_t got = std::fread(buffer, 1, wanted, attachment->stream);
    const PackageFile &file = *attachment->file;
    // Zero bytes while some are still due means a read error or a file shorter than announced.
    if (got == 0) {
        connection.abortReply(file, std::ferror(attachment->stream)
                                        ? std::string("read failed: ") + std::strerror(errno)
                                        : "ended after " +
                                              std::to_string(file.size - attachment->left) +
                                              " of " + std::to_string(file.size) + " bytes");
        return 0;
    }
    attachment->left -= got;
    // The last block is checked before it is returned, so the client never gets the end of a
    // changed file.
    if (attachment->left == 0) {
        FileIdentity now;
        std::string reason;
        if (!FileIdentity::ofDescriptor(::fileno(attachment->stream), now, reason)) {
            connection.abortReply(file, "cannot be read: " + reason);
            return 0;
        }
        const std::string changes = file.identity.differences(now);
        if (!changes.empty()) {
            connection.abortReply(file, "changed while it was sent (" + changes + ")");
            return 0;
        }
    }
    return got;
}

void ServiceConnection::closeAttachment(struct soap *, void *handle)
{
    auto *attachment = static_cast<Attachment *>(handle);
    std::fclose(attachment->stream);
    // Set to null so that the destructor does not close the stream again.
    attachment->stream = nullptr;
}

void ServiceConnection::abortReply(const PackageFile &file, const std::string &why)
{
    // Set first, so that readAttachment stops at its next call.
    failure = file.publicPath + " (" + localPath(file) + "): " + why;
    context->error = SOAP_EOF;
    const std::lock_guard<std::mutex> guard(socketLock);
    // Shutting down rather than closing leaves the descriptor to the runtime, which still closes
    // it.
    if (socketOpen)
        ::shutdown(socket, SHUT_RDWR);
}
