#include "progresstext.h"

#include <QtMath>

QString ProgressText::sizes(qint64 received, qint64 total, const QLocale &locale)
{
    QLocale numbers(locale);
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    if (total < 1000)
        //: %1 bytes received of %2 in all.
        return tr("%1 bytes of %2 bytes").arg(numbers.toString(received), numbers.toString(total));
    // The largest unit in which the total stays below 1000.
    int power = 1;
    while (power < 3 && double(total) / std::pow(1024.0, power) >= 1000.0)
        ++power;
    const double unit = std::pow(1024.0, power);
    const QString done = numbers.toString(double(received) / unit, 'f', 1);
    const QString all = numbers.toString(double(total) / unit, 'f', 1);
    switch (power) {
    case 1:
        //: %1 kilobytes received of %2 in all (1 KB = 1024 bytes).
        return tr("%1 KB of %2 KB").arg(done, all);
    case 2:
        //: %1 megabytes received of %2 in all (1 MB = 1024 KB).
        return tr("%1 MB of %2 MB").arg(done, all);
    default:
        //: %1 gigabytes received of %2 in all (1 GB = 1024 MB).
        return tr("%1 GB of %2 GB").arg(done, all);
    }
}

QString ProgressText::timeLeft(qint64 seconds)
{
    if (seconds < 60) {
        // Counting down in fives reads calmer than a ticking second.
        const int fives = int(qMax<qint64>(5, (seconds + 4) / 5 * 5));
        return fives < 60 ? tr("about %n second(s) left", nullptr, fives)
                          : tr("about %n minute(s) left", nullptr, 1);
    }
    const qint64 minutes = qRound64(double(seconds) / 60.0);
    if (minutes < 60)
        return tr("about %n minute(s) left", nullptr, int(minutes));
    return tr("about %n hour(s) left", nullptr,
              int(qMin<qint64>(qRound64(double(seconds) / 3600.0), 1000000)));
}

QString ProgressText::format(qint64 received, qint64 total, double bytesPerSecond,
                             const QLocale &locale)
{
    received = qBound<qint64>(0, received, qMax<qint64>(total, 0));
    const int percent = total > 0 ? int(received * 100 / total) : 0;
    QLocale numbers(locale);
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString share = numbers.toString(percent);
    if (bytesPerSecond <= 0 || received >= total)
        //: %1 the share done in percent, %2 the bytes received of the total.
        return tr("%1% · %2").arg(share, sizes(received, total, locale));
    const qint64 seconds = qint64(std::ceil(double(total - received) / bytesPerSecond));
    //: %1 the share done in percent, %2 the bytes received of the total, %3 the time left.
    return tr("%1% · %2 · %3").arg(share, sizes(received, total, locale), timeLeft(seconds));
}
