// ReferenceService: serves GetUpdateInfo and DownloadUpdate for one package
// over plain HTTP, many clients at once. Each accepted connection is served by
// a ServiceConnection on a thread of a bounded pool; while maxClients
// connections are being served, no further one is accepted, so new clients
// wait in the listen backlog. The package is shared read-only; every reply
// streams the files from disk.
#pragma once

#include "packageanswers.h"
#include "soapUpdateServiceService.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>

class ServiceConnection;

struct ServiceLimits {
    int maxClients = 64;
    // For the request's header and envelope, counted from the accept.
    std::chrono::seconds requestDeadline{30};
    // How long replies in progress may go on after a stop request.
    std::chrono::seconds grace{10};
};

class ReferenceService
{
public:
    ReferenceService(const Package &package, std::string credential, const ServiceLimits &limits);
    ~ReferenceService();

    // Listens on host:port (port 0 picks a free one) and reports the address
    // on stderr. Returns false with a message on stderr when that fails.
    bool listen(const std::string &host, int port);
    // Serves until stopFd becomes readable. Then stops listening at once (later
    // connections are refused), lets the replies in progress finish for up to
    // the grace period (cut short when stopFd becomes readable again) and ends
    // the rest.
    void run(int stopFd);

private:
    bool waitForFreeSlot(int stopFd);
    void start(ServiceConnection *connection);
    void finish(int stopFd);

    PackageAnswers answers;
    ServiceLimits limits;
    UpdateServiceService listener;
    QThreadPool pool;
    QSemaphore freeSlots;
    std::atomic<bool> aborting{false};
    std::mutex activeLock;
    std::set<ServiceConnection *> active;
};
