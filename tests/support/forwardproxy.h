// ForwardProxy: a loopback HTTP forward proxy for tests of the client's proxy
// support. It listens on 127.0.0.1 on a free port and serves one connection
// at a time:
// - a request with an absolute URI ("POST http://host:port/path HTTP/1.1") is
//   passed to the origin with the request line in origin form and without its
//   Proxy-Authorization line, and the origin's reply is relayed back;
// - "CONNECT host:port" is answered with 200 and the bytes are relayed both
//   ways through the tunnel, or, with connectStatus set, answered with that
//   status and a small html page;
// - with credentials set, a request whose Proxy-Authorization line does not
//   carry them in the Basic scheme gets 407.
// Only the host names it is given resolve, all to 127.0.0.1 (names the
// system cannot resolve: a client that bypasses the proxy fails); others get
// 502. It records the header of every request it received, byte for byte. It
// stops by itself when no client connects within the idle time, and when
// destroyed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

class ForwardProxy
{
public:
    struct Options {
        QStringList hosts;      // names that resolve to 127.0.0.1
        QByteArray credentials; // "user:password" required when not empty
        int connectStatus = 0;  // answer CONNECT with this status (0: tunnel)
    };

    explicit ForwardProxy(const Options &options, int idleTimeoutMs = 30000);
    ~ForwardProxy();
    ForwardProxy(const ForwardProxy &) = delete;
    ForwardProxy &operator=(const ForwardProxy &) = delete;

    bool isListening() const { return listenFd >= 0; }
    quint16 port() const { return listenPort; }
    // The header of each request received (up to and with the empty line).
    QList<QByteArray> requestHeads() const;
    QString errorString() const;

private:
    void serve();
    void serveOne(int client);
    void fail(const QString &message);

    Options options;
    int idleTimeoutMs;
    int listenFd = -1;
    quint16 listenPort = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    QList<QByteArray> heads;
    QString error;
    std::thread thread;
};
