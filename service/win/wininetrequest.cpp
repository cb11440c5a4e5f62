/*
 * Holds one asynchronous WinINet request in an object that the calling thread and WinINet's status
 * callback share through a reference count of two. open() makes the handles and passes the object
 * itself as the request's context. statusCallback() stores each completion's result and signals
 * the completion event. finish() turns a call that completed at once, failed, or is pending into
 * one error code. On a stop or a time-out it closes the handles, which cancels the pending work.
 * send() and read() reset the event before each call.
 */
#include "wininetrequest.h"

#include <algorithm>
#include <cstring>

WinInetRequest *WinInetRequest::open(HINTERNET session, const std::string &host, INTERNET_PORT port,
                                     bool secure, const std::string &method,
                                     const std::string &path, HANDLE stopEvent)
{
    // The reference count starts at 1: the caller's reference.
    auto *self = new WinInetRequest;
    self->stop = stopEvent;
    // An auto-reset event. If it cannot be made, no handles are opened, so the request stays null
    // and open() fails below.
    self->completion = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // No context for the connection handle: only the request's calls matter.
    if (self->completion)
        self->connection = InternetConnectA(session, host.c_str(), port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    // No cache, no redirects, no cookies, no dialogs. Certificate errors are
    // never ignored: they fail the request.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                  INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
    if (secure)
        flags |= INTERNET_FLAG_SECURE;
    if (self->connection)
        self->request =
            HttpOpenRequestA(self->connection, method.c_str(), path.c_str(), "HTTP/1.1", nullptr,
                             nullptr, flags, reinterpret_cast<DWORD_PTR>(self));
    if (!self->request) {
        // Saved because closing handles in release() may change the thread's last error. WinINet's
        // reference was never taken, so release() deletes the object at once.
        const DWORD error = GetLastError();
        self->release();
        SetLastError(error);
        return nullptr;
    }
    // WinINet's reference, given up at the request handle's last callback.
    ++self->references;
    return self;
}

WinInetRequest::~WinInetRequest()
{
    if (completion)
        CloseHandle(completion);
}

void CALLBACK WinInetRequest::statusCallback(HINTERNET, DWORD_PTR context, DWORD status,
                                             LPVOID information, DWORD)
{
    auto *self = reinterpret_cast<WinInetRequest *>(context);
    // The connection handle was opened with context 0, so its callbacks end here.
    if (!self)
        return;
    if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
        const auto *result = static_cast<const INTERNET_ASYNC_RESULT *>(information);
        self->asyncResult = DWORD(result->dwResult);
        self->asyncError = result->dwError;
        SetEvent(self->completion);
    } else if (status == INTERNET_STATUS_HANDLE_CLOSING) {
        // Gives up WinINet's reference. If release() already ran, this deletes the object.
        self->unreference();
    }
}

void WinInetRequest::unreference()
{
    if (--references == 0)
        delete this;
}

void WinInetRequest::close()
{
    if (request) {
        InternetCloseHandle(request);
        request = nullptr;
    }
    if (connection) {
        InternetCloseHandle(connection);
        connection = nullptr;
    }
}

void WinInetRequest::release()
{
    close();
    unreference();
}

DWORD WinInetRequest::finish(BOOL started, DWORD timeoutMs)
{
    // TRUE means WinINet finished synchronously and no callback result is needed.
    if (started)
        return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING)
        return error ? error : ERROR_INTERNET_INTERNAL_ERROR;
    const HANDLE events[2] = {completion, stop};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, timeoutMs);
    if (woken == WAIT_OBJECT_0)
        return asyncResult ? 0 : (asyncError ? asyncError.load() : ERROR_INTERNET_INTERNAL_ERROR);
    // Any other wake-up, the stop event included, closes the handles. The buffers stay valid
    // because the object lives until HANDLE_CLOSING.
    close();
    return woken == WAIT_TIMEOUT ? ERROR_INTERNET_TIMEOUT : ERROR_INTERNET_OPERATION_CANCELLED;
}

DWORD WinInetRequest::setTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs)
{
    // The data time-outs take the same values as the send and receive time-outs.
    const struct {
        DWORD option;
        DWORD value;
    } timeouts[] = {{INTERNET_OPTION_CONNECT_TIMEOUT, connectMs},
                    {INTERNET_OPTION_SEND_TIMEOUT, sendMs},
                    {INTERNET_OPTION_RECEIVE_TIMEOUT, receiveMs},
                    {INTERNET_OPTION_DATA_SEND_TIMEOUT, sendMs},
                    {INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, receiveMs}};
    for (const auto &timeout : timeouts) {
        DWORD value = timeout.value;
        if (!InternetSetOptionA(request, timeout.option, &value, sizeof value))
            return GetLastError();
    }
    return 0;
}

DWORD WinInetRequest::send(const std::string &headerLines, const std::string &bodyBytes,
                           DWORD timeoutMs)
{
    if (!request || WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
        return ERROR_INTERNET_OPERATION_CANCELLED;
    // Copied into members so that the storage WinINet reads from while the call is pending
    // outlives this function.
    headers = headerLines;
    body = bodyBytes;
    // Drops a signal left by an earlier operation's late completion, which would otherwise end
    // this wait at once.
    ResetEvent(completion);
    // One call with the whole body: WinINet then tunnels https through a
    // proxy's CONNECT properly, which Wine's HttpSendRequestEx does not.
    return finish(HttpSendRequestA(request, headers.c_str(), DWORD(headers.size()), &body[0],
                                   DWORD(body.size())),
                  timeoutMs);
}

DWORD WinInetRequest::read(char *into, size_t capacity, size_t *count, DWORD timeoutMs)
{
    *count = 0;
    if (!request || WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
        return ERROR_INTERNET_OPERATION_CANCELLED;
    // Reads into the object's own buffer, capped at its size, and copies out only after a
    // completed wait. For example, a capacity of 200000 asks for 65536 bytes.
    const DWORD wanted = DWORD(std::min(capacity, bufferSize));
    transferred = 0;
    ResetEvent(completion);
    const DWORD error = finish(InternetReadFile(request, buffer, wanted, &transferred), timeoutMs);
    if (error)
        return error;
    if (transferred > wanted)
        return ERROR_INTERNET_INTERNAL_ERROR;
    std::memcpy(into, buffer, transferred);
    *count = transferred;
    return 0;
}

std::string WinInetRequest::query(DWORD info) const
{
    // A header longer than this buffer makes HttpQueryInfoA fail, so the result is empty.
    char text[1024];
    DWORD length = sizeof text;
    DWORD index = 0;
    if (!request || !HttpQueryInfoA(request, info, text, &length, &index))
        return std::string();
    return std::string(text, length);
}

DWORD WinInetRequest::statusCode() const
{
    DWORD status = 0;
    DWORD length = sizeof status;
    DWORD index = 0;
    // A numeric query; 0 stands for no request or no status available.
    if (!request || !HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                    &status, &length, &index))
        return 0;
    return status;
}
