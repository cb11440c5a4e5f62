// ReferenceService: serves GetUpdateInfo and DownloadUpdate for one package
// over plain HTTP, many clients at once. Each accepted connection is served by
// a ServiceConnection on a thread of its own (ConnectionThreads); while
// maxClients connections are being served, no further one is accepted, so new
// clients wait in the listen backlog. Every reply streams the files from disk.
//
// A reload reads the package folder anew (new sizes, digests and attachment
// ids) and publishes it for the requests that arrive afterwards; replies in
// progress finish from the package they started with. A package that fails
// to load leaves the one being served in place.
#pragma once

#include "connectionthreads.h"
#include "packageanswers.h"
#include "soapUpdateServiceService.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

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
    // package was loaded from packageDir, which reload() reads again.
    ReferenceService(const QString &packageDir, std::shared_ptr<const Package> package,
                     std::string credential, const ServiceLimits &limits);
    ~ReferenceService();

    // Listens on host:port (port 0 picks a free one) and reports the address
    // on stderr. Returns false with one line on stderr when that fails.
    bool listen(const std::string &host, int port);
    // Serves until stopFd becomes readable; reloads the package each time
    // reloadFd becomes readable. At the stop, stops listening at once (later
    // connections are refused), lets the replies in progress finish for up to
    // the grace period (cut short when stopFd becomes readable again), ends
    // the rest and joins every connection's thread.
    void run(int stopFd, int reloadFd);

    // The line that tells what a package holds, and the warning for a
    // package that installs nothing (empty when it has an installer).
    static std::string describe(const Package &package);
    static std::string warnings(const Package &package);

private:
    bool waitForRoom(int stopFd);
    void reload();
    void finish(int stopFd);

    const QString packageDir;
    PackageAnswers answers;
    ServiceLimits limits;
    UpdateServiceService listener;
    std::atomic<bool> aborting{false};
    ConnectionThreads threads;
};
