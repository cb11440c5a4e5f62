// The version of an installed copy of the application, as the pre-flight
// checks find it: four numbers taken from 16-bit words, held as signed 32-bit
// integers. All zero means that no installed copy was found.
#pragma once

#include "version.h"

#include <QtGlobal>

struct InstalledVersion {
    qint32 major = 0;
    qint32 minor = 0;
    qint32 maintenance = 0;
    qint32 build = 0;

    bool isNull() const { return major == 0 && minor == 0 && maintenance == 0 && build == 0; }
};

// "a.b.c.d", as every version is written.
inline QString versionText(const InstalledVersion &version)
{
    return versionText(version.major, version.minor, version.maintenance, version.build);
}
