#include "installertrust.h"

#include "localpath.h"
#include "peimage.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// osslsigncode as found when the program was built; empty when it was not.
const char osslsigncode[] = TARVEL_OSSLSIGNCODE;

// The subject of the primary signature's signer, from osslsigncode's report:
// "Signer's certificate:", then "Subject: /CN=.../O=..." of "Signer #0".
QString signerSubject(const QString &report)
{
    const int block = report.indexOf(QLatin1String("Signer's certificate:"));
    if (block < 0)
        return QString();
    const QLatin1String label("Subject: ");
    const int at = report.indexOf(label, block);
    if (at < 0)
        return QString();
    const int start = at + label.size();
    const int end = report.indexOf(QLatin1Char('\n'), start);
    return report.mid(start, end < 0 ? -1 : end - start);
}

// CN and O of a one-line subject; false when the CN is missing or either
// appears more than once, which is also what a "/" inside a value can look
// like. A subject without an O gives an empty organization.
bool nameParts(const QString &subject, QString &commonName, QString &organization)
{
    int commonNames = 0;
    int organizations = 0;
    const QStringList parts = subject.split(QLatin1Char('/'));
    if (parts.isEmpty() || !parts.first().isEmpty())
        return false;
    for (int i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.startsWith(QLatin1String("CN="))) {
            commonName = part.mid(3);
            ++commonNames;
        } else if (part.startsWith(QLatin1String("O="))) {
            organization = part.mid(2);
            ++organizations;
        } else if (!part.contains(QLatin1Char('='))) {
            return false;
        }
    }
    if (organizations == 0)
        organization.clear();
    return commonNames == 1 && organizations <= 1;
}

std::int64_t nanoseconds(const timespec &time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Why osslsigncode refused a file, from its report.
TrustFailure failureIn(const QString &report)
{
    if (report.contains(QLatin1String("No signature found")))
        return TrustFailure::NoSignature;
    if (report.contains(QLatin1String("MISMATCH")))
        return TrustFailure::BrokenSignature;
    if (report.contains(QLatin1String("certificate has expired")) ||
        report.contains(QLatin1String("certificate is not yet valid")))
        return TrustFailure::Expired;
    if (report.contains(QLatin1String("Unsupported Signer's certificate purpose")))
        return TrustFailure::NoCodeSigning;
    if (report.contains(QLatin1String("Signer's certificate:")) &&
        report.contains(QLatin1String("certificate verify error")))
        return TrustFailure::UntrustedChain;
    return TrustFailure::BrokenSignature;
}
} // namespace

InstallerTrust::~InstallerTrust()
{
    release();
}

void InstallerTrust::release()
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    heldFile.clear();
    heldSnapshot = {};
}

bool InstallerTrust::hold(const wchar_t *file)
{
    release();
    if (file == nullptr || *file == L'\0')
        return false;
    // Kept open until the launch; POSIX has no share modes to lock it with.
    const int opened = open(localPath(file).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (opened < 0)
        return false;
    struct stat info {
    };
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(opened);
        return false;
    }
    descriptor = opened;
    heldFile = file;
    heldSnapshot = {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino),
                    std::uint64_t(info.st_size), nanoseconds(info.st_mtim),
                    nanoseconds(info.st_ctim)};
    return true;
}

bool InstallerTrust::holdsPeImage() const
{
    if (descriptor < 0)
        return false;
    const int fd = descriptor;
    const auto read = [fd](std::uint64_t offset, void *buffer, std::size_t size) {
        return pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
    };
    return PeImage::isPeImage(read, heldSnapshot.size);
}

bool InstallerTrust::isStillHeld(const wchar_t *file) const
{
    if (descriptor < 0 || file == nullptr || heldFile != file)
        return false;
    struct stat path {
    };
    struct stat held {
    };
    return lstat(localPath(file).c_str(), &path) == 0 && fstat(descriptor, &held) == 0 &&
           path.st_dev == held.st_dev && path.st_ino == held.st_ino &&
           std::uint64_t(held.st_dev) == heldSnapshot.device &&
           std::uint64_t(held.st_ino) == heldSnapshot.inode &&
           std::uint64_t(held.st_size) == heldSnapshot.size &&
           nanoseconds(held.st_mtim) == heldSnapshot.modified &&
           nanoseconds(held.st_ctim) == heldSnapshot.changed;
}

bool InstallerTrust::verify(const wchar_t *file, const InstallerPublisher &publisher)
{
    return hold(file) && verifyHeld(publisher);
}

bool InstallerTrust::verifyHeld(const InstallerPublisher &publisher)
{
    lastFailure = TrustFailure::CannotCheck;
    lastSubject.clear();
    if (descriptor < 0 || publisher.commonName.empty())
        return false;
    struct stat info {
    };
    if (osslsigncode[0] == '\0' || publisher.trustAnchors.empty() ||
        stat(publisher.trustAnchors.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    // osslsigncode reads the file by its path: the path must still name the
    // held file when it has, or the check was of another file.
    const std::string path = localPath(heldFile.c_str());
    QProcess verifier;
    verifier.setProcessChannelMode(QProcess::MergedChannels);
    verifier.start(QString::fromLocal8Bit(osslsigncode),
                   {QStringLiteral("verify"), QStringLiteral("-CAfile"),
                    QString::fromLocal8Bit(publisher.trustAnchors.c_str()),
                    QStringLiteral("-ignore-crl"), QStringLiteral("-in"),
                    QString::fromLocal8Bit(path.c_str())});
    if (!verifier.waitForStarted(30000))
        return false;
    verifier.closeWriteChannel();
    // Its own time-out is two minutes; a stop ends it within a slice.
    QElapsedTimer waited;
    waited.start();
    while (!verifier.waitForFinished(50)) {
        if (verifier.state() == QProcess::NotRunning)
            break;
        if ((stopped && stopped()) || waited.hasExpired(120000)) {
            verifier.kill();
            verifier.waitForFinished(10000);
            return false;
        }
    }
    // A file changed or replaced while it was read was not the one checked.
    if (verifier.exitStatus() != QProcess::NormalExit || !isStillHeld(heldFile.c_str()))
        return false;
    const QString report = QString::fromUtf8(verifier.readAll());
    QString commonName;
    QString organization;
    const QString subject = signerSubject(report);
    const bool named = nameParts(subject, commonName, organization);
    lastSubject = (named ? QStringLiteral("CN=%1, O=%2").arg(commonName, organization) : subject)
                      .toStdWString();
    if (verifier.exitCode() != 0)
        return refuse(failureIn(report));
    if (!named || commonName.toStdWString() != publisher.commonName ||
        organization.toStdWString() != publisher.organization)
        return refuse(TrustFailure::SubjectDiffers);
    lastFailure = TrustFailure::None;
    return true;
}
