/*
 * Runs the checks made before the worker starts. First comes a refusal on a WOW64 system, then a
 * search for an installed copy whose version words fill installedVersion. runPreflightChecks()
 * chains the two and sends each non-empty line to report. A refusal ends the sequence with false,
 * while a found copy is only reported.
 */
#include "preflightcheck.h"

#include "fileversioninfo.h"
#include "installedcopy.h"
#include "setuplog.h"
#include "wow64.h"

#include <QCoreApplication>

QString incompatibleSystemLine()
{
    // An empty text is what lets runPreflightChecks go on.
    if (!isWow64())
        return QString();
    return QCoreApplication::translate("TarvelWebSetup",
                                       "Tarvel is not compatible with 64-bit Windows.");
}

QString detectInstalledCopy(InstalledVersion &installedVersion, QString &installedProductName)
{
    const QString folder = installedCopyFolder();
    if (!folder.isEmpty()) {
        const FileVersionInfo info(installedExecutable(folder).toStdWString());
        installedProductName = QString::fromStdWString(info.stringValue(L"ProductName"));
        if (const FixedFileInfo *fixed = info.fixedInfo()) {
            installedVersion.major = static_cast<qint32>(fixed->dwFileVersionMS >> 16);
            installedVersion.minor = static_cast<qint32>(fixed->dwFileVersionMS & 0xffff);
            installedVersion.maintenance = static_cast<qint32>(fixed->dwFileVersionLS >> 16);
            installedVersion.build = static_cast<qint32>(fixed->dwFileVersionLS & 0xffff);
        }
    }
    return installedCopyLine(installedProductName, installedVersion);
}

QString installedCopyLine(const QString &productName, const InstalledVersion &version)
{
    if (version.isNull())
        return QString();
    // One multi-argument arg(): a product name holding "%2" stays as it is.
    //: %1 is the installed product's name (it may be empty); %2 to %5 are the
    //: four numbers of its version: major, minor, maintenance and build.
    return QCoreApplication::translate(
               "TarvelWebSetup",
               "A version of %1 %2.%3.%4.%5 is already installed on this computer.")
        .arg(productName, QString::number(version.major), QString::number(version.minor),
             QString::number(version.maintenance), QString::number(version.build));
}

bool runPreflightChecks(const std::function<void(const QString &)> &report, SetupLog *log,
                        InstalledVersion &installedVersion, QString &installedProductName)
{
    const QString refusal = incompatibleSystemLine();
    if (!refusal.isEmpty()) {
        report(refusal);
        if (log)
            log->write(QStringLiteral("refused: a 32-bit program on 64-bit Windows"));
        return false;
    }
    const QString found = detectInstalledCopy(installedVersion, installedProductName);
    if (!found.isEmpty())
        report(found);
    return true;
}
