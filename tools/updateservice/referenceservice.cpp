#include "referenceservice.h"

#include "serviceconnection.h"
#include "servicelog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr char endpointPath[] = "/cgi-bin/orvexa/cgi";
constexpr int ioTimeoutSeconds = 60;

bool readable(int fd, int timeoutMs)
{
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, timeoutMs) > 0;
}

void drain(int fd)
{
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(fd, &byte, 1);
}

// Stop signals belong to the accepting thread; elsewhere they would only break
// a send or receive in the middle.
void blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

} // namespace

ReferenceService::ReferenceService(const Package &package, std::string credential,
                                   const ServiceLimits &limits)
    : answers(package, std::move(credential))
    , limits(limits)
    , freeSlots(limits.maxClients)
{
    soap_set_mode(&listener, SOAP_C_UTFSTRING);
    listener.bind_flags = SO_REUSEADDR;
    listener.accept_timeout = 1;
    listener.send_timeout = ioTimeoutSeconds;
    listener.recv_timeout = ioTimeoutSeconds;
#ifdef MSG_NOSIGNAL
    listener.socket_flags = MSG_NOSIGNAL;
#endif
    pool.setMaxThreadCount(limits.maxClients);
}

ReferenceService::~ReferenceService()
{
    pool.waitForDone();
}

bool ReferenceService::listen(const std::string &host, int port)
{
    if (!soap_valid_socket(listener.bind(host.c_str(), port, SOMAXCONN))) {
        std::fprintf(stderr, "tarvel-update-service: cannot listen on %s:%d: ", host.c_str(), port);
        listener.soap_print_fault(stderr);
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(listener.master, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    const Package &package = answers.package();
    writeLogLine("tarvel-update-service: serving " + package.name() + ' ' +
                 package.versionText().toStdString() + " (" +
                 std::to_string(package.files().size()) + " files, " +
                 std::to_string(package.totalSize()) + " bytes) at http://" + host + ':' +
                 std::to_string(port) + endpointPath + " (up to " +
                 std::to_string(limits.maxClients) + " clients at once)");
    return true;
}

void ReferenceService::run(int stopFd)
{
    for (;;) {
        if (!waitForFreeSlot(stopFd))
            break;
        pollfd ready[2] = {{listener.master, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0 || !(ready[0].revents & POLLIN)) {
            freeSlots.release();
            if (ready[1].revents & POLLIN)
                break;
            continue; // a signal
        }
        if (!soap_valid_socket(listener.accept())) {
            freeSlots.release();
            if (listener.errnum != 0 && listener.errnum != EINTR) {
                writeLogLine("tarvel-update-service: accept failed: " +
                             std::string(*soap_faultstring(&listener) ? *soap_faultstring(&listener)
                                                                      : "unknown error"));
            }
            continue;
        }
        start(new ServiceConnection(listener, answers, limits.requestDeadline, aborting));
    }
    finish(stopFd);
}

// Beyond maxClients, connections are not accepted and wait in the backlog.
bool ReferenceService::waitForFreeSlot(int stopFd)
{
    while (!freeSlots.tryAcquire(1, 100)) {
        if (readable(stopFd, 0))
            return false;
    }
    return true;
}

void ReferenceService::start(ServiceConnection *connection)
{
    {
        const std::lock_guard<std::mutex> guard(activeLock);
        active.insert(connection);
    }
    pool.start([this, connection] {
        blockStopSignals();
        connection->serve();
        {
            const std::lock_guard<std::mutex> guard(activeLock);
            active.erase(connection);
        }
        delete connection;
        freeSlots.release();
    });
}

void ReferenceService::finish(int stopFd)
{
    drain(stopFd);
    ::close(listener.master);
    listener.master = SOAP_INVALID_SOCKET;
    std::size_t inProgress;
    {
        const std::lock_guard<std::mutex> guard(activeLock);
        inProgress = active.size();
    }
    writeLogLine("tarvel-update-service: stopping, " + std::to_string(inProgress) +
                 " replies in progress");

    const auto end = std::chrono::steady_clock::now() + limits.grace;
    while (!pool.waitForDone(100)) {
        if (std::chrono::steady_clock::now() >= end || readable(stopFd, 0)) {
            aborting = true;
            const std::lock_guard<std::mutex> guard(activeLock);
            for (ServiceConnection *connection : active)
                connection->interrupt();
            writeLogLine("tarvel-update-service: closing " + std::to_string(active.size()) +
                         " connections");
            break;
        }
    }
    pool.waitForDone();
    writeLogLine("tarvel-update-service: stopped");
}
