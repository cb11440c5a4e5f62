#include "replyguard.h"

#include "updateserviceconfig.h"

#include <stdsoap2.h>

namespace
{
// What the runtime spends on one allocated field besides its bytes: its own
// bookkeeping, alignment and the allocator's header.
constexpr std::uint64_t fieldCharge = 64;
} // namespace

void ReplyGuard::reset()
{
    *this = ReplyGuard();
}

int ReplyGuard::refuse(const char *why, int error)
{
    if (!reason)
        reason = why;
    return error;
}

int ReplyGuard::checkHeader(struct soap *soap)
{
    const bool mime = (soap->imode & SOAP_ENC_MIME) != 0;
    const bool dime = (soap->imode & SOAP_ENC_DIME) != 0;
    const bool sink = soap->fdimewriteopen != nullptr;
    const bool success = soap->status >= 200 && soap->status <= 299;
    if (mime)
        return refuse("a multipart (MIME) reply, not a DIME message", SOAP_MIME_ERROR);
    if (dime && !sink)
        return refuse("a DIME reply where a plain SOAP message was due", SOAP_DIME_MISMATCH);
    // Faults come as plain SOAP messages with an error status.
    if (!dime && sink && success)
        return refuse("a reply that is not a DIME message", SOAP_DIME_MISMATCH);
    return SOAP_OK;
}

bool ReplyGuard::mayReceive(struct soap *soap)
{
    if (reason)
        return false;
    if (soap->mode & SOAP_ENC_MIME) {
        refuse("a multipart (MIME) reply, not a DIME message", SOAP_MIME_ERROR);
        return false;
    }
    if ((soap->mode & SOAP_ENC_DIME) && !soap->fdimewriteopen) {
        refuse("a DIME reply where a plain SOAP message was due", SOAP_DIME_MISMATCH);
        return false;
    }
    return true;
}

int ReplyGuard::checkDimeBlock(struct soap *soap, std::size_t length)
{
    if (reason)
        return SOAP_DIME_ERROR;
    // The reply's bytes that came before this block: what the runtime has
    // received minus what is still unread in its buffer.
    const std::uint64_t before = soap->count - (soap->buflen - soap->bufidx);
    if (!dimeStarted) {
        dimeStarted = true;
        dimeStart = before;
    }
    if (recordLeft == 0) {
        // A record begins: the runtime has just read its header.
        ++records;
        recordLeft = soap->dime.size;
        fieldCharges += fieldCharge * ((soap->dime.options ? 1 : 0) + (soap->dime.id ? 1 : 0) +
                                       (soap->dime.type ? 1 : 0));
    }
    const std::uint64_t headerBytes = before - dimeStart - dimeData + fieldCharges;
    if (records > UpdateServiceLimits::maxDimeRecords)
        return refuse("more DIME records than a reply may have", SOAP_DIME_ERROR);
    if (headerBytes > UpdateServiceLimits::maxDimeHeaderBytes)
        return refuse("more DIME header bytes than a reply may have", SOAP_DIME_ERROR);
    dimeData += length;
    recordLeft -= length < recordLeft ? length : recordLeft;
    return SOAP_OK;
}

void ReplyGuard::refuseLongSoapPart()
{
    refuse("a SOAP part longer than its cap", SOAP_EOF);
}
