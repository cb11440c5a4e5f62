/*
 * Runs a test HTTP forward proxy on a background thread. The constructor listens on a port
 * reported in listenPort and starts serve(), which accepts one client at a time and hands it to
 * serveOne. serveOne reads the request head, stores it in heads under the mutex, and checks Basic
 * proxy credentials when they are configured. It then either opens a CONNECT tunnel or rewrites an
 * absolute http URL into a path-only request, and relays bytes until both sides finish. Only hosts
 * listed in options.hosts are forwarded, and the first failure message is kept in error.
 */
#include "forwardproxy.h"

#include "loopbacksocket.h"

#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// ioTimeoutMs bounds every wait on a client or upstream socket; stopCheckMs is how often serve()
// rechecks stopping and adds to its idle count.
constexpr int ioTimeoutMs = 30000;
constexpr int stopCheckMs = 100;

using LoopbackSocket::waitFor;

// Loops because send may write less than asked. MSG_NOSIGNAL turns a closed peer into a failed
// send rather than SIGPIPE. The function returns false on a timeout, an error or a zero-byte
// write.
bool sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        if (!waitFor(fd, POLLOUT, ioTimeoutMs))
            return false;
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    return sendAll(fd, bytes.constData(), bytes.size());
}

// Closes after the peer had the chance to read everything.
void closeGracefully(int fd)
{
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    // Shutting down the write side sends end of stream, and draining until the peer closes or 2 s
    // pass avoids closing with unread input, which can make TCP reset the connection before the
    // reply is read.
    while (waitFor(fd, POLLIN, 2000) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
}

// Relays bytes both ways until both sides have finished.
void relay(int a, int b)
{
    // open[i] says whether side i may still send. When side i ends, only the other side's write
    // half is shut down, so the opposite direction keeps flowing.
    bool open[2] = {true, true};
    const int fds[2] = {a, b};
    char buffer[65536];
    while (open[0] || open[1]) {
        pollfd p[2] = {{fds[0], short(open[0] ? POLLIN : 0), 0},
                       {fds[1], short(open[1] ? POLLIN : 0), 0}};
        const int r = ::poll(p, 2, ioTimeoutMs);
        // An interrupted poll is retried; a timeout or any other error ends the relay.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also lead to recv, so that it reports the close or error and
            // marks the side finished.
            if (!open[i] || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fds[i], buffer, sizeof buffer, 0);
            if (n <= 0) {
                open[i] = false;
                ::shutdown(fds[1 - i], SHUT_WR);
            } else if (!sendAll(fds[1 - i], buffer, n)) {
                return;
            }
        }
    }
}

// extra must consist of whole header lines ending in CRLF, like the 407 Proxy-Authenticate line.
QByteArray statusReply(int status, const QByteArray &reason, const QByteArray &extra = {})
{
    const QByteArray body =
        "<html><body><h1>" + QByteArray::number(status) + " " + reason + "</h1></body></html>";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n" + extra +
           "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

ForwardProxy::ForwardProxy(const Options &options, int idleTimeoutMs)
    : options(options)
    , idleTimeoutMs(idleTimeoutMs)
{
    // If listening fails, no thread is started, which is why the destructor checks joinable.
    listenFd = LoopbackSocket::listen(listenPort);
    if (listenFd < 0) {
        fail(QStringLiteral("cannot listen on 127.0.0.1"));
        return;
    }
    thread = std::thread([this] { serve(); });
}

ForwardProxy::~ForwardProxy()
{
    // serve() sees this within stopCheckMs, but a connection being relayed holds up the join until
    // that relay ends.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listenFd >= 0)
        ::close(listenFd);
}

QList<QByteArray> ForwardProxy::requestHeads() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return heads;
}

QString ForwardProxy::errorString() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return error;
}

void ForwardProxy::fail(const QString &message)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (error.isEmpty())
        error = message;
}

void ForwardProxy::serve()
{
    int idle = 0;
    // idle grows only on empty waits and resets on each connection, so with idleTimeoutMs 1000 the
    // thread ends after ten quiet 100 ms waits.
    while (!stopping && idle < idleTimeoutMs) {
        if (!waitFor(listenFd, POLLIN, stopCheckMs)) {
            idle += stopCheckMs;
            continue;
        }
        idle = 0;
        // A failed accept ends the serving thread for good.
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            fail(QStringLiteral("accept failed"));
            return;
        }
        serveOne(client);
    }
}

