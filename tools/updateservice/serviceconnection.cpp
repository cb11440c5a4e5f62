#include "serviceconnection.h"

#include "servicelog.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>

namespace
{

void *openAttachment(struct soap *soap, void *handle, const char *, const char *, const char *)
{
    const auto *file = static_cast<const PackageFile *>(handle);
    std::FILE *stream = std::fopen(QFile::encodeName(file->absolutePath).constData(), "rb");
    if (!stream)
        soap->error = SOAP_EOF;
    return stream;
}

void closeAttachment(struct soap *, void *handle)
{
    std::fclose(static_cast<std::FILE *>(handle));
}

} // namespace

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
    context->user = this;
    defaultReceive = context->frecv;
    context->frecv = receiveBeforeDeadline;
    defaultClose = context->fclosesocket;
    context->fclosesocket = closeSocket;
    context->fdimereadopen = openAttachment;
    context->fdimeread = readAttachment;
    context->fdimereadclose = closeAttachment;
}

ServiceConnection::~ServiceConnection()
{
    context->destroy();
    soap_force_closesock(context.get());
}

ServiceConnection &ServiceConnection::of(struct soap *soap)
{
    return *static_cast<ServiceConnection *>(soap->user);
}

void ServiceConnection::serve()
{
    const int result = context->serve();
    std::string line =
        std::string(context->host) + " POST " + context->path + ' ' + operation + " -> ";
    // A reply cut off by interrupt() may still end without an error code.
    if (interrupted)
        line += "closed unfinished at the stop";
    else
        line += result == SOAP_OK ? "OK" : "error " + std::to_string(result);
    if (deadlinePassed)
        line += " (request not complete within " + std::to_string(requestDeadline.count()) +
                " s, dropped)";
    context->destroy();
    soap_force_closesock(context.get());
    writeLogLine(line);
}

void ServiceConnection::interrupt()
{
    const std::lock_guard<std::mutex> guard(socketLock);
    if (socketOpen) {
        interrupted = true;
        ::shutdown(socket, SHUT_RDWR);
    }
}

int ServiceConnection::getUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *request,
                                     _xUpdateServiceNS2__UpdateInfoResponse &response)
{
    return answers.getUpdateInfo(context.get(), request, response, operation);
}

int ServiceConnection::downloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *request,
                                      __xUpdateServiceNS1__DownloadUpdateResponse &response)
{
    return answers.downloadUpdate(context.get(), request, response, operation);
}

// The runtime's own receive waits only for the stall time-out; this one gives
// up as well once the deadline for the whole request has passed, however
// steadily the bytes trickle in. A connection carries a single request, so
// the deadline covers every receive on it.
size_t ServiceConnection::receiveBeforeDeadline(struct soap *soap, char *buffer, size_t length)
{
    ServiceConnection &connection = of(soap);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            connection.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{soap->socket, POLLIN, 0};
        const int result = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (result > 0)
            return connection.defaultReceive(soap, buffer, length);
        if (result < 0 && errno != EINTR)
            return connection.defaultReceive(soap, buffer, length);
    }
    connection.deadlinePassed = true;
    soap->errnum = 0;
    return 0; // taken as the end of the input
}

int ServiceConnection::closeSocket(struct soap *soap, SOAP_SOCKET socket)
{
    ServiceConnection &connection = of(soap);
    const std::lock_guard<std::mutex> guard(connection.socketLock);
    if (socket == soap->socket)
        connection.socketOpen = false;
    return connection.defaultClose(soap, socket);
}

size_t ServiceConnection::readAttachment(struct soap *soap, void *handle, char *buffer,
                                         size_t length)
{
    if (of(soap).abort.load())
        return 0;
    return std::fread(buffer, 1, length, static_cast<std::FILE *>(handle));
}
