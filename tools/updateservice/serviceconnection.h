// ServiceConnection: one accepted connection, served on a thread of its own
// with its own copy of the listening context (the SOAP runtime's pattern for
// multi-threaded servers). Its socket keeps the listening context's send and
// receive stall time-outs; on top of that, the request's header and envelope
// must have arrived within requestDeadline of the accept, or the connection is
// dropped, so that a client trickling its request cannot hold a thread for
// ever. The reply streams the package files from disk (see packageanswers.h)
// and sends only the bytes that were announced: each file is checked against
// its announced identity when it is opened and again before its last block
// goes out, and a file that has changed or ends early aborts the connection
// (the client sees it closed, never a complete reply with other bytes).
// A connection carries one request; serve() writes its one log line, which
// names the file when a file ended the reply.
#pragma once

#include "packageanswers.h"
#include "soapUpdateServiceService.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ServiceConnection
{
public:
    // Takes over the connection that listener has just accepted; the
    // listener's socket field no longer names it afterwards. The reply stops
    // early once abort becomes true.
    ServiceConnection(UpdateServiceService &listener, const PackageAnswers &answers,
                      std::chrono::seconds requestDeadline, const std::atomic<bool> &abort);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection &) = delete;
    ServiceConnection &operator=(const ServiceConnection &) = delete;

    // Reads the request, answers it, closes the connection and logs the line.
    void serve();
    // From another thread: ends the connection's transfer at once (its thread
    // then finishes with an error). Safe at any time before destruction.
    void interrupt();

    // The connection that a context of this kind belongs to.
    static ServiceConnection &of(struct soap *soap);

    // The generated server's operations land here. Each answers from the
    // package published when the request arrived, which the connection keeps
    // until its reply has been sent.
    int getUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *request,
                      _xUpdateServiceNS2__UpdateInfoResponse &response);
    int downloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *request,
                       __xUpdateServiceNS1__DownloadUpdateResponse &response);

private:
    struct Attachment;
    static size_t receiveBeforeDeadline(struct soap *soap, char *buffer, size_t length);
    static int closeSocket(struct soap *soap, SOAP_SOCKET socket);
    static void *openAttachment(struct soap *soap, void *handle, const char *id, const char *type,
                                const char *options);
    static size_t readAttachment(struct soap *soap, void *handle, char *buffer, size_t length);
    static void closeAttachment(struct soap *soap, void *handle);
    // Ends the reply because of file: logged with its name, the connection
    // shut down so that the client does not wait for the missing bytes.
    void abortReply(const PackageFile &file, const std::string &why);

    std::unique_ptr<UpdateServiceService> context;
    const SOAP_SOCKET socket;
    const PackageAnswers &answers;
    const std::atomic<bool> &abort;
    const std::chrono::seconds requestDeadline;
    const std::chrono::steady_clock::time_point deadline;
    bool deadlinePassed = false;
    std::shared_ptr<const Package> package;
    std::string operation = "(no operation)";
    std::string failure; // why the reply was refused or cut off, for the log
    std::vector<std::unique_ptr<Attachment>> attachments;
    size_t (*defaultReceive)(struct soap *, char *, size_t) = nullptr;
    int (*defaultClose)(struct soap *, SOAP_SOCKET) = nullptr;
    // Guards the socket between its close on the serving thread and interrupt().
    std::mutex socketLock;
    bool socketOpen = true;
    std::atomic<bool> interrupted{false};
};