void ForwardProxy::serveOne(int client)
{
    QByteArray received;
    char buffer[65536];
    int headEnd = -1;
    // Bytes that arrive along with the head are kept in rest and forwarded after it, so nothing
    // already read is lost.
    while (headEnd < 0) {
        if (!waitFor(client, POLLIN, ioTimeoutMs)) {
            ::close(client);
            return;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ::close(client);
            return;
        }
        received.append(buffer, int(n));
        const int blank = received.indexOf("\r\n\r\n");
        if (blank >= 0)
            headEnd = blank + 4;
    }
    const QByteArray head = received.left(headEnd);
    const QByteArray rest = received.mid(headEnd);
    {
        std::lock_guard<std::mutex> lock(mutex);
        heads.append(head);
    }

    // Drops the final blank line, splits on LF and trims away the CR; missing request-line parts
    // become empty.
    QList<QByteArray> lines = head.left(head.size() - 4).split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    const QList<QByteArray> requestLine = lines.value(0).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const QByteArray version = requestLine.value(2);

    if (!options.credentials.isEmpty()) {
        // Header names are matched case-insensitively, but the value must equal "Basic " plus the
        // base64 of credentials exactly.
        const QByteArray expected = "Basic " + options.credentials.toBase64();
        bool authorized = false;
        for (const QByteArray &line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "proxy-authorization" &&
                line.mid(colon + 1).trimmed() == expected)
                authorized = true;
        }
        if (!authorized) {
            sendAll(client, statusReply(407, "Proxy Authentication Required",
                                        "Proxy-Authenticate: Basic realm=\"test proxy\"\r\n"));
            closeGracefully(client);
            return;
        }
    }

    QString host;
    int port = 0;
    QByteArray forwardHead;
    if (method == "CONNECT") {
        const int colon = target.lastIndexOf(':');
        host = QString::fromLatin1(target.left(colon));
        // A port that is not a number becomes 0, which the host check below turns into a 502.
        port = target.mid(colon + 1).toInt();
    } else {
        const QUrl url(QString::fromLatin1(target));
        if (!url.isValid() || url.scheme() != QLatin1String("http")) {
            sendAll(client, statusReply(400, "Bad Request"));
            closeGracefully(client);
            return;
        }
        host = url.host();
        port = url.port(80);
        QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (url.hasQuery())
            path += "?" + url.query(QUrl::FullyEncoded).toLatin1();
        forwardHead = method + " " + path + " " + version + "\r\n";
        for (const QByteArray &line : lines.mid(1)) {
            // Proxy-Authorization lines are dropped so the credentials never reach upstream; other
            // lines are passed on trimmed.
            if (!line.toLower().startsWith("proxy-authorization:"))
                forwardHead += line + "\r\n";
        }
        forwardHead += "\r\n";
    }

    int upstream = -1;
    // The host only has to be listed (case-insensitively); the connection itself uses just the
    // port.
    if (options.hosts.contains(host, Qt::CaseInsensitive) && port > 0 && port < 65536)
        upstream = LoopbackSocket::connectTo(quint16(port));
    if (upstream < 0) {
        sendAll(client, statusReply(502, "Bad Gateway"));
        closeGracefully(client);
        return;
    }
    if (method == "CONNECT") {
        // A nonzero connectStatus refuses the tunnel even though upstream was reachable.
        if (options.connectStatus) {
            sendAll(client, statusReply(options.connectStatus, "Refused"));
            ::close(upstream);
            closeGracefully(client);
            return;
        }
        // Bytes the client sent right after the CONNECT head go upstream before relaying starts,
        // which keeps the stream in order.
        if (!sendAll(client, QByteArrayLiteral("HTTP/1.1 200 Connection established\r\n\r\n")) ||
            (!rest.isEmpty() && !sendAll(upstream, rest))) {
            ::close(upstream);
            ::close(client);
            return;
        }
    } else if (!sendAll(upstream, forwardHead + rest)) {
        ::close(upstream);
        ::close(client);
        return;
    }
    // relay returns when both sides finish, or on a timeout or failed send; both sockets are
    // closed here in every case.
    relay(client, upstream);
    ::close(upstream);
    ::close(client);
}
