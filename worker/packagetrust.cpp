/*
 * Checks a package one file at a time, with one InstallerTrust per file. verify() resets the
 * state, checks the installer whether or not it is a PE image, then walks the folder tree and
 * passes every other file to check(), which lets non-PE files through unchecked. Each file that
 * passes keeps its InstallerTrust in held, so that isUnchanged() can later confirm it against its
 * path. When a file is refused, the reason and signer subject stay in refusedFailure and
 * refusedSubject.
 */
#include "packagetrust.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace
{
// The system's own separators, as the shell and the signature check want them.
std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}
} // namespace

bool PackageTrust::check(const QString &path, bool always, const InstallerPublisher &publisher)
{
    auto trust = std::make_unique<InstallerTrust>();
    trust->watchStop(stopped);
    // This is set before hold(), so a file that cannot be opened is refused as CannotCheck with no
    // subject.
    refusedFailure = TrustFailure::CannotCheck;
    refusedSubject.clear();
    if (!trust->hold(nativePath(path).c_str()))
        return false;
    if (!always && !trust->holdsPeImage())
        return true; // data
    if (!trust->verifyHeld(publisher)) {
        refusedFailure = trust->failure();
        refusedSubject = trust->foundSubject();
        return false;
    }
    held.push_back({path, std::move(trust)});
    return true;
}

bool PackageTrust::verify(const QString &folder, const QString &installer,
                          const InstallerPublisher &publisher, QString &refused)
{
    held.clear();
    refusedFailure = TrustFailure::None;
    refusedSubject.clear();
    // The installer and the walked entries are both turned into cleaned absolute paths, so the
    // walk recognises the installer and skips it instead of checking it a second time.
    const QString installerPath = QDir::cleanPath(QFileInfo(installer).absoluteFilePath());
    if (!check(installerPath, true, publisher)) {
        refused = installerPath;
        return false;
    }
    // Hidden and system entries too; links are listed, never followed.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = QDir::cleanPath(entries.next());
        const QFileInfo info = entries.fileInfo();
        const bool link = info.isSymbolicLink() || info.isJunction();
        if ((info.isDir() && !link) || path == installerPath)
            continue;
        if (link || !info.isFile() || !check(path, false, publisher)) {
            // check() has already set the reason for a file it refused. Links and non-files never
            // reached check() because of the short-circuit above, so their reason is set here.
            if (link || !info.isFile()) {
                refusedFailure = TrustFailure::CannotCheck;
                refusedSubject.clear();
            }
            refused = path;
            return false;
        }
    }
    return true;
}

bool PackageTrust::isUnchanged(QString &changed) const
{
    for (const Held &file : held) {
        if (!file.trust->isStillHeld(nativePath(file.path).c_str())) {
            changed = file.path;
            return false;
        }
    }
    return true;
}
