// ScriptedHttpServer: a loopback HTTP server for tests of the update-service
// client. It listens on 127.0.0.1 on a free port and plays a fixed script, one
// reply per connection, in order: it reads the request (the header and as many
// body bytes as its Content-Length says), records the exact request bytes,
// sends the reply's canned bytes unchanged and closes the connection.
// It stops by itself when the script is done or when no client connects within
// the idle time; the destructor waits for that. With a certificate and key it
// speaks TLS instead of plain TCP.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class ScriptedHttpServer
{
public:
    struct Reply {
        QByteArray bytes;
        // After the bytes, keep sending filler until the client hangs up.
        bool endless = false;
        // Send the bytes in pieces of this size, each flushed on its own
        // (0: all at once).
        int pieceSize = 0;
        // When not negative: read this many bytes of the request, then hang
        // up (TLS close, FIN, then a reset for the unread rest) without replying.
        int hangUpAfter = -1;
        // After the bytes, send nothing more but keep the connection open
        // until the client hangs up (plain connections only).
        bool stall = false;
        // Pause between two blocks of filler, so that a test can act while
        // the client is still receiving.
        int fillerPauseMs = 0;
        // When not negative: after the bytes, send exactly this many bytes of
        // filler (then go on as the flags below say).
        qint64 fillerBytes = -1;
        // Size of one block of filler (1: a trickle).
        int fillerBlock = 65536;
        // The filler's block when not empty (in place of fillerBlock bytes of
        // 'x'), sent again and again: records of a stream, for one.
        QByteArray filler = {};
        // After the bytes and any filler, reset the connection instead of
        // closing it (plain connections only).
        bool reset = false;
    };

    struct Tls {
        QString certificateFile; // PEM, may hold the chain
        QString keyFile;         // PEM
    };

    explicit ScriptedHttpServer(const QList<Reply> &script, int idleTimeoutMs = 30000);
    ScriptedHttpServer(const QList<Reply> &script, const Tls &tls, int idleTimeoutMs = 30000);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer &) = delete;
    ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

    // Shorthand for plain replies.
    static QList<Reply> replies(const QList<QByteArray> &bytes);

    bool isListening() const { return listenFd >= 0; }
    quint16 port() const { return listenPort; }
    // http://127.0.0.1:PORT/cgi-bin/orvexa/cgi (https:// with TLS), or with host
    // and path of the caller's choice.
    QString endpoint(const QString &host = QStringLiteral("127.0.0.1"),
                     const QString &path = QStringLiteral("/cgi-bin/orvexa/cgi")) const;

    // The requests received so far, byte for byte, in order.
    QList<QByteArray> requests() const;
    // Number of connections accepted so far.
    int connections() const { return accepted.load(); }
    // Waits until the script is done (or the server gave up); true when done.
    bool waitForFinished();
    // Text of the last failure of the server itself (empty when none).
    QString errorString() const;

private:
    struct Connection;
    void serve();
    bool serveOne(const Reply &reply);
    void fail(const QString &message);

    QList<Reply> script;
    int idleTimeoutMs;
    Tls tls;
    void *tlsContext = nullptr; // SSL_CTX
    int listenFd = -1;
    quint16 listenPort = 0;
    std::atomic<int> accepted{0};
    mutable std::mutex mutex;
    QList<QByteArray> received;
    QString error;
    std::thread thread;
};
