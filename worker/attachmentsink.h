// AttachmentSink: streams the attachments of one download reply into files of
// the working folder named by their DIME ids. No attachment is ever kept in
// memory: one that cannot be written (an id that is not a usable name, no
// working folder) is read and dropped, so that its entry fails its check. A
// file that the system refuses to create or to write (disk full, a size limit)
// ends the call, and the log names the file and the system's reason.
// Each block advances the byte count and is reported through `progress`; a
// stop (the worker's StopFlag, read before every attachment and block) ends
// the reception. Each hook holds the flag for its whole run, so a stop waits
// for the block in progress and no byte is written or counted after it. Attachments are cut off at
// the limits that the reply's file entries declare (attachmentlimits.h); a package whose declared
// sizes exceed the free space of the temporary directory fails before its first byte is written.
// One sink serves one download call (updateservicecalls.h), on the worker's thread.
#pragma once

#include "attachmentlimits.h"
#include "dimesink.h"
#include "stopflag.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QFile;
struct __xUpdateServiceNS1__DownloadUpdateResponse;

class AttachmentSink : public DimeSink
{
public:
    // Bytes written so far in this call.
    using ProgressCallback = std::function<void(qint64 bytesWritten)>;
    // A line for the setup log.
    using LogCallback = std::function<void(const QString &line)>;

    // `answer` is the answer that the download call fills: its file entries
    // give the limits once the runtime has read the envelope. Null: no
    // limits (the sink used outside a download call, in its own tests).
    AttachmentSink(const __xUpdateServiceNS1__DownloadUpdateResponse *answer,
                   const StopFlag &stopFlag, ProgressCallback progress, LogCallback log);

    qint64 bytesWritten() const { return written; }

    void *openAttachment(const char *id, int &error) override;
    int writeAttachment(void *handle, const char *bytes, std::size_t length) override;
    void closeAttachment(void *handle) override;

private:
    // "write error: <path>: <the system's reason>", for a file of the package.
    void logWriteError(const QFile &file) const;

    const __xUpdateServiceNS1__DownloadUpdateResponse *answer;
    const StopFlag &stopFlag;
    ProgressCallback progress;
    LogCallback log;
    AttachmentLimits limits;
    qint64 written = 0;
};
