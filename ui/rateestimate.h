// RateEstimate: the download's rate over the last few seconds, from samples of
// (time, bytes received) that the caller takes. The caller's clock is the only
// clock, so the same samples always give the same estimate. The estimate
// counts as steady once the kept samples span `steadyAfterMs`; before that,
// and when nothing arrived in the window, there is none.
#pragma once

#include <QPair>
#include <QVector>
#include <QtGlobal>

class RateEstimate
{
public:
    static constexpr qint64 windowMs = 10000;
    static constexpr qint64 steadyAfterMs = 3000;

    // Forgets every sample (a new download attempt counts from zero).
    void reset() { samples.clear(); }
    // Times must not go backwards; bytes may (a new attempt without reset).
    void add(qint64 ms, qint64 bytes);
    // Bytes per second, or a negative number while there is no steady rate.
    double bytesPerSecond() const;

private:
    // Oldest first; at most about one per `sampleSpacingMs`, within the window.
    QVector<QPair<qint64, qint64>> samples;
};
