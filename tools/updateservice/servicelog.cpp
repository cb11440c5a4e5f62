/*
 * Writes each line to stderr in one locked, flushed write, so that lines from concurrent callers
 * do not interleave.
 */
#include "servicelog.h"

#include <cstdio>
#include <mutex>

void writeLogLine(const std::string &text)
{
    static std::mutex lock;
    const std::string line = text + '\n';
    const std::lock_guard<std::mutex> guard(lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
