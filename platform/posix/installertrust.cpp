#include "installertrust.h"

#include "localpath.h"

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

// CN and O of a one-line subject; false when either is missing or appears
// more than once, which is also what a "/" inside a value can look like.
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
    return commonNames == 1 && organizations == 1;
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
}

bool InstallerTrust::verify(const wchar_t *file, const InstallerPublisher &publisher)
{
    release();
    if (file == nullptr || *file == L'\0' || publisher.commonName.empty())
        return false;
    const std::string path = localPath(file);
    // Kept open until the launch; POSIX has no share modes to lock it with.
    descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info {
    };
    if (osslsigncode[0] == '\0' || publisher.trustAnchors.empty() ||
        stat(publisher.trustAnchors.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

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
    if (verifier.exitStatus() != QProcess::NormalExit || verifier.exitCode() != 0)
        return false;
    QString commonName;
    QString organization;
    return nameParts(signerSubject(QString::fromUtf8(verifier.readAll())), commonName,
                     organization) &&
           commonName.toStdWString() == publisher.commonName &&
           organization.toStdWString() == publisher.organization;
}
