// The attachment sink: three hooks that the SOAP runtime calls while it reads
// a DIME reply, streaming each attachment into a file of the working folder
// named by its DIME id, instead of collecting it in memory. The context's user
// pointer is the DownloadThread; each block advances its byte count and
// progress, and a stop request refuses further attachments and blocks.
#pragma once

#include <cstddef>

struct soap;

// Opens the file for an attachment, or returns null (the runtime then keeps
// that attachment in memory) after a stop request, for an id that is not a
// usable name, or when the file cannot be created. Never reports an error.
void *attachmentOpen(struct soap *soap, const char *id, const char *type, const char *options);

// Writes one block; -1 after a stop request, which ends the reception.
int attachmentWrite(struct soap *soap, void *handle, const char *buf, size_t len);

// Closes and releases what attachmentOpen returned.
void attachmentClose(struct soap *soap, void *handle);
