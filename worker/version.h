// A four-number version as the update service writes it: unsigned 32-bit
// numbers, compared from the first to the last.
#pragma once

#include <QtGlobal>

struct Version {
    quint32 major = 0;
    quint32 minor = 0;
    quint32 maintenance = 0;
    quint32 build = 0;

    bool isNull() const { return major == 0 && minor == 0 && maintenance == 0 && build == 0; }
};

// True when a comes before b.
inline bool operator<(const Version &a, const Version &b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.maintenance != b.maintenance)
        return a.maintenance < b.maintenance;
    return a.build < b.build;
}
