// waitForFinish: waits until a thread has run to its end, then delivers the
// signals it queued for the calling thread (the worker's lines and progress).
// A QSignalSpy on QThread::finished misses an end that came before its wait()
// began, which a worker that fails at once does on a busy machine; the
// thread's own wait cannot.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

inline bool waitForFinish(QThread &thread, int timeoutMs)
{
    if (!thread.wait(QDeadlineTimer(timeoutMs)))
        return false;
    QCoreApplication::processEvents();
    return true;
}
