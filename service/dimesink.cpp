/*
 * Routes the runtime's DIME write callbacks to the DimeSink kept in the context's user pointer,
 * bounding each block before the sink sees it. ScopedDimeSink saves the previous hooks and
 * pointer, installs these, and restores them on destruction.
 */
#include "dimesink.h"

#include "requestreplyhooks.h"

#include <stdsoap2.h>

namespace
{
DimeSink &sinkOf(struct soap *soap)
{
    // This is valid only while a ScopedDimeSink is alive, since it is what puts the sink there.
    return *static_cast<DimeSink *>(soap->user);
}

void *openHook(struct soap *soap, const char *id, const char *, const char *)
{
    int error = SOAP_OK;
    void *handle = sinkOf(soap).openAttachment(id, error);
    // A null handle carries the sink's error in soap->error, which ends the call.
    if (!handle)
        soap->error = error;
    return handle;
}

int writeHook(struct soap *soap, void *handle, const char *bytes, std::size_t length)
{
    // Empty records too: the client bounds the records and their headers.
    const int bounded = checkDimeBlock(soap, length);
    if (bounded != SOAP_OK)
        return bounded;
    return sinkOf(soap).writeAttachment(handle, bytes, length);
}

void closeHook(struct soap *soap, void *handle)
{
    sinkOf(soap).closeAttachment(handle);
}
} // namespace

ScopedDimeSink::ScopedDimeSink(struct soap *soap, DimeSink &sink)
    : soap(soap)
    , user(soap->user)
    , open(soap->fdimewriteopen)
    , write(soap->fdimewrite)
    , close(soap->fdimewriteclose)
{
    soap->user = &sink;
    soap->fdimewriteopen = openHook;
    soap->fdimewrite = writeHook;
    soap->fdimewriteclose = closeHook;
}

ScopedDimeSink::~ScopedDimeSink()
{
    soap->user = user;
    soap->fdimewriteopen = open;
    soap->fdimewrite = write;
    soap->fdimewriteclose = close;
}
