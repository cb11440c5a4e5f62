// ReferenceServiceProcess: runs tarvel-update-service on a free loopback port
// for one test, serving a package folder, and stops it (SIGTERM) when
// destroyed. The service's stderr is kept for inspection; start-up failures
// leave their exit code.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class ReferenceServiceProcess
{
public:
    ReferenceServiceProcess() = default;
    ~ReferenceServiceProcess();
    ReferenceServiceProcess(const ReferenceServiceProcess &) = delete;
    ReferenceServiceProcess &operator=(const ReferenceServiceProcess &) = delete;

    // Starts the service and waits until it listens. extraArguments go after
    // --package and --listen. Returns false (with log() telling why) on failure.
    bool start(const QString &packageDir, const QStringList &extraArguments = {});
    // The same with exactly these arguments: true once it listens, false when
    // it ended (or did not start) first.
    bool startWith(const QStringList &arguments);
    // Sends SIGTERM and waits for the exit; true when it exited normally with 0.
    bool stop();
    // The two halves of stop(): send SIGTERM; wait up to msecs for the exit
    // (true when it exited normally with 0).
    void requestStop();
    bool waitForExit(int msecs);
    // After the process has ended: its exit code (-1 when it crashed).
    int exitCode() const;
    // Sends SIGHUP: the service reloads its package.
    void reload();

    // The endpoint URL that the service announced,
    // http://127.0.0.1:PORT/cgi-bin/orvexa/cgi.
    QString endpoint() const { return url; }
    quint16 port() const;
    qint64 processId() const { return process.processId(); }
    // Everything the service wrote to stderr so far.
    QString log();

    // Path of the built executable.
    static QString executable();

private:
    QProcess process;
    QByteArray output;
    QString url;
};
