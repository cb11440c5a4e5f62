// Where an installed copy of Tarvel lives, as the machine-wide settings record
// it. Windows: the value "path" under HKEY_LOCAL_MACHINE\SOFTWARE\ORVEXA\TARVEL.
// POSIX: the value "path" of QSettings at system scope for organisation ORVEXA
// and application TARVEL (ORVEXA/TARVEL.conf in a directory of
// XDG_CONFIG_DIRS, /etc/xdg by default). Nothing is ever written.
#pragma once

#include <QString>

// The installation folder as stored, or empty text when the key or the value
// is missing.
QString installedCopyFolder();

// The installed executable: folder followed directly by "bin\TARVEL.exe"
// ("bin/TARVEL.exe" on POSIX). No separator is inserted: the stored folder is
// expected to end with one.
QString installedExecutable(const QString &folder);
