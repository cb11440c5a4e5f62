// WinInetRequest: one HTTP request through WinINet in asynchronous mode, made
// and used by one thread (the caller's), with a stop event that every wait
// also watches. Each operation that WinINet finishes later is waited for with
// WaitForMultipleObjects on its completion and the stop event, with a time
// limit; a stop or a time-out closes the handles on the calling thread, which
// cancels what WinINet still has pending.
//
// WinINet may still write into a cancelled read's buffer, or call back, after
// the handle was closed: the object therefore keeps its buffers and events
// until both the caller has released it (release()) and WinINet has reported
// INTERNET_STATUS_HANDLE_CLOSING for the request handle; whichever comes last
// deletes it.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <string>

class WinInetRequest
{
public:
    // The session must be in asynchronous mode with statusCallback() set.
    // Returns null when the handles cannot be made (GetLastError()).
    static WinInetRequest *open(HINTERNET session, const std::string &host, INTERNET_PORT port,
                                bool secure, const std::string &method, const std::string &path,
                                HANDLE stopEvent);
    static void CALLBACK statusCallback(HINTERNET handle, DWORD_PTR context, DWORD status,
                                        LPVOID information, DWORD length);

    // Each of these returns 0 or a Windows error code: ERROR_INTERNET_TIMEOUT
    // when the time limit (ms) passed, ERROR_INTERNET_OPERATION_CANCELLED when
    // the stop event was set.
    DWORD setTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs);
    // Sends the request with its header lines and body (both copied: WinINet
    // reads them while the call is pending) and waits for the reply's header.
    DWORD send(const std::string &headers, const std::string &body, DWORD timeoutMs);
    // At most `capacity` bytes; *count 0 at the end of the reply.
    DWORD read(char *into, size_t capacity, size_t *count, DWORD timeoutMs);
    // HttpQueryInfo as text; empty when the reply has no such header.
    std::string query(DWORD info) const;
    DWORD statusCode() const;

    // Closes the handles (idempotent); the caller's thread only.
    void close();
    // Closes and gives up the caller's reference. The object is gone afterwards.
    void release();

    static constexpr size_t bufferSize = 65536;

private:
    WinInetRequest() = default;
    ~WinInetRequest();
    DWORD finish(BOOL started, DWORD timeoutMs);
    void unreference();

    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    HANDLE completion = nullptr; // auto-reset
    HANDLE stop = nullptr;       // not owned
    std::atomic<int> references{1};
    std::atomic<DWORD> asyncResult{0};
    std::atomic<DWORD> asyncError{0};
    // Written by WinINet, possibly after a cancelled call has returned.
    DWORD transferred = 0;
    std::string headers;
    std::string body;
    char buffer[bufferSize];
};
