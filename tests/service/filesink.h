// FileSink: DIME write hooks for tests. Installs itself on a client and
// streams each attachment into dir/<id>, recording what the runtime did.
#pragma once

#include <QDir>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct soap;

class FileSink
{
public:
    explicit FileSink(const QString &dir);
    // Sets user and the three hooks of the context.
    void install(struct soap *context);

    QDir dir;
    QStringList opened;              // ids, in order
    std::vector<std::size_t> writes; // block sizes, in order
    int closes = 0;
    std::size_t largestBlock = 0;
    // Behaviour switches for the error cases.
    bool refuseOpen = false;      // open returns null without an error
    int failWriteAfterBytes = -1; // write returns -1 once this many bytes were written
    // Called before each block is written (on the calling thread), so that a
    // test can hold a download in the middle.
    std::function<void()> beforeWrite;
    std::int64_t bytesWritten = 0;
};
