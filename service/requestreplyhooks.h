// The client's request and reply rules: hooks over the transport's that every
// update-service client carries (updateserviceconfig.h lists what they
// enforce). Per call they refuse an endpoint that is neither http nor https
// before anything is sent, drop the header lines the service does not expect
// (Accept-Encoding, cookies) and the line break after the envelope, refuse
// compressed replies, cap the SOAP part of a reply and judge its shape and its
// DIME records (replyguard.h).
#pragma once

#include <cstddef>

struct soap;

// Wraps the context's hooks as they are now. Called once per context by
// configureUpdateService(). Returns the runtime's error code, 0 on success.
int installRequestReplyHooks(struct soap *soap);

// For the DIME sink of a configured client: call it for every block it is
// handed, before using the block. Returns the runtime's error code that ends
// the reply (too many records or header bytes), 0 to go on.
int checkDimeBlock(struct soap *soap, std::size_t length);

// Why the client refused the last reply by its shape or size (for the setup
// log), or null when it did not.
const char *replyRefusal(struct soap *soap);
