// ConnectionThreads: the threads that serve the reference service's
// connections, at most a fixed number at once. Each connection runs on a
// thread of its own that is always joined, as it ends (reaped by the next
// start or wait) or at the latest by the destructor; so when the service's
// main returns, no connection thread is left whose own exit clean-up
// (thread-local state of the libraries it used) could still be running.
// Used from the accepting thread only; the threads themselves only serve.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class ServiceConnection;

class ConnectionThreads
{
public:
    explicit ConnectionThreads(int maximum);
    // Joins every thread (after waiting for it to end).
    ~ConnectionThreads();
    ConnectionThreads(const ConnectionThreads &) = delete;
    ConnectionThreads &operator=(const ConnectionThreads &) = delete;

    // Waits up to timeout for fewer than the maximum to be running; true
    // when one more may start.
    bool waitForRoom(std::chrono::milliseconds timeout);
    // Serves the connection on a new thread (with the stop and reload
    // signals blocked there) and deletes it afterwards. Call only after
    // waitForRoom() said yes.
    void start(std::unique_ptr<ServiceConnection> connection);
    // How many are being served.
    std::size_t running();
    // Waits until none is running or until the deadline; true when none is.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // Ends the transfers of all that are running (see
    // ServiceConnection::interrupt); returns how many.
    std::size_t interruptAll();
    // Waits for every thread to end and joins it.
    void joinAll();

private:
    struct Entry {
        std::unique_ptr<ServiceConnection> connection;
        std::thread thread;
        bool done = false;
    };
    void serve(Entry *entry);
    // Joins the threads that have ended; call with lock held.
    void reap(std::unique_lock<std::mutex> &lock);

    const std::size_t maximum;
    std::mutex lock;
    std::condition_variable changed;
    std::list<Entry> entries;
};
