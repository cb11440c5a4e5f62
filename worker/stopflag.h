// StopFlag: the worker's stop request, set once from any thread and never
// cleared. Reading it takes `stopLock` for reading; setting it takes the lock
// for writing. A Hold keeps the read lock for as long as it lives, so that
// work done under it (writing a block of an attachment and counting it) is
// never half done when stop() returns: stop() waits for the holds in progress,
// and no hold taken after it lets anything through.
#pragma once

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

class StopFlag
{
public:
    StopFlag() = default;
    StopFlag(const StopFlag &) = delete;
    StopFlag &operator=(const StopFlag &) = delete;

    void stop()
    {
        QWriteLocker locker(&stopLock);
        stopRequested = true;
    }

    bool isStopped() const
    {
        QReadLocker locker(&stopLock);
        return stopRequested;
    }

    // The flag as it was when the hold was taken; it cannot change while the
    // hold lives. Not recursive: never take a second hold (or call isStopped)
    // on the same thread while one lives, as a waiting stop() would deadlock it.
    class Hold
    {
    public:
        explicit Hold(const StopFlag &flag)
            : locker(&flag.stopLock)
            , stopped(flag.stopRequested)
        {
        }
        bool isStopped() const { return stopped; }

    private:
        QReadLocker locker;
        const bool stopped;
    };

private:
    mutable QReadWriteLock stopLock;
    bool stopRequested = false;
};
