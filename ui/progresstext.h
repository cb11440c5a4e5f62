// The progress bar's text while a package downloads:
//   "41% · 80.6 MB of 192.0 MB · about 1 minute left"
// the share done (rounded down), the bytes received of the total, both in the total's unit
// (bytes, KB, MB, GB of 1024) and, when a rate is known, the time left,
// rounded as a person would say it. Numbers follow `locale` (the language
// of the loaded catalogue); words, units and plural forms come from the
// catalogue, context "ProgressText". Pure: no clock, no widgets.
#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>

class ProgressText
{
    Q_DECLARE_TR_FUNCTIONS(ProgressText)

public:
    // bytesPerSecond below zero: no estimate yet.
    static QString format(qint64 received, qint64 total, double bytesPerSecond,
                          const QLocale &locale);
    static QString sizes(qint64 received, qint64 total, const QLocale &locale);
    static QString timeLeft(qint64 seconds);
};
