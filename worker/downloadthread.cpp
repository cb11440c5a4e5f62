/*
 * Runs the update on the worker's thread: one GetUpdateInfo query keeps the newest offered
 * version, then each attempt downloads that package into the working folder, checks every file's
 * size and MD5, checks the installer's publisher and starts it. Each step of an attempt returns an
 * ending or none, and the first ending is the attempt's outcome; only a failed verification leads
 * to another attempt. Status lines reach the owner through the output signal, translated, and the
 * setup log in English. stop() sets the shared flag and interrupts the transport; the download,
 * verify and trust steps check the flag and end with Stopped.
 */
#include "downloadthread.h"

#include "attachmentsink.h"
#include "clienttransport.h"
#include "downloadpackage.h"
#include "elevatedlaunch.h"
#include "filedigest.h"
#include "packagetrust.h"
#include "servicecallsummary.h"
#include "setuplog.h"
#include "tarvelsettings.h"
#include "updateservice.h"
#include "updateservicecalls.h"
#include "usablename.h"
#include "workingfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QUrl>
#include <QWriteLocker>

#include <string>

namespace
{
// Download attempts of one run, at most.
constexpr int maxAttempts = 3;

// What the exit code keeps when the shell had no process to ask.
constexpr unsigned long noExitCode = ~0ul;

// Takes the length from the string itself, so an embedded zero byte does not cut the text short.
QString text(const std::string &value)
{
    return QString::fromUtf8(value.data(), int(value.size()));
}

// "Tarvel 3.1.0.7, 3.2.0.1": an entry's application and the versions it holds.
QString applicationText(const xUpdateServiceNS2__Application *application)
{
    // A missing application or name gives a placeholder, so every entry still yields a line.
    if (!application)
        return QStringLiteral("no application");
    QString line = application->ApplicationName ? text(application->ApplicationName->Name)
                                                : QStringLiteral("(no name)");
    QStringList versions;
    // Parts without a version object are left out; with none left the line ends in "(no version)".
    for (const auto *part : application->ApplicationPart) {
        if (part && part->Version)
            versions << versionText(part->Version->Major, part->Version->Minor,
                                    part->Version->Maintanence, part->Version->Build);
    }
    return line + QLatin1Char(' ') +
           (versions.isEmpty() ? QStringLiteral("(no version)")
                               : versions.join(QStringLiteral(", ")));
}

// "CN=..., O=..." as the publisher check compares it.
QString subjectText(const std::wstring &commonName, const std::wstring &organization)
{
    return QStringLiteral("CN=%1, O=%2")
        .arg(QString::fromStdWString(commonName), QString::fromStdWString(organization));
}

// The answer's AuthStatus and each entry's ApplicationStatus, application and
// versions, one line each.
template<typename Entry>
QStringList answerLines(struct soap *context, const char *operation,
                        xUpdateServiceNS2__AuthStatus authStatus,
                        const std::vector<Entry *> &entries)
{
    const QString name = QString::fromLatin1(operation);
    // The first line sums up the answer, such as "GetUpdateInfo: AuthStatus <status>, 2 entries";
    // each entry follows on its own line, numbered from 1.
    QStringList lines{
        name + QStringLiteral(": AuthStatus ") +
        QString::fromLatin1(soap_xUpdateServiceNS2__AuthStatus2s(context, authStatus)) +
        QStringLiteral(", %1 entries").arg(entries.size())};
    int number = 0;
    for (const Entry *entry : entries) {
        ++number;
        // A nil entry still gets its numbered line, so the numbers match the positions in the
        // answer.
        lines << (entry ? QStringLiteral("%1: entry %2: ApplicationStatus %3, %4")
                              .arg(name, QString::number(number),
                                   QString::fromLatin1(soap_xUpdateServiceNS2__ApplicationStatus2s(
                                       context, entry->ApplicationStatus)),
                                   applicationText(entry->Application))
                        : QStringLiteral("%1: entry %2: nil").arg(name).arg(number));
    }
    return lines;
}
} // namespace

