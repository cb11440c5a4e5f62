// A four-number version as the update service writes it: unsigned 32-bit
// numbers, compared from the first to the last; and the one way the program,
// its logs and its tools write a version as text.
#pragma once

#include <QString>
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

// "a.b.c.d": the four numbers in decimal, without leading zeros or fill. Wide
// enough for the service's unsigned numbers and the installed copy's signed
// ones alike.
QString versionText(qint64 major, qint64 minor, qint64 maintenance, qint64 build);

inline QString versionText(const Version &version)
{
    return versionText(version.major, version.minor, version.maintenance, version.build);
}
