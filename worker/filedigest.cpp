/*
 * Computes the two facts that verification compares with the announced file. The MD5 is read in
 * fixed blocks through one stack buffer and checks for a stop request before each block; the size
 * comes from the file system.
 */
#include "filedigest.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

QString fileMd5(const QString &path, const std::function<bool()> &stopped)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash md5(QCryptographicHash::Md5);
    QDataStream stream(&file);
    char buffer[16384];
    for (;;) {
        // A gigabyte takes seconds: a stop must not wait for it.
        if (stopped && stopped())
            return QString();
        const int n = stream.readRawData(buffer, sizeof buffer);
        if (n < 0)
            return QStringLiteral("unreadable");
        // Zero bytes read means end of file, so an empty file yields the digest of no data rather
        // than "unreadable".
        if (n == 0)
            break;
        md5.addData(QByteArray::fromRawData(buffer, n)); // no copy
    }
    return QString::fromLatin1(md5.result().toHex());
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}