// Both texts take the same arguments; the window gets the translation of sourceText, the log its
// English source, so the log reads alike whatever the interface language.
template<typename... Args> void DownloadThread::report(const char *sourceText, const Args &...args)
{
    QString shown = tr(sourceText);
    QString english = QString::fromUtf8(sourceText);
    if constexpr (sizeof...(Args) > 0) {
        // One arg() for all: a name holding "%2" stays as it is.
        shown = shown.arg(args...);
        english = english.arg(args...);
    }
    emit output(shown);
    // The prefix sets status lines apart from the call, route and file records in the same log.
    record(QStringLiteral("status: ") + english);
}

// Without a setup log every record is dropped; report still emits its line to the owner.
void DownloadThread::record(const QString &line) const
{
    if (setupLog)
        setupLog->write(line);
}

void DownloadThread::recordCall(const char *operation, qint64 milliseconds,
                                const QString &more) const
{
    // The summary comes first, then the route the transport took: direct, direct from a source, or
    // through a proxy with its source.
    struct soap *context = &updateService;
    record(serviceCallSummary(context, operation, milliseconds) + more);
    const ClientTransportRoute route = clientTransportRoute(context);
    const QString proxy = text(route.proxy);
    const QString source = text(route.source);
    record(QString::fromLatin1(operation) + QStringLiteral(": route ") +
           (proxy.isEmpty() ? (source.isEmpty() ? QStringLiteral("direct")
                                                : QStringLiteral("direct, from ") + source)
                            : QStringLiteral("proxy %1, from %2").arg(proxy, source)));
    // After a stop the call failed because stop() interrupted it, so a connection diagnosis would
    // mislead.
    if (isStopped())
        return;
    // Whose connection failed: the first question about a call that failed.
    const QUrl url(endpoint);
    const QString service =
        QStringLiteral("%1:%2")
            .arg(url.host())
            .arg(url.port(
                url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
    // At most one connection line: a TLS failure first, then an unreachable proxy, then an
    // unreachable service; a call with none of these gets none.
    if (context->error == SOAP_SSL_ERROR)
        record(QStringLiteral("connection: TLS with the service at %1 failed").arg(service));
    else if (route.notConnected && !proxy.isEmpty())
        record(QStringLiteral("connection: could not connect to the proxy %1 (from %2)")
                   .arg(proxy, source));
    else if (route.notConnected)
        record(QStringLiteral("connection: could not connect to the service at %1").arg(service));
}

// The endpoint and the expected publisher come from the built-in settings; the publisher holds the
// signer's CN and O as wide strings, with the trust anchors.
DownloadThread::DownloadThread(QObject *owner, const InstalledVersion &installedVersion,
                               QObject *parent)
    : QThread(parent)
    , owner(owner)
    , installedVersion(installedVersion)
    , endpoint(QString::fromUtf8(TarvelSettings::serviceEndpoint))
    , publisher{QString::fromUtf8(TarvelSettings::installerPublisherCN).toStdWString(),
                QString::fromUtf8(TarvelSettings::installerPublisherO).toStdWString(),
                TarvelSettings::installerTrustAnchors}
{
    // String-based connections: the owner is any receiver with these slots
    // (the dialog, or the command-line checker), not a type the worker knows.
    connect(this, SIGNAL(output(QString)), owner, SLOT(output(QString)));
    // These signals are emitted from run(); Qt's automatic connection queues them when the owner
    // lives in another thread, so the slots run on the owner's thread.
    connect(this, SIGNAL(downloadStarted(qint64)), owner, SLOT(downloadStarted(qint64)));
    connect(this, SIGNAL(downloadProgress(qint64, qint64)), owner,
            SLOT(downloadProgress(qint64, qint64)));
}

DownloadThread::~DownloadThread()
{
    // The working folder goes with the worker, whatever the run's ending.
    removeWorkingFolder();
}

void DownloadThread::stop()
{
    // The flag comes first: code that resumes after the interrupted call then sees isStopped() and
    // ends with Stopped rather than a failure (see download).
    stopFlag.stop();
    interruptClientTransport(&updateService);
}

bool DownloadThread::isStopped() const
{
    return stopFlag.isStopped();
}

void DownloadThread::run()
{
    ::setServiceEndpoint(updateService, endpoint.toUtf8().constData());
    // The endpoint is logged before the first call, so the log names the service that every later
    // call line refers to.
    record(QStringLiteral("service endpoint: ") + endpoint);
    report(QT_TR_NOOP("Connecting to the Update Service. Please wait."));
    // The query's outcome is kept: downloadAndInstall returns it when nothing was offered.
    lastOutcome = queryUpdateInfo();
    // A failed verification asks for another attempt: three at most.
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        // Each attempt starts over with the working folder; verifications that fail, fail, then
        // pass end with the third attempt's outcome, and three failures leave VerificationFailed.
        lastOutcome = downloadAndInstall();
        if (lastOutcome != Outcome::VerificationFailed)
            break;
    }
    // Reported whatever the outcome, stops included.
    report(QT_TR_NOOP("Done."));
    // The exit status is the program's to record: a stop changes it.
    record(QStringLiteral("outcome: ") + QLatin1String(outcomeName(lastOutcome)));
}

void DownloadThread::considerVersion(quint32 major, quint32 minor, quint32 maintenance,
                                     quint32 build, qint64 size)
{
    const Version offer{major, minor, maintenance, build};
    // Only a strictly older offer is ignored: an equal one replaces the kept size, so among equal
    // versions the last part seen gives the size.
    if (offer < newestVersion)
        return;
    newestVersion = offer;
    newestSize = size;
}

DownloadThread::Outcome DownloadThread::queryUpdateInfo()
{
    struct soap *context = &updateService;
    // The installed version in the request's form, from the InstalledVersion passed to the
    // constructor.
    const RequestVersion installed{quint32(installedVersion.major), quint32(installedVersion.minor),
                                   quint32(installedVersion.maintenance),
                                   quint32(installedVersion.build)};
    // Allocated in the gSOAP context, which owns it, rather than by this method.
    auto *response = soap_new__xUpdateServiceNS2__UpdateInfoResponse(context);

    QElapsedTimer duration;
    duration.start();
    // The time around the call goes into the call summary whether or not the call succeeded.
    const int error = getUpdateInfo(updateService, installed, *response);
    recordCall("GetUpdateInfo", duration.elapsed());
    // Answer lines are logged only for a call that brought a body; a failed call leaves just its
    // summary and route.
    if (error == SOAP_OK && response->UpdateInfoResponseBODY) {
        const auto *answer = response->UpdateInfoResponseBODY;
        for (const QString &line : answerLines(context, "GetUpdateInfo", answer->AuthStatus,
                                               answer->UpdateInfoResponsePart))
            record(line);
    }

    // Nil entries carry nothing; an answer of only nil entries is an empty one.
    std::vector<xUpdateServiceNS2__UpdateInfoResponsePart *> entries;
    if (error == SOAP_OK && response->UpdateInfoResponseBODY) {
        for (auto *entry : response->UpdateInfoResponseBODY->UpdateInfoResponsePart) {
            if (entry)
                entries.push_back(entry);
        }
    }
    // A failed call, a missing body and an answer of only nil entries all end here.
    if (entries.empty()) {
        report(QT_TR_NOOP("The Update Service is unavailable."));
        return Outcome::ServiceUnavailable;
    }
    // Every entry is looked at: each that offers no new version reports the up-to-date line, and
    // each new-version entry with a named application passes its parts' versions to
    // considerVersion.
    for (auto *entry : entries) {
        if (entry->ApplicationStatus != xUpdateServiceNS2__ApplicationStatus__newversion) {
            report(QT_TR_NOOP("No updates detected. The application is already up to date."));
            continue;
        }
        const xUpdateServiceNS2__Application *application = entry->Application;
        // Without an application or its name the entry offers nothing.
        if (!application || !application->ApplicationName)
            continue;
        // The last named new-version entry gives the name, even when its versions lose to an
        // earlier entry's.
        applicationName = text(application->ApplicationName->Name);
        for (const auto *part : application->ApplicationPart) {
            if (part && part->Version)
                considerVersion(part->Version->Major, part->Version->Minor,
                                part->Version->Maintanence, part->Version->Build, part->Size);
        }
    }
    // Written even when nothing was considered; downloadAndInstall tells the cases apart by
    // newestVersion.isNull().
    record(QStringLiteral("offer: %1 %2, %3 bytes")
               .arg(applicationName.isEmpty() ? QStringLiteral("(no name)") : applicationName,
                    versionText(newestVersion), QString::number(newestSize)));
    // Always NothingNewer here: whether anything is to be downloaded is read from newestVersion,
    // not from this outcome.
    return Outcome::NothingNewer;
}

bool DownloadThread::verifyFile(const xUpdateServiceNS2__ApplicationPartFile &file,
                                QString &installerPath) const
{
    const QString publicName = text(file.PublicFilePath);
    // Both the id and the published name must pass isUsableName, or the file fails before anything
    // on disk is touched.
    if (!file.AttachmentUUID || !isUsableName(text(*file.AttachmentUUID)) ||
        !isUsableName(publicName) || !hasWorkingFolder()) {
        record(
            QStringLiteral("file %1: failed: no usable name or no working folder").arg(publicName));
        return false;
    }
    // The sink wrote the attachment under its id; the rename gives it its published name.
    const QString attachmentPath = workingFolder.absoluteFilePath(text(*file.AttachmentUUID));
    const QString targetPath = workingFolder.absoluteFilePath(publicName);
    // Published names may sit in subfolders of the package.
    QDir().mkpath(QFileInfo(targetPath).absolutePath());
    // Never replaces an existing file; one left under its id fails below.
    QFile::rename(attachmentPath, targetPath);
    // The last file in package order whose name ends in ".exe" becomes the installer, whether or
    // not it passes its check.
    if (targetPath.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        installerPath = targetPath;
    // The digest only once the size matches.
    const qint64 size = fileSize(targetPath);
    const QString md5 =
        size == qint64(file.Size) ? fileMd5(targetPath, [this] { return isStopped(); }) : QString();
    // The declared MD5 is compared and logged in lower case.
    const bool passed = size == qint64(file.Size) && md5 == text(file.MD5).toLower();
    // One line per file with both sides; a size mismatch is named first, since without a matching
    // size no digest is computed.
    record(QStringLiteral("file %1: declared %2 bytes, MD5 %3; received %4 bytes, MD5 %5; %6")
               .arg(publicName, QString::number(file.Size), text(file.MD5).toLower(),
                    QString::number(size), md5.isEmpty() ? QStringLiteral("not computed") : md5,
                    passed                      ? QStringLiteral("passed")
                    : size != qint64(file.Size) ? QStringLiteral("failed: size differs")
                                                : QStringLiteral("failed: MD5 differs")));
    return passed;
}

QString DownloadThread::trustReason(const PackageTrust &trust) const
{
    // When the check found no signer subject, the line ends in "found no signer" after the
    // expected subject.
    return QStringLiteral("%1; expected %2, found %3")
        .arg(QLatin1String(trustFailureName(trust.failure())),
             subjectText(publisher.commonName, publisher.organization),
             trust.foundSubject().empty() ? QStringLiteral("no signer")
                                          : QString::fromStdWString(trust.foundSubject()));
}

DownloadThread::Outcome DownloadThread::refuseUntrusted(const QString &file, const QString &reason)
{
    // The log gets the file, with native separators, and the reason; the user gets a single line.
    // Both the trust check and the unchanged check end here.
    record(QStringLiteral("publisher check: %1 refused").arg(QDir::toNativeSeparators(file)));
    record(QStringLiteral("publisher check: ") + reason);
    //: Shown instead of starting the installer: its signature is missing, broken, not
    //: trusted or not the expected publisher's.
    report(QT_TR_NOOP("The installer's signature could not be verified."));
    return Outcome::InstallerUntrusted;
}

DownloadThread::Outcome DownloadThread::downloadAndInstall()
{
    // A stop between attempts ends the run before the folder is prepared again.
    if (isStopped())
        return Outcome::Stopped;
    // Prepared before the offer check, so even a run with nothing on offer goes through
    // prepareWorkingFolder.
    prepareWorkingFolder();
    // Nothing on offer: the update query's ending stands.
    if (newestVersion.isNull())
        return lastOutcome;
    // The answer lives for the whole attempt: packageFiles points into it while the files are
    // verified.
    __xUpdateServiceNS1__DownloadUpdateResponse answer;
    // The first step that gives an ending ends the attempt with it.
    if (const auto ended = download(answer))
        return *ended;
    QString installerPath;
    // download gives no ending only when packageFiles found a file list, so the dereference always
    // has a list.
    if (const auto ended = verify(*packageFiles(answer), installerPath))
        return *ended;
    // Holds every checked file unchanged until the installer has been started.
    PackageTrust trust;
    if (const auto ended = checkTrust(installerPath, trust))
        return *ended;
    return launch(installerPath, trust);
}

std::optional<DownloadThread::Outcome>
DownloadThread::download(__xUpdateServiceNS1__DownloadUpdateResponse &answer)
{
    report(
        //: %1 is the application's name, %2 to %5 the four numbers of its version.
        QT_TR_NOOP("There is a newer version of %1 %2.%3.%4.%5."), applicationName,
        QString::number(newestVersion.major), QString::number(newestVersion.minor),
        QString::number(newestVersion.maintenance), QString::number(newestVersion.build));
    // Emitted before the stop check, so each attempt resets the owner's progress, with the offer's
    // size as the total.
    emit downloadStarted(newestSize);
    // A new sink per attempt: its count starts at zero, and each block reports the bytes written
    // so far against the offered size, not the reply's declared total.
    AttachmentSink sink(
        &answer, stopFlag, [this](qint64 bytes) { emit downloadProgress(bytes, newestSize); },
        [this](const QString &line) { record(line); });

    if (isStopped())
        return Outcome::Stopped;
    report(QT_TR_NOOP("Downloading..."));
    QElapsedTimer duration;
    duration.start();
    // Returns once the reply and its attachments are read, or once stop() interrupts the transport
    // or the sink refuses a block.
    const int error = downloadUpdate(
        updateService,
        {newestVersion.major, newestVersion.minor, newestVersion.maintenance, newestVersion.build},
        sink, answer);
    // The bytes written are logged with the call, also for a call that failed partway.
    recordCall("DownloadUpdate", duration.elapsed(),
               QStringLiteral(", %1 bytes of attachments written").arg(sink.bytesWritten()));
    if (error == SOAP_OK && answer.xUpdateServiceNS2__DownloadUpdateResponse &&
        answer.xUpdateServiceNS2__DownloadUpdateResponse->DownloadUpdateResponseBODY) {
        const auto *body =
            answer.xUpdateServiceNS2__DownloadUpdateResponse->DownloadUpdateResponseBODY;
        for (const QString &line : answerLines(&updateService, "DownloadUpdate", body->AuthStatus,
                                               body->DownloadUpdateResponsePart))
            record(line);
    }
    // A reply without a file list counts as a failed transfer even when the call itself succeeded.
    if (error != SOAP_OK || !packageFiles(answer)) {
        report(QT_TR_NOOP("The operation failed."));
        // A stop interrupts the call: the same line, but the run was stopped.
        return isStopped() ? Outcome::Stopped : Outcome::TransferFailed;
    }
    return std::nullopt;
}

std::optional<DownloadThread::Outcome>
DownloadThread::verify(const std::vector<xUpdateServiceNS2__ApplicationPartFile *> &package,
                       QString &installerPath)
{
    report(QT_TR_NOOP("Verifying..."));
    bool allPassed = true;
    // Every file is checked even after one failed, so the log and the window list each file's
    // result.
    for (const auto *file : package) {
        if (isStopped())
            return Outcome::Stopped;
        // A nil entry fails, with an empty name in its line.
        const QString publicName = file ? text(file->PublicFilePath) : QString();
        const bool passed = file && verifyFile(*file, installerPath);
        // A stop during the digest leaves the file unjudged.
        if (isStopped())
            return Outcome::Stopped;
        if (passed) {
            //: %1 is the file's name in the package.
            report(QT_TR_NOOP("%1: succeeded"), publicName);
        } else {
            allPassed = false;
            //: %1 is the file's name in the package.
            report(QT_TR_NOOP("%1: failed"), publicName);
        }
    }
    if (isStopped())
        return Outcome::Stopped;
    // Any failed file makes run() try again, up to maxAttempts.
    if (!allPassed)
        return Outcome::VerificationFailed;
    // Without an installer nothing can run: a broken package, and another
    // download would bring the same.
    if (installerPath.isEmpty()) {
        // The user sees the same lines as when the shell cannot start an installer; only the log
        // says which case it was.
        report(QT_TR_NOOP("Uncompressing..."));
        record(QStringLiteral(
            "launch: the package holds no installer (no file name ends in \".exe\")"));
        report(QT_TR_NOOP("The installer could not be started."));
        return Outcome::LaunchFailed;
    }
    return std::nullopt;
}

std::optional<DownloadThread::Outcome> DownloadThread::checkTrust(const QString &installerPath,
                                                                  PackageTrust &trust)
{
    // The check can end early once the stop flag is set.
    trust.watchStop([this] { return isStopped(); });
    QString refused;
    // With trust checking off every installer counts as trusted; otherwise verify checks the
    // working folder's files against the expected publisher and puts a refused file's name in
    // refused.
    const bool trusted = !isTrustChecked() || trust.verify(workingFolder.absolutePath(),
                                                           installerPath, publisher, refused);
    // A check ended by a stop judged nothing.
    if (isStopped())
        return Outcome::Stopped;
    if (!trusted)
        return refuseUntrusted(refused, trustReason(trust));
    return std::nullopt;
}

DownloadThread::Outcome DownloadThread::launch(const QString &installerPath,
                                               const PackageTrust &trust)
{
    report(QT_TR_NOOP("Uncompressing..."));
    record(QStringLiteral("installer: ") + QDir::toNativeSeparators(installerPath));
    // With installEnabled off, every check still runs but nothing is started, and the run ends
    // with VerifiedOnly.
    if (installEnabled) {
        // The files checked above must still be the ones in the folder.
        QString changed;
        if (isTrustChecked() && !trust.isUnchanged(changed))
            return refuseUntrusted(changed, QStringLiteral("changed after it was checked"));
        // The shell wants the system's own separators.
        const std::wstring installer = QDir::toNativeSeparators(installerPath).toStdWString();
        // Left at noExitCode when no exit code came back, which the log shows as unknown.
        unsigned long exitCode = noExitCode;
        const bool started = runElevated(nullptr, installer.c_str(), nullptr, nullptr, &exitCode);
        if (!started) {
            // Declined elevation, a blocked file, no program for it: nothing
            // ran, and another download would not change that.
            record(QStringLiteral("launch: the shell could not start the installer"));
            report(QT_TR_NOOP("The installer could not be started."));
            return Outcome::LaunchFailed;
        }
        // Not judged: installers also end with non-zero codes when they
        // succeeded (a restart pending, for one).
        record(QStringLiteral("launch: started; installer's exit code ") +
               (exitCode == noExitCode ? QStringLiteral("unknown") : QString::number(exitCode)));
    } else {
        record(QStringLiteral("launch: skipped (installing is off)"));
    }
    // Both lines follow whatever exit code the installer gave.
    report(QT_TR_NOOP("Installing..."));
    report(QT_TR_NOOP("Cleaning up..."));
    return installEnabled ? Outcome::Installed : Outcome::VerifiedOnly;
}
