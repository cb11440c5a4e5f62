#include "setuplog.h"

#include "privatefile.h"
#include "tarvelsettings.h"
#include "temporarydirectory.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSysInfo>
#include <QTime>

#include <algorithm>

namespace
{
const char namePrefix[] = "TarvelWebSetup-";
const char nameSuffix[] = ".log";

// One call, one line: text from the service or the system may hold line
// breaks or terminal controls, which would forge lines or hide them.
QString escapedControls(const QString &line)
{
    QString escaped;
    escaped.reserve(line.size());
    for (const QChar c : line) {
        const ushort code = c.unicode();
        if (code == '\n')
            escaped += QLatin1String("\\n");
        else if (code == '\r')
            escaped += QLatin1String("\\r");
        else if (code == '\t')
            escaped += QLatin1String("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                 c.category() == QChar::Separator_Paragraph)
            escaped += (code < 0x100 ? QStringLiteral("\\x%1") : QStringLiteral("\\u%1"))
                           .arg(code, code < 0x100 ? 2 : 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}
} // namespace

QString SetupLog::fileNameFor(const QDateTime &time)
{
    return QLatin1String(namePrefix) + time.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QLatin1String(nameSuffix);
}

bool SetupLog::open(const QString &programName, const QDateTime &now)
{
    {
        QMutexLocker locker(&mutex);
        if (file.isOpen())
            return true;
        // Never into the current directory when there is no temporary one.
        const QString tempPath = usableTemporaryDirectory();
        if (tempPath.isEmpty())
            return false;
        const QDir temp(tempPath);
        const QString name = fileNameFor(now);
        // The temporary directory may be shared: never open a file that is
        // already there (another run of the same second, or a planted link),
        // and let nobody else read it, not even for a moment.
        QString candidate = temp.filePath(name);
        for (int n = 2; !createPrivateFile(candidate, file); ++n) {
            if (n > 9)
                return false;
            candidate = temp.filePath(name.chopped(int(sizeof nameSuffix) - 1) + QLatin1Char('-') +
                                      QString::number(n) + QLatin1String(nameSuffix));
        }
        filePath = candidate;
    }
    removeOlderLogs();
    write(programName + QLatin1Char(' ') + QLatin1String(TarvelSettings::programVersion) +
          QStringLiteral(" (Qt ") + QLatin1String(qVersion()) + QLatin1Char(')'));
    write(QStringLiteral("endpoint: ") + QLatin1String(TarvelSettings::serviceEndpoint));
    write(QStringLiteral("application GUID: ") + QLatin1String(TarvelSettings::applicationGuid));
    write(QStringLiteral("system: ") + QSysInfo::prettyProductName() + QStringLiteral(", ") +
          QSysInfo::currentCpuArchitecture() + QStringLiteral(" (program built for ") +
          QSysInfo::buildAbi() + QLatin1Char(')'));
    write(QStringLiteral("started: ") + now.toString(Qt::ISODate));
    return true;
}

bool SetupLog::isOpen() const
{
    QMutexLocker locker(&mutex);
    return file.isOpen();
}

QString SetupLog::path() const
{
    QMutexLocker locker(&mutex);
    return file.isOpen() ? filePath : QString();
}

void SetupLog::write(const QString &line)
{
    QMutexLocker locker(&mutex);
    if (!file.isOpen())
        return;
    // Flushed line by line: the log must be complete even when the program
    // is ended from outside.
    file.write(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz ")).toUtf8() +
               escapedControls(line).toUtf8() + '\n');
    file.flush();
}

QString SetupLog::detailsLine() const
{
    const QString file = path();
    if (file.isEmpty())
        return QString();
    //: The last line after a failed setup; %1 is the full path of the setup log.
    return tr("Details are in %1.").arg(QDir::toNativeSeparators(file));
}

void SetupLog::removeOlderLogs()
{
    const QString tempPath = usableTemporaryDirectory();
    if (tempPath.isEmpty())
        return;
    QDir temp(tempPath);
    // Names sort by their time; the newest come last.
    QStringList logs = temp.entryList(
        {QLatin1String(namePrefix) + QLatin1String("[0-9]*") + QLatin1String(nameSuffix)},
        QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    const QString own = QFileInfo(path()).fileName();
    logs.removeAll(own);
    // Only the user's own logs count and go: in a shared folder, files or
    // links that others put there must neither push them out nor be touched.
    // Removing a name never follows a link.
    logs.erase(std::remove_if(
                   logs.begin(), logs.end(),
                   [&temp](const QString &log) { return !isOwnRegularFile(temp.filePath(log)); }),
               logs.end());
    while (logs.size() > kept - 1)
        QFile::remove(temp.filePath(logs.takeFirst()));
}
