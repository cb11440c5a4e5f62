/*
 * Reads the install folder from the machine-wide registry key; the executable path is appended to
 * it without adding a separator.
 */
#include "installedcopy.h"

#include <QSettings>

QString installedCopyFolder()
{
    const QSettings settings(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\ORVEXA\\TARVEL"),
                             QSettings::NativeFormat);
    return settings.value(QStringLiteral("path")).toString();
}

QString installedExecutable(const QString &folder)
{
    return folder + QLatin1String("bin\\TARVEL.exe");
}
