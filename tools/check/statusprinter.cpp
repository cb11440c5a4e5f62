#include "statusprinter.h"

#include <cstdio>

void StatusPrinter::output(const QString &str)
{
    const QByteArray line = str.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void StatusPrinter::progressSetRange(int minimum, int maximum)
{
    if (showProgress)
        std::fprintf(stderr, "range %d %d\n", minimum, maximum);
}

void StatusPrinter::progressSetValue(int value)
{
    if (showProgress)
        std::fprintf(stderr, "value %d\n", value);
}
