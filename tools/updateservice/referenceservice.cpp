/*
 * Runs the listening side of the update service. listen() binds the shared listening context and
 * logs the address and the package served. run() polls the listening socket, a stop pipe and a
 * reload pipe, and hands each accepted connection to a ServiceConnection started on the thread
 * pool. Accepting pauses while the pool is full. A reload publishes a new package in answers, and
 * replies already running keep the package they took. finish() closes the listening socket and
 * gives running replies the grace period. If that runs out, or a second stop arrives, it sets the
 * shared aborting flag and interrupts them. It then joins every thread.
 */
#include "referenceservice.h"

#include "serviceconnection.h"
#include "servicelog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Used here only in the logged URL.
constexpr char endpointPath[] = "/cgi-bin/orvexa/cgi";
// In seconds. It is set on the listening context, and each connection's context is copied from it.
constexpr int ioTimeoutSeconds = 60;

bool readable(int fd, int timeoutMs)
{
    pollfd ready{fd, POLLIN, 0};
    // A zero timeout checks without waiting; a time-out or a poll error both give false.
    return ::poll(&ready, 1, timeoutMs) > 0;
}

// Takes one signal's byte: a second stop signal must still be seen later.
void drainOne(int fd)
{
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(fd, &byte, 1);
}

// Empties the pipe: several reload signals may have arrived before it is read.
void drain(int fd)
{
    char bytes[64];
    // The zero-timeout poll before every read ends the loop once the pipe is empty, instead of
    // blocking in read.
    while (readable(fd, 0) && ::read(fd, bytes, sizeof bytes) > 0) {
    }
}

// host:port as it goes into a URL: an IPv6 address in brackets.
std::string hostAndPort(const std::string &host, int port)
{
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? '[' + host + ']' : host) + ':' + std::to_string(port);
}

