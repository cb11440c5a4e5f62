// A line for the setup log about the service call that has just ended on a
// client context, read off the context itself: the runtime's result code, the
// HTTP status of the reply, on failure the SOAP fault's code, subcode, text
// and detail (for a local failure such as a refused connection, the runtime's
// own description of it) and, when the client refused the reply by its shape
// or size, why; the bytes of the reply's body read and the call's
// duration. Never the request: it carries the credential.
#pragma once

#include <QString>

struct soap;

QString serviceCallSummary(struct soap *soap, const char *operation, qint64 milliseconds);
