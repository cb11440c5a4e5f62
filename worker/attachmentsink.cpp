#include "attachmentsink.h"

#include "downloadthread.h"
#include "usablename.h"
#include "workingfolder.h"

#include <stdsoap2.h>

#include <QDataStream>
#include <QFile>
#include <QReadLocker>

void *attachmentOpen(struct soap *soap, const char *id, const char *, const char *)
{
    auto *worker = static_cast<DownloadThread *>(soap->user);
    // Held for the whole call, so stop() waits for it and nothing starts after.
    QReadLocker locker(&worker->stopLock);
    if (worker->stopRequested)
        return nullptr;
    const QString name = QString::fromUtf8(id ? id : "");
    if (!isUsableName(name) || !hasWorkingFolder())
        return nullptr;
    auto *file = new QFile(workingFolder.absoluteFilePath(name));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete file;
        return nullptr;
    }
    return new QDataStream(file);
}

int attachmentWrite(struct soap *soap, void *handle, const char *buf, size_t len)
{
    auto *worker = static_cast<DownloadThread *>(soap->user);
    QReadLocker locker(&worker->stopLock);
    if (worker->stopRequested)
        return -1;
    // Blocks are at most the runtime's buffer size, far below INT_MAX.
    static_cast<QDataStream *>(handle)->writeRawData(buf, int(len));
    worker->bytesWritten += qint64(len);
    emit worker->progressSetValue(worker->progress.value(worker->bytesWritten));
    return SOAP_OK;
}

void attachmentClose(struct soap *, void *handle)
{
    if (!handle)
        return;
    auto *stream = static_cast<QDataStream *>(handle);
    if (QIODevice *file = stream->device()) {
        file->close();
        stream->setDevice(nullptr);
        delete file;
    }
    delete stream;
}
