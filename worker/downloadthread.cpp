#include "downloadthread.h"

#include "tarvelsettings.h"

#include <QReadLocker>
#include <QWriteLocker>

DownloadThread::DownloadThread(QObject *owner, const InstalledVersion &installedVersion,
                               QObject *parent)
    : QThread(parent)
    , owner(owner)
    , installedVersion(installedVersion)
    , endpoint(QString::fromUtf8(TarvelSettings::serviceEndpoint))
{
    {
        QWriteLocker locker(&stopLock);
        stopRequested = false;
    }
    // String-based connections: the owner is any receiver with these slots
    // (the dialog, or the command-line checker), not a type the worker knows.
    connect(this, SIGNAL(output(QString)), owner, SLOT(output(QString)));
    connect(this, SIGNAL(progressSetRange(int, int)), owner, SLOT(progressSetRange(int, int)));
    connect(this, SIGNAL(progressSetValue(int)), owner, SLOT(progressSetValue(int)));
}

DownloadThread::~DownloadThread() = default;

void DownloadThread::stop()
{
    QWriteLocker locker(&stopLock);
    stopRequested = true;
}

bool DownloadThread::isStopped() const
{
    QReadLocker locker(&stopLock);
    return stopRequested;
}

void DownloadThread::run()
{
    emit output(tr("Connecting to the Update Service. Please wait."));
    queryUpdateInfo();
    // A failed verification (or a stop) asks for another attempt: three at most.
    if (!downloadAndInstall() && !downloadAndInstall())
        downloadAndInstall();
    emit output(tr("Done."));
}

bool DownloadThread::queryUpdateInfo()
{
    return true;
}

bool DownloadThread::downloadAndInstall()
{
    return true;
}
