// DimeSink: where the update-service client streams the attachments of a DIME
// reply. The runtime hands each attachment over in blocks while it reads the
// reply; nothing of it stays in memory. The worker implements the interface
// (it owns the files); the client's hooks that call it live in dimesink.cpp
// and are installed only while a download call runs (ScopedDimeSink): the
// client reads DIME only while a sink is installed (replyguard.h), and no
// other reply is to be DIME.
//
// Every block, empty ones included, goes past the client's bound on DIME
// records and their headers (ReplyGuard::checkDimeBlock) before the sink
// sees it.
#pragma once

#include <cstddef>

struct soap;

class DimeSink
{
public:
    virtual ~DimeSink() = default;

    // An attachment named `id` (may be null) begins. Returns its handle, or
    // null with `error` set to the runtime's error code that ends the call.
    virtual void *openAttachment(const char *id, int &error) = 0;
    // One block of the attachment. Returns the runtime's error code that ends
    // the reception, 0 to go on.
    virtual int writeAttachment(void *handle, const char *bytes, std::size_t length) = 0;
    // The attachment has ended; releases what openAttachment returned (also
    // called with null).
    virtual void closeAttachment(void *handle) = 0;
};

// Makes `sink` the context's DIME sink (its user pointer and its three DIME
// write hooks) for the lifetime of this object, then puts back what was there.
class ScopedDimeSink
{
public:
    ScopedDimeSink(struct soap *soap, DimeSink &sink);
    ~ScopedDimeSink();
    ScopedDimeSink(const ScopedDimeSink &) = delete;
    ScopedDimeSink &operator=(const ScopedDimeSink &) = delete;

private:
    struct soap *soap;
    void *user;
    void *(*open)(struct soap *, const char *, const char *, const char *);
    int (*write)(struct soap *, void *, const char *, std::size_t);
    void (*close)(struct soap *, void *);
};
