// DownloadThread: the setup's worker. On its own thread it asks the update
// service for the newest version, then makes up to three download attempts.
// It reports only through its three signals, which the constructor connects to
// the owner's slots of the same names (output, progressSetRange,
// progressSetValue); it never touches a widget. stop() may be called from any
// thread; the worker notices it at fixed checkpoints.
#pragma once

#include "installedversion.h"

#include <QReadWriteLock>
#include <QString>
#include <QThread>

class DownloadThread : public QThread
{
    Q_OBJECT

public:
    // owner receives the signals; installedVersion is read once, on the worker
    // thread, when the update query builds its request, so it must outlive the
    // worker and stay unchanged while it runs.
    DownloadThread(QObject *owner, const InstalledVersion &installedVersion,
                   QObject *parent = nullptr);
    ~DownloadThread() override;

    // Sets the stop flag for good; never cleared again.
    void stop();
    bool isStopped() const;

    // The update service's URL; the build setting unless replaced before start().
    QString serviceEndpoint() const { return endpoint; }
    void setServiceEndpoint(const QString &url) { endpoint = url; }

signals:
    void output(const QString &str);
    void progressSetRange(int minimum, int maximum);
    void progressSetValue(int value);

protected:
    void run() override;

private:
    bool queryUpdateInfo();
    bool downloadAndInstall();

    bool stopRequested;
    mutable QReadWriteLock stopLock;
    qint64 bytesWritten = 0;
    QObject *owner;
    const InstalledVersion &installedVersion;
    QString endpoint;
};