// "address already in use": the system's text, as the rest of a sentence.
std::string reasonText(int error)
{
    std::string text = error ? std::strerror(error) : "unknown error";
    // Only a capital followed by a lowercase letter is lowered, so "Address already in use"
    // becomes "address already in use" while an all-capitals start stays; error 0 gives "unknown
    // error".
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

ReferenceService::ReferenceService(const QString &packageDir,
                                   std::shared_ptr<const Package> package, std::string credential,
                                   const ServiceLimits &limits)
    : packageDir(packageDir)
    , answers(std::move(package), std::move(credential))
    , limits(limits)
    , threads(limits.maxClients)
{
    soap_set_mode(&listener, SOAP_C_UTFSTRING);
    // Lets a restarted service bind the port again while old connections still linger on it.
    listener.bind_flags = SO_REUSEADDR;
    // In seconds; run() only calls accept after poll has seen the socket readable.
    listener.accept_timeout = 1;
    listener.send_timeout = ioTimeoutSeconds;
    listener.recv_timeout = ioTimeoutSeconds;
#ifdef MSG_NOSIGNAL
    // A send to a client that has gone away then fails with an error instead of raising SIGPIPE.
    listener.socket_flags = MSG_NOSIGNAL;
#endif
}

ReferenceService::~ReferenceService()
{
    // No connection thread may outlive answers and aborting, which it refers to.
    threads.joinAll();
}

std::string ReferenceService::describe(const Package &package)
{
    // For example "name 1.2 (3 files, 4096 bytes)".
    return package.name() + ' ' + package.versionText().toStdString() + " (" +
           std::to_string(package.files().size()) + " files, " +
           std::to_string(package.totalSize()) + " bytes)";
}

std::string ReferenceService::warnings(const Package &package)
{
    if (package.hasInstaller())
        return {};
    return "warning: the package lists no \".exe\" file; nothing would be installed (a setup "
           "starts the last \".exe\" of the package)";
}

bool ReferenceService::listen(const std::string &host, int port)
{
    // Connections beyond maxClients queue in this SOMAXCONN backlog.
    if (!soap_valid_socket(listener.bind(host.c_str(), port, SOMAXCONN))) {
        // The runtime keeps the system's error number of the failed call.
        const char *const *fault = soap_faultstring(&listener);
        writeLogLine("tarvel-update-service: cannot listen on " + hostAndPort(host, port) + ": " +
                     (listener.errnum == 0 && fault && *fault ? std::string(*fault)
                                                              : reasonText(listener.errnum)));
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // With port 0 this reads back the port the system picked; if getsockname fails, the requested
    // port is logged.
    if (getsockname(listener.master, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        if (address.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    const std::shared_ptr<const Package> package = answers.current();
    writeLogLine("tarvel-update-service: serving " + describe(*package) + " at http://" +
                 hostAndPort(host, port) + endpointPath + " (up to " +
                 std::to_string(limits.maxClients) + " clients at once)");
    const std::string warning = warnings(*package);
    if (!warning.empty())
        writeLogLine("tarvel-update-service: " + warning);
    return true;
}

void ReferenceService::run(int stopFd, int reloadFd)
{
    for (;;) {
        // Checked before poll, so nothing is accepted while maxClients connections are running.
        if (!waitForRoom(stopFd))
            break;
        pollfd ready[3] = {
            {listener.master, POLLIN, 0}, {stopFd, POLLIN, 0}, {reloadFd, POLLIN, 0}};
        // Blocks with no time-out; an interrupted poll just starts the loop again.
        if (::poll(ready, 3, -1) < 0)
            continue; // a signal
        // Stop is tested before reload and accept, so it wins when several are ready at once.
        if (ready[1].revents & POLLIN)
            break;
        if (ready[2].revents & POLLIN) {
            // Draining before the reload lets a signal that arrives during the reload cause one
            // more reload.
            drain(reloadFd);
            reload();
            continue;
        }
        if (!(ready[0].revents & POLLIN))
            continue;
        // Accept can still fail after poll; errnum 0 and EINTR are not worth a log line.
        if (!soap_valid_socket(listener.accept())) {
            if (listener.errnum != 0 && listener.errnum != EINTR)
                writeLogLine("tarvel-update-service: accept failed: " +
                             reasonText(listener.errnum));
            continue;
        }
        // The constructor takes the accepted socket out of listener, so the next accept can reuse
        // the field.
        threads.start(std::make_unique<ServiceConnection>(listener, answers, limits.requestDeadline,
                                                          aborting));
    }
    finish(stopFd);
}

// Beyond maxClients, connections are not accepted and wait in the backlog.
bool ReferenceService::waitForRoom(int stopFd)
{
    // Waits in 100 ms steps so a stop is noticed even while the pool stays full; the stop byte is
    // left for finish() to consume.
    while (!threads.waitForRoom(std::chrono::milliseconds(100))) {
        if (readable(stopFd, 0))
            return false;
    }
    return true;
}

void ReferenceService::reload()
{
    auto package = std::make_shared<Package>();
    // Loaded into a fresh object, so a failure leaves the published package untouched.
    if (!package->load(packageDir)) {
        writeLogLine("tarvel-update-service: reload failed, still serving " +
                     describe(*answers.current()) + ": " + package->errorString().toStdString());
        return;
    }
    // Connections that already took the old package keep it until their reply ends.
    answers.publish(package);
    writeLogLine("tarvel-update-service: reloaded, serving " + describe(*package) + "; " +
                 std::to_string(threads.running()) + " replies in progress go on from before");
    const std::string warning = warnings(*package);
    if (!warning.empty())
        writeLogLine("tarvel-update-service: " + warning);
}

void ReferenceService::finish(int stopFd)
{
    // Only the first stop byte is consumed, so readable(stopFd) below sees only a second stop.
    drainOne(stopFd);
    ::close(listener.master);
    // The context no longer names the closed descriptor.
    listener.master = SOAP_INVALID_SOCKET;
    writeLogLine("tarvel-update-service: stopping, " + std::to_string(threads.running()) +
                 " replies in progress");

    const auto end = std::chrono::steady_clock::now() + limits.grace;
    // Each wait lasts at most 100 ms and never goes past end; with a 10 s grace that is up to
    // about 100 waits.
    while (!threads.waitUntilIdle(
        std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)))) {
        if (std::chrono::steady_clock::now() >= end || readable(stopFd, 0)) {
            // Set before interruptAll, so readAttachment returns nothing more on its next call.
            aborting = true;
            writeLogLine("tarvel-update-service: closing " +
                         std::to_string(threads.interruptAll()) + " connections");
            break;
        }
    }
    // Runs in every case, so no thread is left running when run() returns.
    threads.joinAll();
    writeLogLine("tarvel-update-service: stopped");
}
