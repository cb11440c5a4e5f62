/*
 * Runs a scripted HTTP or HTTPS server on a background thread. The constructor loads the optional
 * TLS context and opens the listening socket, then starts serve(). serve() hands each Reply of the
 * script to serveOne, one accepted connection per reply. Connection wraps the accepted descriptor
 * and, with TLS, its SSL object; both are released when it leaves scope at the end of serveOne.
 * The received requests and the first error are shared with the test's thread under mutex, and the
 * accepted count is atomic.
 */
#include "scriptedhttpserver.h"

#include "loopbacksocket.h"

#include <chrono>

#include <QFile>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Each single read or write on a connection waits at most this long; a client silent for longer
// ends that reply.
constexpr int ioTimeoutMs = 30000;
// An endless reply stops here at the latest, so that a client without a cap
// cannot keep the test running forever.
constexpr qint64 maxEndlessBytes = qint64(1) << 30;

using LoopbackSocket::waitFor;

} // namespace

// One accepted connection, plain or TLS.
struct ScriptedHttpServer::Connection {
    int fd = -1;
    SSL *ssl = nullptr;

    ~Connection()
    {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (fd >= 0)
            ::close(fd);
    }

    // Bytes read, 0 at the end of the stream, -1 on error or time-out.
    qint64 read(char *buffer, int size)
    {
        if (ssl) {
            // OpenSSL may already hold decrypted bytes it read from the socket earlier. Polling
            // the socket would then wait for data that has in fact arrived.
            if (SSL_pending(ssl) == 0 && !waitFor(fd, POLLIN, ioTimeoutMs))
                return -1;
            const int n = SSL_read(ssl, buffer, size);
            if (n > 0)
                return n;
            // Only a TLS close alert counts as the end of the stream. Any other failure, including
            // a bare TCP close, gives -1.
            return SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
        if (!waitFor(fd, POLLIN, ioTimeoutMs))
            return -1;
        const ssize_t n = ::recv(fd, buffer, size, 0);
        return n < 0 ? -1 : n;
    }

    bool write(const char *data, qint64 size)
    {
        while (size > 0) {
            // Writes go out in at most 1 MiB at a time, so the length always fits the int that
            // SSL_write and the cast take.
            const int chunk = int(qMin<qint64>(size, 1 << 20));
            int n;
            if (ssl) {
                n = SSL_write(ssl, data, chunk);
            } else {
                if (!waitFor(fd, POLLOUT, ioTimeoutMs))
                    return false;
                // MSG_NOSIGNAL turns a write to a client that has hung up into an error return
                // instead of a SIGPIPE, which would end the test process.
                n = int(::send(fd, data, chunk, MSG_NOSIGNAL));
            }
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
};

ScriptedHttpServer::ScriptedHttpServer(const QList<Reply> &script, int idleTimeoutMs)
    : ScriptedHttpServer(script, Tls{}, idleTimeoutMs)
{
}

ScriptedHttpServer::ScriptedHttpServer(const QList<Reply> &script, const Tls &tls,
                                       int idleTimeoutMs)
    : script(script)
    , idleTimeoutMs(idleTimeoutMs)
    , tls(tls)
{
    // The TLS context is set up before listening. A bad certificate therefore leaves listenFd at
    // -1, starts no thread, and makes isListening() false.
    if (!tls.certificateFile.isEmpty()) {
        SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx ||
            SSL_CTX_use_certificate_chain_file(ctx, QFile::encodeName(tls.certificateFile)) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, QFile::encodeName(tls.keyFile), SSL_FILETYPE_PEM) !=
                1) {
            SSL_CTX_free(ctx);
            fail(QStringLiteral("cannot load the TLS certificate or key"));
            return;
        }
        tlsContext = ctx;
    }
    listenFd = LoopbackSocket::listen(listenPort);
    if (listenFd < 0) {
        fail(QStringLiteral("cannot listen on 127.0.0.1"));
        return;
    }
    thread = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // The thread is joined before the socket is closed, because serveOne still polls and accepts
    // on listenFd. The join waits for the script to end or for an idle time-out.
    if (thread.joinable())
        thread.join();
    if (listenFd >= 0)
        ::close(listenFd);
    SSL_CTX_free(static_cast<SSL_CTX *>(tlsContext));
}

QList<ScriptedHttpServer::Reply> ScriptedHttpServer::replies(const QList<QByteArray> &bytes)
{
    QList<Reply> result;
    for (const QByteArray &b : bytes)
        result.append(Reply{b, false, 0});
    return result;
}

QString ScriptedHttpServer::endpoint(const QString &host, const QString &path) const
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(tlsContext ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(listenPort)
        .arg(path);
}

QList<QByteArray> ScriptedHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

QString ScriptedHttpServer::errorString() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return error;
}

bool ScriptedHttpServer::waitForFinished()
{
    if (thread.joinable())
        thread.join();
    return errorString().isEmpty();
}

void ScriptedHttpServer::fail(const QString &message)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Only the first failure is kept, so errorString() names what went wrong first.
    if (error.isEmpty())
        error = message;
}

void ScriptedHttpServer::serve()
{
    for (const Reply &reply : qAsConst(script)) {
        // The first failing connection ends the script. The replies after it are never served, and
        // no further client is waited for.
        if (!serveOne(reply))
            return;
    }
}

