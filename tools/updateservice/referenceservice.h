// ReferenceService: answers GetUpdateInfo and DownloadUpdate for one package
// over plain HTTP, one connection at a time. DownloadUpdate streams every
// package file from disk as a DIME attachment whose id is the file's
// AttachmentUUID. Writes one log line per request to stderr.
#pragma once

#include "package.h"
#include "soapUpdateServiceService.h"

#include <csignal>
#include <string>

class ReferenceService
{
public:
    // credential: when not empty, requests must carry exactly this machineid.
    ReferenceService(const Package &package, std::string credential);

    // Listens on host:port (port 0 picks a free one) and reports the address
    // on stderr. Returns false with a message on stderr when that fails.
    bool listen(const std::string &host, int port);
    // Serves until stopFlag becomes non-zero (checked at least once a second
    // and between the blocks of an attachment).
    void run(const volatile std::sig_atomic_t &stopFlag);

    // Called by the generated server for each request.
    int getUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *request,
                      _xUpdateServiceNS2__UpdateInfoResponse &response);
    int downloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *request,
                       __xUpdateServiceNS1__DownloadUpdateResponse &response);

    bool stopRequested() const { return stop && *stop; }

private:
    enum xUpdateServiceNS2__AuthStatus
    authenticate(const xUpdateServiceNS2__Credential *credential) const;
    xUpdateServiceNS2__Application *describePackage(bool withAttachments);
    std::string versionText(const xUpdateServiceNS2__Version *version) const;

    const Package &package;
    std::string credential;
    UpdateServiceService server;
    const volatile std::sig_atomic_t *stop = nullptr;
    std::string logOperation; // what the handler of the current request did
};
