#include "filesink.h"

#include <stdsoap2.h>

#include <QFile>

namespace
{

FileSink &sinkOf(struct soap *soap)
{
    return *static_cast<FileSink *>(soap->user);
}

void *openHook(struct soap *soap, const char *id, const char *, const char *)
{
    FileSink &sink = sinkOf(soap);
    sink.opened.append(QString::fromLatin1(id ? id : ""));
    if (sink.refuseOpen || !id)
        return nullptr;
    auto *file = new QFile(sink.dir.absoluteFilePath(QString::fromLatin1(id)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        delete file;
        return nullptr;
    }
    return file;
}

int writeHook(struct soap *soap, void *handle, const char *bytes, size_t count)
{
    FileSink &sink = sinkOf(soap);
    if (sink.beforeWrite)
        sink.beforeWrite();
    sink.writes.push_back(count);
    sink.largestBlock = qMax(sink.largestBlock, count);
    if (sink.failWriteAfterBytes >= 0 && sink.bytesWritten >= sink.failWriteAfterBytes)
        return -1;
    sink.bytesWritten += qint64(count);
    auto *file = static_cast<QFile *>(handle);
    return file->write(bytes, qint64(count)) == qint64(count) ? SOAP_OK : SOAP_EOF;
}

void closeHook(struct soap *soap, void *handle)
{
    ++sinkOf(soap).closes;
    delete static_cast<QFile *>(handle);
}

} // namespace

FileSink::FileSink(const QString &dir)
    : dir(dir)
{
}

void FileSink::install(struct soap *context)
{
    context->user = this;
    context->fdimewriteopen = openHook;
    context->fdimewrite = writeHook;
    context->fdimewriteclose = closeHook;
}
