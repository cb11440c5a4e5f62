#include "attachmentsink.h"

#include "downloadpackage.h"
#include "usablename.h"
#include "workingfolder.h"

#include "soapStub.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

namespace
{
// One attachment in reception. Without a file its bytes are dropped.
struct Attachment {
    QFile *file = nullptr;
    qint64 received = 0;
    qint64 limit = -1; // -1: only the reply's total holds
};

// The bytes free for this user where the working folder is; -1 when unknown.
qint64 freeBytes()
{
    const QStorageInfo storage(workingFolder.absolutePath());
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}
} // namespace

AttachmentSink::AttachmentSink(const __xUpdateServiceNS1__DownloadUpdateResponse *answer,
                               const StopFlag &stopFlag, ProgressCallback progress, LogCallback log)
    : answer(answer)
    , stopFlag(stopFlag)
    , progress(std::move(progress))
    , log(std::move(log))
{
}

void AttachmentSink::logWriteError(const QFile &file) const
{
    log(QStringLiteral("write error: %1: %2")
            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

void *AttachmentSink::openAttachment(const char *id, int &error)
{
    const StopFlag::Hold hold(stopFlag);
    if (hold.isStopped()) {
        error = SOAP_EOF;
        return nullptr;
    }
    // The runtime has read the envelope by now: its file entries say how much
    // the attachments may bring.
    if (answer && !limits.isLimited()) {
        limits = AttachmentLimits(packageFiles(*answer));
        // Before the first byte is written: a package that cannot fit fails at
        // once instead of filling the disk. Unknown free space fits nothing.
        const qint64 needed = limits.total();
        const qint64 free = hasWorkingFolder() ? freeBytes() : needed;
        if (needed > free) {
            log(QStringLiteral("disk: the package needs %1 bytes, the temporary "
                               "directory has %2 bytes free")
                    .arg(needed)
                    .arg(free < 0 ? QStringLiteral("an unknown number of")
                                  : QString::number(free)));
            error = SOAP_LENGTH;
            return nullptr;
        }
    }
    const QString name = QString::fromUtf8(id ? id : "");
    auto *attachment = new Attachment;
    attachment->limit = limits.forAttachment(name);
    if (isUsableName(name) && hasWorkingFolder()) {
        auto *file = new QFile(workingFolder.absoluteFilePath(name));
        // Unbuffered: a write that fails says so at once, with its reason.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            // The folder is fresh and the name usable: the disk or the system
            // refuses, and another download would meet the same refusal.
            logWriteError(*file);
            delete file;
            delete attachment;
            error = SOAP_EOF;
            return nullptr;
        }
        attachment->file = file;
    }
    return attachment;
}

int AttachmentSink::writeAttachment(void *handle, const char *bytes, std::size_t length)
{
    const StopFlag::Hold hold(stopFlag);
    if (hold.isStopped())
        return SOAP_EOF;
    auto *attachment = static_cast<Attachment *>(handle);
    const qint64 total = limits.total();
    attachment->received += qint64(length);
    if ((attachment->limit >= 0 && attachment->received > attachment->limit) ||
        (total >= 0 && written + qint64(length) > total))
        return SOAP_LENGTH;
    // A short write is no failure yet; the write of the rest says why, if any.
    for (qint64 done = 0; attachment->file && done < qint64(length);) {
        const qint64 n = attachment->file->write(bytes + done, qint64(length) - done);
        if (n <= 0) {
            logWriteError(*attachment->file);
            return SOAP_EOF;
        }
        done += n;
    }
    written += qint64(length);
    progress(written);
    return SOAP_OK;
}

void AttachmentSink::closeAttachment(void *handle)
{
    if (!handle)
        return;
    auto *attachment = static_cast<Attachment *>(handle);
    if (attachment->file) {
        attachment->file->close();
        delete attachment->file;
    }
    delete attachment;
}
