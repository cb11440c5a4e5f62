/*
 * Loads the package manifest and each file it lists, recording per file its size, MD5, a new
 * attachment id and its identity. load resolves the folder, parses package.json and checks the
 * name and the four-part version. It then calls addFile for each entry in order. The first failure
 * stops loading and leaves its message in error through fail; the files added before it stay in
 * the object. changes later stats each file by path and compares it with the identity taken while
 * it was hashed.
 */
#include "package.h"

#include "version.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <limits>

namespace
{
// The protocol describes sizes as 32-bit unsigned numbers; an attachment's size
// is a signed int in the SOAP runtime, which bounds a single file further.
constexpr qint64 maxSize = std::numeric_limits<std::uint32_t>::max();
// The maximum of int is just under 2 GiB. Both limits are checked before hashing, so an oversized
// file is refused without being read.
constexpr qint64 maxFileSize = std::numeric_limits<int>::max();
} // namespace

bool Package::fail(const QString &message)
{
    error = message;
    return false;
}

bool Package::load(const QString &folder)
{
    // canonicalFilePath is empty for a missing path, which is then refused under the name as
    // given.
    const QString dir = QFileInfo(folder).canonicalFilePath();
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return fail(QStringLiteral("cannot read the package folder %1").arg(folder));
    QFile manifest(QDir(dir).filePath(QStringLiteral("package.json")));
    if (!manifest.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("cannot read %1: %2").arg(manifest.fileName(), manifest.errorString()));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(manifest.readAll(), &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("%1 is not a JSON object: %2")
                        .arg(manifest.fileName(), parseError.errorString()));
    const QJsonObject root = doc.object();

    const QString name = root.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return fail(QStringLiteral("package.json has no \"name\""));
    appName = name.toStdString();

    const QStringList numbers =
        root.value(QStringLiteral("version")).toString().split(QLatin1Char('.'));
    if (numbers.size() != 4)
        return fail(
            QStringLiteral("package.json's \"version\" must have four numbers, like 3.1.0.7"));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // toUInt refuses negatives, non-digits, empty parts and values past 32 bits, so
        // "3.1.-1.7", "3.1.0.x" and "3..0.7" all fail.
        appVersion[i] = numbers[i].toUInt(&ok);
        if (!ok)
            return fail(
                QStringLiteral("package.json's \"version\" must have four numbers, like 3.1.0.7"));
    }

    const QJsonArray list = root.value(QStringLiteral("files")).toArray();
    if (list.isEmpty())
        return fail(QStringLiteral("package.json lists no \"files\""));
    // A non-string entry converts to an empty path, which addFile refuses.
    for (const QJsonValue &entry : list) {
        if (!addFile(dir, entry.toString()))
            return false;
    }
    return true;
}

bool Package::addFile(const QString &dir, const QString &publicPath)
{
    // Only plain relative paths inside the package folder are served.
    const QString cleaned = QDir::cleanPath(publicPath);
    // cleanPath must leave the name as it is, so "a/../b", "./a" and "a//b" are refused, along
    // with absolute paths, paths leading out through "..", and backslashes.
    if (publicPath.isEmpty() || QDir::isAbsolutePath(publicPath) || cleaned != publicPath ||
        cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")) ||
        publicPath.contains(QLatin1Char('\\')))
        return fail(
            QStringLiteral("package.json lists an unusable file name: \"%1\"").arg(publicPath));

    PackageFile file;
    file.publicPath = publicPath.toStdString();
    file.absolutePath = QDir(dir).absoluteFilePath(publicPath);
    QFile data(file.absolutePath);
    if (!QFileInfo(file.absolutePath).isFile() || !data.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the package file %1").arg(file.absolutePath));
    if (data.size() > maxFileSize)
        return fail(QStringLiteral("the package file %1 is 2 GiB or larger, which one attachment "
                                   "cannot carry")
                        .arg(file.absolutePath));
    // The running total must stay within 32 bits: with 3 GiB already listed, a 1.5 GiB file is
    // refused.
    if (total + data.size() > maxSize)
        return fail(
            QStringLiteral("the package is larger than 4 GiB, which the protocol cannot describe"));
    std::string reason;
    // The identity is taken from the open descriptor before hashing and again after, so the digest
    // belongs to one unchanged file even if another file is renamed over the path meanwhile.
    if (!FileIdentity::ofDescriptor(data.handle(), file.identity, reason))
        return fail(QStringLiteral("cannot read the package file %1: %2")
                        .arg(file.absolutePath, QString::fromStdString(reason)));
    QCryptographicHash md5(QCryptographicHash::Md5);
    if (!md5.addData(&data))
        return fail(QStringLiteral("cannot read the package file %1").arg(file.absolutePath));
    // A file written while it was hashed has no single digest.
    FileIdentity after;
    // Besides the identity, the size that QFile reports must match the size stat saw before
    // hashing.
    if (!FileIdentity::ofDescriptor(data.handle(), after, reason) ||
        !file.identity.differences(after).empty() || file.identity.size != data.size())
        return fail(QStringLiteral("the package file %1 changed while it was read; load again "
                                   "once it is complete")
                        .arg(file.absolutePath));
    // The cast cannot lose bits, since maxFileSize was checked above.
    file.size = static_cast<std::uint32_t>(data.size());
    file.md5 = md5.result().toHex().toStdString();
    // Each load creates new ids, so a reloaded package does not reuse the attachment ids of the
    // one it replaces.
    file.attachmentId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    total += file.size;
    packageFiles.append(file);
    return true;
}

bool Package::hasInstaller() const
{
    for (const PackageFile &file : packageFiles) {
        if (QString::fromStdString(file.publicPath)
                .endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::string Package::changes() const
{
    for (const PackageFile &file : packageFiles) {
        // encodeName gives stat the path in the local file-system encoding.
        const std::string path = QFile::encodeName(file.absolutePath).toStdString();
        const std::string name = file.publicPath + " (" + path + "): ";
        FileIdentity now;
        std::string reason;
        // When stat fails, a path that no longer exists reports "deleted"; any other failure
        // reports the system's reason.
        if (!FileIdentity::ofPath(path, now, reason))
            return name + (QFileInfo::exists(file.absolutePath) ? "cannot be read: " + reason
                                                                : std::string("deleted"));
        const std::string what = file.identity.differences(now);
        if (!what.empty())
            return name + "changed since it was announced (" + what + ")";
    }
    return {};
}

QString Package::versionText() const
{
    return ::versionText(appVersion[0], appVersion[1], appVersion[2], appVersion[3]);
}
