/*
 * Drives one blocking TCP connection to 127.0.0.1. readSome is the single poll-and-recv step.
 * trickleUntilClosed, readUntilClosed and readAtLeast loop over it under a QDeadlineTimer and pass
 * the time still left as each wait's time-out.
 */
#include "rawconnection.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawConnection::RawConnection(quint16 port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        error = errno;
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        error = errno;
        ::close(s);
        return;
    }
    fd = s;
}

RawConnection::~RawConnection()
{
    if (fd >= 0)
        ::close(fd);
}

bool RawConnection::send(const QByteArray &bytes)
{
    for (qint64 sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray RawConnection::readSome(int timeoutMs, bool *closed)
{
    *closed = false;
    pollfd ready{fd, POLLIN, 0};
    // A time-out or a poll failure returns empty with closed left false, so the loops that call
    // this simply wait again until their own limit expires.
    if (::poll(&ready, 1, timeoutMs) <= 0)
        return {};
    QByteArray bytes(65536, Qt::Uninitialized);
    const ssize_t n = ::recv(fd, bytes.data(), size_t(bytes.size()), 0);
    // recv returning 0 is the peer's close. Any error other than an interrupted call is also
    // reported as closed, so callers stop instead of spinning.
    if (n <= 0) {
        *closed = !(n < 0 && errno == EINTR);
        return {};
    }
    bytes.resize(int(n));
    return bytes;
}

bool RawConnection::trickleUntilClosed(const QByteArray &bytes, int pauseMs, int limitMs)
{
    QDeadlineTimer limit(limitMs);
    for (const char byte : bytes) {
        // A failed send before the limit means the peer has gone, which returns true. Once the
        // limit has passed, the result is false whether or not the send worked.
        if (limit.hasExpired() || !send(QByteArray(1, byte)))
            return !limit.hasExpired();
        QDeadlineTimer pause(pauseMs);
        while (!pause.hasExpired()) {
            bool closed = false;
            // Bytes the server sends during the pause are read and dropped; only the close matters
            // here.
            readSome(int(pause.remainingTime()), &closed);
            if (closed)
                return true;
        }
    }
    return false;
}

bool RawConnection::readUntilClosed(int limitMs, QByteArray *received)
{
    QDeadlineTimer limit(limitMs);
    while (!limit.hasExpired()) {
        bool closed = false;
        const QByteArray bytes = readSome(int(limit.remainingTime()), &closed);
        if (received)
            received->append(bytes);
        if (closed)
            return true;
    }
    return false;
}

QByteArray RawConnection::readAtLeast(qint64 count, int limitMs)
{
    QDeadlineTimer limit(limitMs);
    QByteArray received;
    while (received.size() < count && !limit.hasExpired()) {
        bool closed = false;
        // A single read can overshoot, so the result may hold more than count bytes.
        received += readSome(int(limit.remainingTime()), &closed);
        if (closed)
            break;
    }
    return received;
}
