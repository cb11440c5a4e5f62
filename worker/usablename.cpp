#include "usablename.h"

#include <QRegularExpression>

namespace
{
// Windows opens a device for these whatever the folder and the extension:
// "nul.txt" and "docs\CON" are devices. Blanks before the first dot do not
// count ("con .txt" is CON). The superscript digits are devices as well.
bool isDeviceName(const QString &part)
{
    static const QRegularExpression device(
        QStringLiteral(
            "^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)[1-9\\x{B9}\\x{B2}\\x{B3}]) *$"),
        QRegularExpression::CaseInsensitiveOption);
    const int dot = part.indexOf(QLatin1Char('.'));
    return device.match(dot < 0 ? part : part.left(dot)).hasMatch();
}
} // namespace

bool isUsableName(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // "C:x" is relative to the drive's current folder, never to ours; any
    // other colon names an alternate data stream ("setup.exe:hidden").
    if (name.contains(QLatin1Char(':')))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = name.split(separators);
    for (const QString &part : parts) {
        if (part == QLatin1String("..") || isDeviceName(part))
            return false;
    }
    return true;
}
