#include "installedcopy.h"

#include <QSettings>

QString installedCopyFolder()
{
    // System scope only: an installation is a machine-wide fact, and a user's
    // own configuration must not be able to point the check elsewhere.
    const QSettings settings(QSettings::NativeFormat, QSettings::SystemScope,
                             QStringLiteral("ORVEXA"), QStringLiteral("TARVEL"));
    return settings.value(QStringLiteral("path")).toString();
}

QString installedExecutable(const QString &folder)
{
    return folder + QLatin1String("bin/TARVEL.exe");
}
