// The attachment sink: three hooks that the SOAP runtime calls while it reads
// a DIME reply, streaming each attachment into a file of the working folder
// named by its DIME id. No attachment is ever kept in memory: one that cannot
// be written (an id that is not a usable name, no working folder) is read and
// dropped, so that its entry fails its check. A file that the system refuses
// to create or to write (disk full, a size limit) ends the call, and the setup
// log names the file and the system's reason.
// The context's user pointer is the DownloadThread; each block advances its
// byte count and progress, and a stop request ends the reception. Attachments
// are cut off at the limits that the reply's file entries declare
// (attachmentlimits.h); a package whose declared sizes exceed the free space
// of the temporary directory fails before its first byte is written; every
// block, empty ones included, goes past the client's bound on DIME records
// and their headers (checkDimeBlock, updateserviceconfig.h).
#pragma once

#include <cstddef>

struct soap;

// Returns a handle for the attachment: over its file, or one that drops the
// bytes. After a stop request, or when the file cannot be created, it sets an
// error on the context and returns null, which ends the call.
void *attachmentOpen(struct soap *soap, const char *id, const char *type, const char *options);

// Writes one block; non-zero after a stop request or beyond the limits,
// which ends the reception and fails the call.
int attachmentWrite(struct soap *soap, void *handle, const char *buf, size_t len);

// Closes and releases what attachmentOpen returned.
void attachmentClose(struct soap *soap, void *handle);
