/*
 * Keeps a list of entries, each owning a connection and the thread that serves it, all under one
 * mutex and condition variable. A serving thread blocks the stop and reload signals, serves, then
 * marks its entry done and notifies. The accepting thread's waits compare the entries not yet done
 * against the maximum. They reap done entries by splicing them out, joining their threads without
 * the lock, then deleting them. std::list keeps each entry's address fixed while others are added
 * or removed, which the serving thread's pointer relies on.
 */
#include "connectionthreads.h"

#include "serviceconnection.h"

#include <algorithm>
#include <csignal>
#include <pthread.h>

namespace
{

// Stop and reload signals belong to the accepting thread; elsewhere they would
// only break a send or receive in the middle.
void blockServiceSignals()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

} // namespace

ConnectionThreads::ConnectionThreads(int maximum)
    : maximum(static_cast<std::size_t>(std::max(1, maximum)))
{
}

ConnectionThreads::~ConnectionThreads()
{
    joinAll();
}

bool ConnectionThreads::waitForRoom(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(lock);
    reap(guard);
    // With a predicate, wait_for returns the predicate's final value, so false means the limit is
    // still reached after the timeout.
    const bool room = changed.wait_for(guard, timeout, [this] {
        return std::count_if(entries.begin(), entries.end(), [](const Entry &entry) {
                   return !entry.done;
               }) < static_cast<std::ptrdiff_t>(maximum);
    });
    reap(guard);
    return room;
}

void ConnectionThreads::start(std::unique_ptr<ServiceConnection> connection)
{
    const std::lock_guard<std::mutex> guard(lock);
    entries.emplace_back();
    Entry *entry = &entries.back();
    entry->connection = std::move(connection);
    entry->thread = std::thread(&ConnectionThreads::serve, this, entry);
}

void ConnectionThreads::serve(Entry *entry)
{
    blockServiceSignals();
    entry->connection->serve();
    // Done is set under the lock so that a waiter cannot check the predicate and then sleep
    // through this notify.
    const std::lock_guard<std::mutex> guard(lock);
    entry->done = true;
    changed.notify_all();
}

std::size_t ConnectionThreads::running()
{
    const std::lock_guard<std::mutex> guard(lock);
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(),
                                                  [](const Entry &entry) { return !entry.done; }));
}

bool ConnectionThreads::waitUntilIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> guard(lock);
    const bool idle = changed.wait_until(guard, deadline, [this] {
        return std::all_of(entries.begin(), entries.end(),
                           [](const Entry &entry) { return entry.done; });
    });
    reap(guard);
    return idle;
}

std::size_t ConnectionThreads::interruptAll()
{
    const std::lock_guard<std::mutex> guard(lock);
    std::size_t count = 0;
    for (Entry &entry : entries) {
        if (!entry.done) {
            // Interrupting under the lock keeps the entry from being reaped and deleted meanwhile.
            entry.connection->interrupt();
            ++count;
        }
    }
    return count;
}

void ConnectionThreads::joinAll()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] {
        return std::all_of(entries.begin(), entries.end(),
                           [](const Entry &entry) { return entry.done; });
    });
    reap(guard);
}

void ConnectionThreads::reap(std::unique_lock<std::mutex> &guard)
{
    // A thread that has marked itself done only has to return; join it
    // without the lock, which it may still be releasing.
    std::list<Entry> ended;
    for (auto it = entries.begin(); it != entries.end();) {
        auto next = std::next(it);
        if (it->done)
            ended.splice(ended.end(), entries, it);
        it = next;
    }
    if (ended.empty())
        return;
    // The ended entries are no longer in the list, so nothing else reaches them while the lock is
    // free; joins and connection destructors then run without blocking other callers.
    guard.unlock();
    for (Entry &entry : ended)
        entry.thread.join();
    ended.clear(); // deletes the connections
    guard.lock();
}
