// RawConnection: a plain TCP connection to a loopback server for tests that
// play a misbehaving client: one that stalls half-way through its request,
// trickles it byte by byte, or reads the reply slowly or not at all. Every
// wait has a time limit; the destructor closes the connection.
#pragma once

#include <QByteArray>

class RawConnection
{
public:
    // Connects to 127.0.0.1:port; see isConnected() and connectError().
    explicit RawConnection(quint16 port);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isConnected() const { return fd >= 0; }
    // errno of a failed connect (ECONNREFUSED: nobody listens), 0 otherwise.
    int connectError() const { return error; }

    // Sends all bytes; false when the peer has gone.
    bool send(const QByteArray &bytes);
    // Sends the bytes one at a time with pauseMs between them and watches the
    // connection meanwhile. Returns true when the peer closed it before all
    // bytes were sent, false when they were all sent (or after limitMs).
    bool trickleUntilClosed(const QByteArray &bytes, int pauseMs, int limitMs);
    // Reads whatever arrives until the peer closes the connection, at most
    // limitMs; true when it was closed. The bytes are appended to received.
    bool readUntilClosed(int limitMs, QByteArray *received = nullptr);
    // Reads until at least count bytes have arrived in all (or limitMs passed).
    QByteArray readAtLeast(qint64 count, int limitMs);

private:
    // Waits up to timeoutMs for input or the peer's close; returns the bytes
    // read (empty on time-out), and sets closed when the peer closed.
    QByteArray readSome(int timeoutMs, bool *closed);

    int fd = -1;
    int error = 0;
};