bool ScriptedHttpServer::serveOne(const Reply &reply)
{
    if (!waitFor(listenFd, POLLIN, idleTimeoutMs)) {
        fail(QStringLiteral("no client connected"));
        return false;
    }
    Connection connection;
    connection.fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection.fd < 0) {
        fail(QStringLiteral("accept failed"));
        return false;
    }
    // Counted before the TLS handshake, so connections() includes clients that refused the
    // certificate.
    ++accepted;
    if (tlsContext) {
        connection.ssl = SSL_new(static_cast<SSL_CTX *>(tlsContext));
        SSL_set_fd(connection.ssl, connection.fd);
        if (SSL_accept(connection.ssl) != 1) {
            // The client refused the certificate: that is a result, not a fault.
            std::lock_guard<std::mutex> lock(mutex);
            // An empty entry in requests() stands for the refused handshake, and the script moves
            // on to its next reply.
            received.append(QByteArray());
            return true;
        }
    }

    // The request: header up to the empty line, then Content-Length bytes.
    QByteArray request;
    char buffer[65536];
    if (reply.hangUpAfter >= 0) {
        while (request.size() < reply.hangUpAfter) {
            // Each read asks for no more than is still missing. For hangUpAfter 10, at most 10
            // request bytes are consumed and the rest stays unread in the socket.
            const qint64 n = connection.read(
                buffer, int(qMin<qint64>(sizeof buffer, reply.hangUpAfter - request.size())));
            if (n <= 0)
                break;
            request.append(buffer, int(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.append(request);
        }
        // The client still sends; closing with its bytes unread resets the
        // connection, after the FIN has told it that nobody reads any more.
        if (connection.ssl)
            SSL_shutdown(connection.ssl);
        ::shutdown(connection.fd, SHUT_WR);
        return true;
    }
    qint64 bodyLength = -1;
    int headerEnd = -1;
    // Reads until the blank line has been seen and headerEnd + bodyLength bytes are in; e.g. a
    // 120-byte header with Content-Length 30 stops at 150 bytes. The end of the stream, an error
    // or 30 s of silence stops it earlier, and whatever arrived is recorded.
    while (headerEnd < 0 || request.size() < headerEnd + bodyLength) {
        const qint64 n = connection.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.append(buffer, int(n));
        if (headerEnd < 0) {
            const int blank = request.indexOf("\r\n\r\n");
            if (blank >= 0) {
                headerEnd = blank + 4;
                bodyLength = 0;
                // Lines are split at '\n' and trimmed, which drops the '\r'. The name is compared
                // without regard to case. With several Content-Length lines the last one wins, and
                // with none the body length stays 0.
                for (const QByteArray &line : request.left(blank).split('\n')) {
                    const int colon = line.indexOf(':');
                    if (colon > 0 &&
                        line.left(colon).trimmed().toLower() == QByteArrayLiteral("content-length"))
                        bodyLength = line.mid(colon + 1).trimmed().toLongLong();
                }
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.append(request);
    }

    bool sent = true;
    if (reply.pieceSize > 0) {
        // Each piece is a separate write; e.g. 10 bytes with pieceSize 4 go out as 4, 4 and 2.
        for (int at = 0; sent && at < reply.bytes.size(); at += reply.pieceSize)
            sent = connection.write(reply.bytes.constData() + at,
                                    qMin(reply.pieceSize, reply.bytes.size() - at));
    } else {
        sent = connection.write(reply.bytes.constData(), reply.bytes.size());
    }
    // Filler follows only when the canned bytes were fully sent. An endless reply then leaves sent
    // false, which skips the reset and the stall below but not the final shutdown and drain.
    if (sent && (reply.endless || reply.fillerBytes >= 0)) {
        const QByteArray filler =
            reply.filler.isEmpty() ? QByteArray(qMax(1, reply.fillerBlock), 'x') : reply.filler;
        // With fillerBytes 100000 and the default 65536-byte block, the loop sends 65536 and then
        // 34464 bytes. An endless reply stops after 1 GiB.
        const qint64 length = reply.fillerBytes >= 0 ? reply.fillerBytes : maxEndlessBytes;
        for (qint64 total = 0; sent && total < length;) {
            const int block = int(qMin<qint64>(filler.size(), length - total));
            sent = connection.write(filler.constData(), block);
            total += block;
            if (reply.fillerPauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.fillerPauseMs));
        }
        // An endless reply ends when the client hangs up, not with an error.
        if (reply.endless)
            sent = false;
    }
    // SO_LINGER with a zero time makes the close in Connection's destructor send a reset in place
    // of a FIN. On TLS connections reset is ignored and the connection closes normally.
    if (sent && reply.reset && !connection.ssl) {
        const linger abort{1, 0};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return true; // closing now sends the reset
    }
    if (sent && reply.stall) {
        // Reads and discards until the client closes, a read fails, or the client stays silent for
        // 30 s.
        while (waitFor(connection.fd, POLLIN, ioTimeoutMs) &&
               ::recv(connection.fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
    // Let the client read everything before the connection goes away.
    if (connection.ssl)
        SSL_shutdown(connection.ssl);
    ::shutdown(connection.fd, SHUT_WR);
    // Draining after the FIN, for at most 2 s of silence per wait, keeps unread client bytes from
    // turning the close into a reset. Such a reset could make the client discard reply data it has
    // not read yet.
    while (waitFor(connection.fd, POLLIN, 2000) &&
           ::recv(connection.fd, buffer, sizeof buffer, 0) > 0) {
    }
    return true;
}
