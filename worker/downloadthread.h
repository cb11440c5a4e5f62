// DownloadThread: the setup's worker. On its own thread it asks the update
// service for the newest version, then makes up to three download attempts,
// each into a fresh working folder, verifies every file by size and MD5 and
// starts the installer elevated. It reports only through its three signals,
// which the constructor connects to the owner's slots of the same names
// (output, downloadStarted, downloadProgress); it never touches a widget.
// Progress is in bytes; a receiver that shows it in int units (a progress
// bar) scales it itself (progressscale.h).
// stop() may be called from another thread; the worker and its attachment
// sink notice it at fixed checkpoints.
#pragma once

#include "installedversion.h"
#include "installertrust.h"
#include "setupoutcome.h"
#include "stopflag.h"
#include "version.h"

#include <QString>
#include <QThread>

#include <optional>
#include <vector>

class PackageTrust;
class SetupLog;
class xUpdateServiceNS2__ApplicationPartFile;
struct __xUpdateServiceNS1__DownloadUpdateResponse;

class DownloadThread : public QThread
{
    Q_OBJECT

public:
    // How the last run ended; setupoutcome.h says what each ending means.
    using Outcome = SetupOutcome;

    // owner receives the signals; installedVersion is read once, on the worker
    // thread, when the update query builds its request, so it must outlive the
    // worker and stay unchanged while it runs.
    DownloadThread(QObject *owner, const InstalledVersion &installedVersion,
                   QObject *parent = nullptr);
    // Removes the last working folder; the thread must have ended.
    ~DownloadThread() override;

    // Sets the stop flag for good (never cleared again) and interrupts the
    // update-service call in progress, so that the thread ends within moments
    // in any state but one: a running installer is still waited for.
    void stop();
    bool isStopped() const;

    // The update service's URL: the build setting unless replaced before start().
    QString serviceEndpoint() const { return endpoint; }
    void setServiceEndpoint(const QString &url) { endpoint = url; }

    // Whether a verified installer is started; on by default.
    void setInstallEnabled(bool enabled) { installEnabled = enabled; }

    // Whose signature the installer must carry: the build settings unless
    // replaced before start(). An empty common name starts it unchecked.
    void setInstallerPublisher(const InstallerPublisher &expected) { publisher = expected; }
    const InstallerPublisher &installerPublisher() const { return publisher; }

    Outcome outcome() const { return lastOutcome; }

    // Where the run is recorded (English lines, service calls, files, the
    // launch); none by default. Must outlive the run.
    void setSetupLog(SetupLog *log) { setupLog = log; }

    // The newest-version rule: an offer that is not older than the newest one
    // so far replaces it, size included, so among equal versions the last wins.
    void considerVersion(quint32 major, quint32 minor, quint32 maintenance, quint32 build,
                         qint64 size);
    Version offeredVersion() const { return newestVersion; }
    qint64 offeredSize() const { return newestSize; }

signals:
    void output(const QString &str);
    // A download attempt begins: `bytesTotal` is the offered size.
    void downloadStarted(qint64 bytesTotal);
    // After each block of the attempt's attachments: the bytes written so far.
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

protected:
    void run() override;

private:
    // Emits a status line in the chosen language and records it in English.
    template<typename... Args> void report(const char *sourceText, const Args &...args);
    void record(const QString &line) const;
    // A service call's summary, its route and, when it got no connection,
    // whose connection failed.
    void recordCall(const char *operation, qint64 milliseconds, const QString &more = {}) const;

    // The update query: the newest version on offer and its size. Returns
    // the run's ending when no attempt follows it.
    Outcome queryUpdateInfo();
    // One download attempt, as its steps: prepare a fresh working folder,
    // download, verify, check the publisher, launch. Returns how it ended;
    // VerificationFailed asks for another attempt.
    Outcome downloadAndInstall();
    // Each step returns the attempt's ending, or nothing to go on.
    std::optional<Outcome> download(__xUpdateServiceNS1__DownloadUpdateResponse &answer);
    // Verifies every file of the package; the last ".exe" becomes installerPath.
    std::optional<Outcome>
    verify(const std::vector<xUpdateServiceNS2__ApplicationPartFile *> &package,
           QString &installerPath);
    std::optional<Outcome> checkTrust(const QString &installerPath, PackageTrust &trust);
    Outcome launch(const QString &installerPath, const PackageTrust &trust);
    // Whether the installer's publisher is checked: an empty common name
    // starts it unchecked.
    bool isTrustChecked() const { return !publisher.commonName.empty(); }
    // Ends the attempt as the publisher check does when `file` (the installer
    // or other code of the package) did not pass it: nothing is started. The
    // log names the file, then `reason`.
    Outcome refuseUntrusted(const QString &file, const QString &reason);
    // Why `trust` refused a file, with the expected and the found subject.
    QString trustReason(const PackageTrust &trust) const;
    // Renames one received file to its published name and checks its size and
    // MD5; the last ".exe" so far becomes installerPath.
    bool verifyFile(const xUpdateServiceNS2__ApplicationPartFile &file,
                    QString &installerPath) const;

    StopFlag stopFlag;
    QObject *owner;
    const InstalledVersion &installedVersion;
    Version newestVersion;
    QString applicationName;
    // 64-bit: a package may be up to 4 GiB (the bar gets scaled values).
    qint64 newestSize = 0;

    QString endpoint;
    bool installEnabled = true;
    InstallerPublisher publisher;
    Outcome lastOutcome = Outcome::NotRun;
    SetupLog *setupLog = nullptr;
};
