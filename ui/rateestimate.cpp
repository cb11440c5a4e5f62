#include "rateestimate.h"

namespace
{
// Blocks arrive far more often than the estimate needs samples; closer ones
// replace the newest sample, which bounds the memory to about 40 samples.
constexpr qint64 sampleSpacingMs = 250;
} // namespace

void RateEstimate::add(qint64 ms, qint64 bytes)
{
    if (!samples.isEmpty() && bytes < samples.last().second)
        samples.clear();
    if (samples.size() >= 2 && ms - samples[samples.size() - 2].first < sampleSpacingMs)
        samples.last() = {ms, bytes};
    else
        samples.append({ms, bytes});
    // Keep one sample at or before the window's start, so the span covers it.
    while (samples.size() > 2 && ms - samples[1].first >= windowMs)
        samples.removeFirst();
}

double RateEstimate::bytesPerSecond() const
{
    if (samples.size() < 2)
        return -1;
    const qint64 span = samples.last().first - samples.first().first;
    const qint64 received = samples.last().second - samples.first().second;
    if (span < steadyAfterMs || received <= 0)
        return -1;
    return double(received) * 1000.0 / double(span);
}
