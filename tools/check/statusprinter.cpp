/*
 * Writes each status line to stdout as UTF-8 and flushes it at once. With progress on, it prints
 * the bar's range and scaled values on stderr.
 */
#include "statusprinter.h"

#include <cstdio>

void StatusPrinter::output(const QString &str)
{
    const QByteArray line = str.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void StatusPrinter::downloadStarted(qint64 bytesTotal)
{
    scale = ProgressScale(bytesTotal);
    if (showProgress)
        std::fprintf(stderr, "range 0 %d\n", scale.maximum());
}

void StatusPrinter::downloadProgress(qint64 bytesReceived, qint64)
{
    if (showProgress)
        std::fprintf(stderr, "value %d\n", scale.value(bytesReceived));
}
