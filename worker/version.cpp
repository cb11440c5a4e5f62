/*
 * Joins the four numbers with dots in plain decimal, as in 1.2.0.34.
 */
#include "version.h"

QString versionText(qint64 major, qint64 minor, qint64 maintenance, qint64 build)
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(maintenance).arg(build);
}
