// What one reply of the update service may make the client hold, judged while
// it arrives, before the runtime keeps anything of it.
//
// Shape: a reply is a plain SOAP message or a DIME message, never a MIME
// multipart one (the runtime would keep every part in memory). A caller that
// has installed a DIME sink (fdimewriteopen) gets DIME for every successful
// reply; a caller without one gets no DIME at all (the runtime would keep the
// attachments in memory). A refused reply is read no further.
//
// DIME records: the runtime allocates each record's options, id and type and
// keeps them until the call ends, and a record without data never reaches a
// byte limit. The sink therefore reports every block; the guard counts the
// records and the wire bytes between the data (record headers with their
// fields and padding, plus a fixed charge per allocated field) and refuses a
// reply beyond UpdateServiceLimits::maxDimeRecords or maxDimeHeaderBytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct soap;

class ReplyGuard
{
public:
    // A new call begins.
    void reset();

    // Right after the HTTP header of a reply: its content type against what
    // the caller reads. Returns the runtime's error code, 0 when accepted.
    int checkHeader(struct soap *soap);
    // Before every read from the connection: the shape as the runtime has
    // recognised it (also from the first bytes of a reply without a header).
    // False once the reply is refused: nothing more may be read.
    bool mayReceive(struct soap *soap);
    // For every block of DIME data the sink is handed, including the empty
    // ones of records without data. Returns the runtime's error code, 0 when
    // the reply is still within the bounds.
    int checkDimeBlock(struct soap *soap, std::size_t length);
    // The SOAP part went beyond its cap.
    void refuseLongSoapPart();

    // Why the current reply was refused, or null.
    const char *refusal() const { return reason; }

private:
    int refuse(const char *why, int error);

    const char *reason = nullptr;
    bool dimeStarted = false;
    std::uint64_t dimeStart = 0;    // reply bytes before the first block of data
    std::uint64_t dimeData = 0;     // data bytes handed to the sink since then
    std::uint64_t records = 0;      // records seen by the sink
    std::uint64_t fieldCharges = 0; // fixed charges for the allocated fields
    std::uint64_t recordLeft = 0;   // data bytes of the current record still to come
};
