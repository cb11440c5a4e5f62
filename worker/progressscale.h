// The progress bar counts in int, but a package may be up to 4 GiB. Byte counts
// are shifted right just far enough for the total to fit; below 2 GiB the bar
// counts bytes exactly.
#pragma once

#include <QtGlobal>

#include <limits>

class ProgressScale
{
public:
    explicit ProgressScale(qint64 total = 0)
        : total(total < 0 ? 0 : total)
    {
        while ((this->total >> shift) > std::numeric_limits<int>::max())
            ++shift;
    }

    int maximum() const { return toUnits(total); }
    int value(qint64 bytes) const { return toUnits(bytes); }
    qint64 totalBytes() const { return total; }

private:
    int toUnits(qint64 bytes) const
    {
        const qint64 units = bytes >> shift;
        return units > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                       : int(units);
    }

    qint64 total;
    int shift = 0;
};
