#include "attachmentsink.h"

#include "downloadpackage.h"
#include "downloadthread.h"
#include "usablename.h"
#include "workingfolder.h"

#include "soapStub.h"
#include "updateserviceconfig.h"

#include <QDir>
#include <QFile>
#include <QReadLocker>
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

void *attachmentOpen(struct soap *soap, const char *id, const char *, const char *)
{
    auto *worker = static_cast<DownloadThread *>(soap->user);
    // Held for the whole call, so stop() waits for it and nothing starts after.
    QReadLocker locker(&worker->stopLock);
    if (worker->stopRequested) {
        soap->error = SOAP_EOF;
        return nullptr;
    }
    // The runtime has read the envelope by now: its file entries say how much
    // the attachments may bring.
    if (worker->answerInProgress && !worker->attachmentLimits.isLimited()) {
        worker->attachmentLimits = AttachmentLimits(packageFiles(*worker->answerInProgress));
        // Before the first byte is written: a package that cannot fit fails at
        // once instead of filling the disk. Unknown free space fits nothing.
        const qint64 needed = worker->attachmentLimits.total();
        const qint64 free = hasWorkingFolder() ? freeBytes() : needed;
        if (needed > free) {
            worker->record(QStringLiteral("disk: the package needs %1 bytes, the temporary "
                                          "directory has %2 bytes free")
                               .arg(needed)
                               .arg(free < 0 ? QStringLiteral("an unknown number of")
                                             : QString::number(free)));
            soap->error = SOAP_LENGTH;
            return nullptr;
        }
    }
    const QString name = QString::fromUtf8(id ? id : "");
    auto *attachment = new Attachment;
    attachment->limit = worker->attachmentLimits.forAttachment(name);
    if (isUsableName(name) && hasWorkingFolder()) {
        auto *file = new QFile(workingFolder.absoluteFilePath(name));
        // Unbuffered: a write that fails says so at once, with its reason.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            // The folder is fresh and the name usable: the disk or the system
            // refuses, and another download would meet the same refusal.
            worker->recordWriteError(*file);
            delete file;
            delete attachment;
            soap->error = SOAP_EOF;
            return nullptr;
        }
        attachment->file = file;
    }
    return attachment;
}

int attachmentWrite(struct soap *soap, void *handle, const char *buf, size_t len)
{
    auto *worker = static_cast<DownloadThread *>(soap->user);
    QReadLocker locker(&worker->stopLock);
    if (worker->stopRequested)
        return SOAP_EOF;
    // Empty records too: the client bounds the records and their headers.
    const int bounded = checkDimeBlock(soap, len);
    if (bounded != SOAP_OK)
        return bounded;
    auto *attachment = static_cast<Attachment *>(handle);
    const qint64 total = worker->attachmentLimits.total();
    attachment->received += qint64(len);
    if ((attachment->limit >= 0 && attachment->received > attachment->limit) ||
        (total >= 0 && worker->bytesWritten + qint64(len) > total))
        return SOAP_LENGTH;
    // A short write is no failure yet; the write of the rest says why, if any.
    for (qint64 done = 0; attachment->file && done < qint64(len);) {
        const qint64 written = attachment->file->write(buf + done, qint64(len) - done);
        if (written <= 0) {
            worker->recordWriteError(*attachment->file);
            return SOAP_EOF;
        }
        done += written;
    }
    worker->bytesWritten += qint64(len);
    emit worker->progressSetValue(worker->progress.value(worker->bytesWritten));
    return SOAP_OK;
}

void attachmentClose(struct soap *, void *handle)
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
