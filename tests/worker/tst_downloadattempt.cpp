// The worker against scripted update-service replies: the update query and
// its version rule, the download attempts with their verification and retry
// rules, the limits on what attachments may bring, the installer launch, the
// installer's publisher check and a stop while writing. A stop interrupts the
// process-wide client for good, so only the last test stops; the checker's
// fault table runs the other stops, one process each.
#include "downloadthread.h"
#include "progressscale.h"
#include "scriptedhttpserver.h"
#include "servicereplies.h"
#include "setuplog.h"
#include "soapreplies.h"
#include "threadfinish.h"
#include "workerlog.h"
#include "workingfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Tests the download worker against a ScriptedHttpServer that plays back canned update-service
// replies in order. Before each test, init makes a fresh temporary folder and points TMPDIR at its
// "tmp" subfolder, so the worker's working folder lands there. run() starts a DownloadThread,
// waits for it to finish and copies its outcome, the requests and the connection count. The checks
// then compare those with the lines, progress starts and byte values that WorkerLog collected.
// Installers in the replies are "#!" scripts that append a name to a record file, which shows
// which of them ran. The Outcome enum is registered as a metatype so it can serve as a QTest data
// column.
Q_DECLARE_METATYPE(DownloadThread::Outcome)

using namespace ServiceReplies;
using Lines = QStringList;
using Replies = QList<QByteArray>;

namespace
{
// The exact lines the worker logs. Tests compare whole lists of them, so any change in wording
// here or in the worker fails every row that expects it.
const char connecting[] = "Connecting to the Update Service. Please wait.";
const char unavailable[] = "The Update Service is unavailable.";
const char noUpdates[] = "No updates detected. The application is already up to date.";
// downloadOutcomes expects this line right after offer() with no arguments, so that reply is taken
// to offer Tarvel 3.1.0.7.
const char newer[] = "There is a newer version of Tarvel 3.1.0.7.";
const char done[] = "Done.";
const char failedOperation[] = "The operation failed.";
// The ending of a package that passed and has an .exe. installerPublisherCheck expects these lines
// even with installing off (VerifiedOnly), so they are logged whether or not the installer is
// started.
const Lines installing{"Uncompressing...", "Installing...", "Cleaning up..."};

// The lines of one attempt that got as far as verification.
Lines attempt(const Lines &perFile)
{
    // Each attempt logs the "newer version" line again, so retries appear as repeated blocks;
    // attempt({"readme.txt: failed"}) gives four lines: newer, Downloading..., Verifying...,
    // readme.txt: failed.
    return Lines{newer, "Downloading...", "Verifying..."} + perFile;
}

// A "#!" installer that appends its name to a record file when it runs.
QByteArray installer(const QString &record, const QByteArray &name)
{
    // The record path is single-quoted and the line is appended with ">>", so each run adds one
    // line with its name and installersRun() lists them in order.
    return "#!/bin/sh\necho " + name + " >> '" + record.toUtf8() + "'\n";
}
} // namespace

// Each slot runs between init() and cleanup(), which reset the log, the request list and the
// temporary folders, so no test sees another's files or lines.
class TestDownloadAttempt : public QObject
{
    Q_OBJECT

private slots:
    // Read before any init() sets TMPDIR, since QDir::tempPath() follows TMPDIR on Unix and would
    // otherwise nest each test's folder in the previous one.
    void initTestCase() { systemTemp = QDir::tempPath(); }
    void init();
    void cleanup();
    void versionRule_data();
    void versionRule();
    void queryAnswers_data();
    void queryAnswers();
    void installedVersionIsSent();
    void downloadOutcomes_data();
    void downloadOutcomes();
    void badMiddleDigestRetriedWithNewDownloads();
    void lastExeIsTheInstaller();
    void installerPublisherCheck_data();
    void installerPublisherCheck();
    void hostileNamesStayInside();
    void stopWhileWriting();

private:
    // Runs a worker against the script; returns false when setup failed.
    bool run(const Replies &script, const InstalledVersion &installed = {});
    // The same with the given publisher check and install switch.
    bool run(const Replies &script, const InstallerPublisher &publisher, bool install,
             DownloadThread::Outcome &outcome, SetupLog *setupLog = nullptr);
    // The overload that the other two forward to; they fill in an empty InstalledVersion or an
    // empty publisher check with installing on.
    bool run(const Replies &script, const InstalledVersion &installed,
             const InstallerPublisher &publisher, bool install, DownloadThread::Outcome &outcome,
             SetupLog *setupLog = nullptr);
    // Kept in temp, beside "tmp" rather than in it, so the checks on tmpDir's listing are not
    // affected by installers that ran.
    QString record() const { return temp->filePath(QStringLiteral("installers-run")); }
    QStringList installersRun() const;

    // Captured once in initTestCase and reused by every init().
    QString systemTemp;
    QScopedPointer<QTemporaryDir> temp;
    // Set as TMPDIR; the worker creates its working folder under it.
    QString tmpDir;
    // Shared by every worker in the test: lines, progress starts and byte values. init() clears
    // all three.
    WorkerLog log;
    // Copied from the server after run(), because the server goes away when run() returns.
    QList<QByteArray> requests;
    int connections = 0;
};

void TestDownloadAttempt::init()
{
    // Not under the previous test's TMPDIR, which goes away with its folder.
    temp.reset(new QTemporaryDir(systemTemp + QStringLiteral("/tarvel-test-XXXXXX")));
    // A failed QVERIFY returns from init(), and QTest then skips the test function.
    QVERIFY(temp->isValid());
    tmpDir = temp->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmpDir));
    // Set after the folder exists, so every working folder the worker or prepareWorkingFolder
    // makes stays inside this test's temporary tree.
    qputenv("TMPDIR", QFile::encodeName(tmpDir));
    // The log member outlives tests; without clearing, one row's lines would be added to the next
    // row's.
    log.lines.clear();
    log.starts.clear();
    log.values.clear();
    requests.clear();
    connections = 0;
}

void TestDownloadAttempt::cleanup()
{
    // Removes any working folder a test left before the temporary folder holding it is deleted.
    removeWorkingFolder();
    temp.reset();
}

// A missing record file gives an empty list, which is what the tests compare with to show that no
// installer ran.
QStringList TestDownloadAttempt::installersRun() const
{
    QFile file(record());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline, so two runs give exactly two
    // names.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Installing is on and there is no publisher check; the outcome is dropped.
bool TestDownloadAttempt::run(const Replies &script, const InstalledVersion &installed)
{
    DownloadThread::Outcome outcome;
    return run(script, installed, {}, true, outcome);
}

bool TestDownloadAttempt::run(const Replies &script, const InstallerPublisher &publisher,
                              bool install, DownloadThread::Outcome &outcome, SetupLog *setupLog)
{
    return run(script, {}, publisher, install, outcome, setupLog);
}

bool TestDownloadAttempt::run(const Replies &script, const InstalledVersion &installed,
                              const InstallerPublisher &publisher, bool install,
                              DownloadThread::Outcome &outcome, SetupLog *setupLog)
{
    // The server answers each connection with the next reply in the script; tests compare
    // connections with the script size to show that every reply was used and none more.
    ScriptedHttpServer server(ScriptedHttpServer::replies(script));
    // false tells the caller the setup failed, which its QVERIFY reports.
    if (!server.isListening())
        return false;
    // The worker writes into the shared log; installed is the version sent in the update query.
    DownloadThread worker(&log, installed);
    worker.setServiceEndpoint(server.endpoint());
    worker.setInstallerPublisher(publisher);
    worker.setInstallEnabled(install);
    // May be nullptr; only installerPublisherCheck passes a log.
    worker.setSetupLog(setupLog);
    worker.start();
    // The worker gets one minute. On timeout it is stopped and waited for, because destroying a
    // QThread that is still running aborts the process.
    if (!waitForFinish(worker, 60000)) {
        worker.stop();
        worker.wait();
        return false;
    }
    // Copied only after the thread has finished, so none of these values can change while they are
    // read.
    outcome = worker.outcome();
    requests = server.requests();
    connections = server.connections();
    // The worker's destructor removes the last folder; keep it for inspection.
    return true;
}

// Each offer is five numbers: the four version parts, then the size. The expected result is the
// newest version and the size that goes with it.
void TestDownloadAttempt::versionRule_data()
{
    QTest::addColumn<QList<QList<quint32>>>("offers"); // a, b, c, d, size
    QTest::addColumn<QList<quint32>>("newest");
    QTest::addColumn<qint64>("size");
    using O = QList<QList<quint32>>;
    QTest::newRow("equal versions: the last wins with its size")
        << O{{3, 1, 0, 7, 100}, {3, 1, 0, 7, 200}} << QList<quint32>{3, 1, 0, 7} << qint64(200);
    QTest::newRow("an older offer changes nothing")
        << O{{4, 0, 0, 0, 10}, {3, 9, 9, 9, 20}} << QList<quint32>{4, 0, 0, 0} << qint64(10);
    QTest::newRow("compared number by number")
        << O{{1, 2, 3, 4, 1}, {1, 2, 3, 5, 2}, {1, 2, 4, 0, 3}, {1, 2, 3, 9, 4}}
        << QList<quint32>{1, 2, 4, 0} << qint64(3);
    // Compared as quint32: 2147483648 would be negative as a signed int, yet it still beats 7.
    QTest::newRow("unsigned: above 2147483647 is larger")
        << O{{2147483648u, 0, 0, 0, 5}, {7, 0, 0, 0, 6}} << QList<quint32>{2147483648u, 0, 0, 0}
        << qint64(5);
    // 4294967295 is the largest quint32 size and must come back whole in the qint64 offeredSize().
    QTest::newRow("sizes up to 4 GiB")
        << O{{1, 0, 0, 0, 4294967295u}} << QList<quint32>{1, 0, 0, 0} << qint64(4294967295u);
    QTest::newRow("0.0.0.0 replaces only the size")
        << O{{0, 0, 0, 0, 9}} << QList<quint32>{0, 0, 0, 0} << qint64(9);
}

// Calls considerVersion directly on a worker that is never started, so no server or thread is
// involved.
void TestDownloadAttempt::versionRule()
{
    QFETCH(QList<QList<quint32>>, offers);
    QFETCH(QList<quint32>, newest);
    QFETCH(qint64, size);
    InstalledVersion installed;
    DownloadThread worker(&log, installed);
    for (const auto &o : offers)
        worker.considerVersion(o[0], o[1], o[2], o[3], o[4]);
    const Version v = worker.offeredVersion();
    QCOMPARE((QList<quint32>{v.major, v.minor, v.maintenance, v.build}), newest);
    QCOMPARE(worker.offeredSize(), size);
}

// rangeMaximum is the progress bar maximum after scaling, or -1 when the worker never starts a
// progress range.
void TestDownloadAttempt::queryAnswers_data()
{
    QTest::addColumn<Replies>("script");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("rangeMaximum"); // -1: the bar gets no range

    // A 500 reply for the download request. The attempt then ends with failedOperation without any
    // file, which is enough to check the range and the offer line.
    const QByteArray transferFails = statusOnly(500);
    QTest::newRow("noupdate") << Replies{updateInfo(entry("noupdate"))}
                              << Lines{connecting, noUpdates, done} << -1;
    QTest::newRow("unknownapplication") << Replies{updateInfo(entry("unknownapplication"))}
                                        << Lines{connecting, noUpdates, done} << -1;
    QTest::newRow("one line per entry")
        << Replies{updateInfo(entry("noupdate") + entry("unknownapplication"))}
        << Lines{connecting, noUpdates, noUpdates, done} << -1;
    // A refusal with no entries counts as the service being unavailable, not as "no updates".
    QTest::newRow("refused credential, no entries") << Replies{updateInfo({}, "access_is_denied")}
                                                    << Lines{connecting, unavailable, done} << -1;
    QTest::newRow("server error") << Replies{statusOnly(500)}
                                  << Lines{connecting, unavailable, done} << -1;
    QTest::newRow("sender fault") << Replies{SoapReplies::http(
                                         "HTTP/1.1 500 Internal Server Error",
                                         "application/soap+xml; charset=utf-8",
                                         SoapReplies::fault("Sender"))}
                                  << Lines{connecting, unavailable, done} << -1;
    // Entries that are all nil count as unavailable, but the next row shows that a nil entry
    // beside a real one is skipped.
    QTest::newRow("only nil entries")
        << Replies{updateInfo("<t:UpdateInfoResponsePart xsi:nil=\"true\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>")}
        << Lines{connecting, unavailable, done} << -1;
    QTest::newRow("nil entry skipped")
        << Replies{updateInfo("<t:UpdateInfoResponsePart xsi:nil=\"true\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>" +
                              entry("noupdate"))}
        << Lines{connecting, noUpdates, done} << -1;
    // A newversion entry with no application, or with parts that have no version, logs no offer
    // and does no download: only "Connecting" and "Done".
    QTest::newRow("newversion without application")
        << Replies{updateInfo(entry("newversion"))} << Lines{connecting, done} << -1;
    QTest::newRow("parts without version")
        << Replies{updateInfo(
               entry("newversion", application("Tarvel", part({}, 10) + part({}, 20))))}
        << Lines{connecting, done} << -1;
    // Each entry logs its own line before the download starts, so noUpdates comes before the
    // offer.
    QTest::newRow("noupdate, then newversion")
        << Replies{updateInfo(entry("noupdate") +
                              entry("newversion", application("Tarvel", part("3.1.0.7", 500)))),
                   transferFails}
        << Lines{connecting, noUpdates, newer, "Downloading...", failedOperation, done} << 500;
    QTest::newRow("equal versions: the last size")
        << Replies{updateInfo(entry("newversion", application("Tarvel", part("3.1.0.7", 100) +
                                                                            part("3.1.0.7", 200)))),
                   transferFails}
        << Lines{connecting, newer, "Downloading...", failedOperation, done} << 200;
    QTest::newRow("newest across entries, last name")
        << Replies{updateInfo(entry("newversion", application("Tarvel", part("3.1.0.7", 300))) +
                              entry("newversion", application("Tarvel Pro", part("2.0.0.0", 5)))),
                   transferFails}
        << Lines{connecting, "There is a newer version of Tarvel Pro 3.1.0.7.", "Downloading...",
                 failedOperation, done}
        << 300;
    QTest::newRow("non-ASCII name")
        << Replies{updateInfo(entry("newversion",
                                    application("Tarvel Größe \xe6\x97\xa5", part("3.1.0.7", 7)))),
                   transferFails}
        << Lines{connecting,
                 QString::fromUtf8("There is a newer version of Tarvel Größe 日 3.1.0.7."),
                 "Downloading...", failedOperation, done}
        << 7;
    // "%2" in the name is logged as is, not replaced like an argument placeholder.
    QTest::newRow("name with a placeholder")
        << Replies{updateInfo(entry("newversion", application("Tarvel %2", part("3.1.0.7", 7)))),
                   transferFails}
        << Lines{connecting, "There is a newer version of Tarvel %2 3.1.0.7.", "Downloading...",
                 failedOperation, done}
        << 7;
    // 4294967295 bytes does not fit a progress bar int, so ProgressScale caps the range at
    // 2147483647.
    QTest::newRow("package above 2 GiB: scaled range")
        << Replies{offer("3.1.0.7", 4294967295u), transferFails}
        << Lines{connecting, newer, "Downloading...", failedOperation, done} << 2147483647;
}

// The downloads in these rows fail, so each row shows the query's lines and at most one progress
// start.
void TestDownloadAttempt::queryAnswers()
{
    QFETCH(Replies, script);
    QFETCH(Lines, lines);
    QFETCH(int, rangeMaximum);
    QVERIFY(run(script));
    QCOMPARE(log.lines, lines);
    // With transferFails as the last reply, this also shows that a failed transfer is not
    // repeated.
    QCOMPARE(connections, script.size());
    if (rangeMaximum < 0) {
        QVERIFY(log.starts.isEmpty());
    } else {
        // The worker sends bytes; the bar's range is scaled from them.
        QCOMPARE(log.starts.size(), 1);
        // log.starts holds the byte total the worker announced; ProgressScale turns it into the
        // bar's maximum.
        QCOMPARE(ProgressScale(log.starts.first()).maximum(), rangeMaximum);
    }
}

void TestDownloadAttempt::installedVersionIsSent()
{
    QVERIFY(run({updateInfo(entry("noupdate"))}, InstalledVersion{2, 1, 0, 17}));
    QCOMPARE(requests.size(), 1);
    const QByteArray request = requests.first();
    for (const char *element :
         {"Major>2<", "Minor>1<", "Maintanence>0<", "Build>17<", "machineid>"}) {
        QVERIFY2(request.contains(element), element);
    }
    // The request must carry this fixed UUID attribute.
    QVERIFY(request.contains("UUID=\"f9f44d44-3f1c-09c7-e162-edbe7f3ec785\""));
}

// Each row gives the download replies that follow one offer(); lines are what is logged between
// "Connecting..." and "Done.".
void TestDownloadAttempt::downloadOutcomes_data()
{
    QTest::addColumn<Replies>("downloads"); // one reply per attempt
    QTest::addColumn<Lines>("lines");       // after "Connecting..."

    const QByteArray readme = "Read me\n";
    const File readmeFile{"readme.txt", readme};
    // Without an ".exe" nothing can be started: a failed launch, not repeated.
    const Lines succeeded = attempt({"readme.txt: succeeded"}) +
                            Lines{"Uncompressing...", "The installer could not be started."};
    // A failed transfer ends the run after a single download request.
    QTest::newRow("transfer fails: not repeated")
        << Replies{statusOnly(500)} << Lines{newer, "Downloading...", failedOperation};
    QTest::newRow("empty body") << Replies{downloadWithBody({})}
                                << Lines{newer, "Downloading...", failedOperation};
    QTest::newRow("no files") << Replies{download({})}
                              << Lines{newer, "Downloading...", failedOperation};
    QTest::newRow("all pass, no installer: the launch fails")
        << Replies{download({readmeFile})} << succeeded;
    QTest::newRow("installer cannot be started: reported, not repeated")
        << Replies{download({{"setup.exe", "not a program\n"}})}
        << Lines(attempt({"setup.exe: succeeded"}) +
                 Lines{"Uncompressing...", "The installer could not be started."});
    // A well-formed digest that does not match the content: every attempt fails, and there are
    // three attempts with three download connections.
    const QByteArray wrongDigest =
        download({{"readme.txt", readme, {}, "9F2FA3A09A8F0AA5A8AC08D2F3E0B8B0"}});
    QTest::newRow("digest differs")
        << Replies{wrongDigest, wrongDigest, wrongDigest}
        << Lines(attempt({"readme.txt: failed"}) + attempt({"readme.txt: failed"}) +
                 attempt({"readme.txt: failed"}));
    // The correct MD5 in upper-case hex still matches, so the digest comparison ignores case.
    const QByteArray upper =
        QCryptographicHash::hash(readme, QCryptographicHash::Md5).toHex().toUpper();
    QTest::newRow("upper-case digest matches")
        << Replies{download({{"readme.txt", readme, {}, upper}})} << succeeded;
    const Lines wrongThrice = attempt({"readme.txt: failed"}) + attempt({"readme.txt: failed"}) +
                              attempt({"readme.txt: failed"});
    // The declared size is 9, but "Read me\n" is 8 bytes, so verification fails on each of the
    // three attempts.
    QTest::newRow("size differs") << Replies{download({{"readme.txt", readme, {}, {}, {}, 9}}),
                                             download({{"readme.txt", readme, {}, {}, {}, 9}}),
                                             download({{"readme.txt", readme, {}, {}, {}, 9}})}
                                  << wrongThrice;
    // The file's attachment is not found under its id, so the file fails as a wrong digest or size
    // would.
    QTest::newRow("attachment missing")
        << Replies{download({{"readme.txt", readme, "id", {}, "other-id"}}),
                   download({{"readme.txt", readme, "id", {}, "other-id"}}),
                   download({{"readme.txt", readme, "id", {}, "other-id"}})}
        << wrongThrice;
    // A name with a folder part inside the working folder is accepted and written there.
    QTest::newRow("file in a subfolder")
        << Replies{download({{"docs/readme.txt", readme}})}
        << Lines(attempt({"docs/readme.txt: succeeded"}) +
                 Lines{"Uncompressing...", "The installer could not be started."});
    const QByteArray nilFile = "<t:ApplicationPartFile xsi:nil=\"true\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>";
    const QByteArray nilBody =
        "<t:DownloadUpdateResponseBODY><t:DownloadUpdateResponsePart>" +
        application("Tarvel",
                    part("3.1.0.7", 8, nilFile + fileElement({"readme.txt", readme, "a0"}))) +
        "</t:DownloadUpdateResponsePart></t:DownloadUpdateResponseBODY>";
    // The nil file entry is reported with an empty name and fails the attempt, while readme.txt
    // beside it still succeeds.
    const Lines nilLines = attempt({": failed", "readme.txt: succeeded"});
    QTest::newRow("nil file entry fails")
        << Replies{downloadWithBody(nilBody, {{"readme.txt", readme, "a0"}}),
                   downloadWithBody(nilBody, {{"readme.txt", readme, "a0"}}),
                   downloadWithBody(nilBody, {{"readme.txt", readme, "a0"}})}
        << Lines(nilLines + nilLines + nilLines);
    // A declared size of 3 against 8 bytes: writing is cut off, the transfer itself fails before
    // Verifying..., and no further attempt follows.
    QTest::newRow("attachment longer than its Size: cut off, not repeated")
        << Replies{download({{"readme.txt", readme, {}, {}, {}, 3}})}
        << Lines{newer, "Downloading...", failedOperation};
    const QByteArray oneEntry =
        "<t:DownloadUpdateResponseBODY><t:DownloadUpdateResponsePart>" +
        application("Tarvel", part("3.1.0.7", 8, fileElement({"readme.txt", readme, "a0"}))) +
        "</t:DownloadUpdateResponsePart></t:DownloadUpdateResponseBODY>";
    // The part declares 8 bytes, but 108 arrive in two attachments; the extra bytes are cut off
    // and the transfer fails.
    QTest::newRow("attachments beyond the declared sizes: cut off")
        << Replies{downloadWithBody(
               oneEntry, {{"readme.txt", readme, "a0"}, {"extra.bin", QByteArray(100, 'e'), "a1"}})}
        << Lines{newer, "Downloading...", failedOperation};
    const File first{"same.txt", "first"};
    const File second{"same.txt", "second"};
    const Lines sameName = attempt({"same.txt: succeeded", "same.txt: failed"});
    // Both files are written as same.txt; the first passes its check, then the second's check
    // fails, and the whole attempt is repeated three times.
    QTest::newRow("same name twice: the second is compared with the first's file")
        << Replies{download({first, second}), download({first, second}), download({first, second})}
        << Lines(sameName + sameName + sameName);
}

// Every row starts from the same offer and must end without running any installer.
void TestDownloadAttempt::downloadOutcomes()
{
    QFETCH(Replies, downloads);
    QFETCH(Lines, lines);
    QVERIFY(run(Replies{offer()} + downloads));
    QCOMPARE(log.lines, Lines{connecting} + lines + Lines{done});
    // One connection for the query plus one per download attempt, which is three for the rows that
    // retry.
    QCOMPARE(connections, 1 + downloads.size());
    QVERIFY(installersRun().isEmpty());
}

void TestDownloadAttempt::badMiddleDigestRetriedWithNewDownloads()
{
    // data.bin's digest of 32 zeros cannot match its content, so each attempt fails on the middle
    // file while the files around it pass.
    const QList<File> files{{"setup.exe", installer(record(), "setup")},
                            {"data.bin", QByteArray(70000, 'd'), {}, QByteArray(32, '0')},
                            {"readme.txt", "Read me\n"}};
    const QByteArray reply = download(files);
    QVERIFY(run({offer("3.1.0.7", 70000), reply, reply, reply}));
    // Each attempt writes and checks all three files again, rather than keeping those that passed.
    const Lines one =
        attempt({"setup.exe: succeeded", "data.bin: failed", "readme.txt: succeeded"});
    QCOMPARE(log.lines, Lines{connecting} + one + one + one + Lines{done});
    QCOMPARE(connections, 4);
    // An attempt with any failed file never starts its installer, even though setup.exe itself
    // passed.
    QVERIFY(installersRun().isEmpty());
    // Each attempt counts from zero again.
    int restarts = 0;
    // A value lower than the one before it marks a new attempt counting from zero; three attempts
    // give two such drops.
    for (int i = 1; i < log.values.size(); ++i)
        restarts += log.values[i] < log.values[i - 1];
    QCOMPARE(restarts, 2);
    // The last attempt's total: the setup script's length, then 70000 bytes of data.bin, then the
    // 8 bytes of readme.txt.
    QCOMPARE(log.values.last(), qint64(files[0].content.size() + 70000 + 8));
    // One progress start per download attempt.
    QCOMPARE(log.starts.size(), 3);
}

// Both files end in .exe, one in upper case; only the later one, Tools.EXE, is started, so the
// extension check ignores case and the last .exe wins.
void TestDownloadAttempt::lastExeIsTheInstaller()
{
    QVERIFY(run({offer(), download({{"setup.exe", installer(record(), "setup")},
                                    {"Tools.EXE", installer(record(), "tools")}})}));
    QCOMPARE(log.lines, Lines{connecting} +
                            attempt({"setup.exe: succeeded", "Tools.EXE: succeeded"}) + installing +
                            Lines{done});
    QCOMPARE(installersRun(), QStringList{"tools"});
}

// Each row downloads setup.exe and possibly further files, then checks the log ending, the
// installers that ran, the outcome and the refusal line in the setup log.
void TestDownloadAttempt::installerPublisherCheck_data()
{
    QTest::addColumn<QString>("commonName"); // empty: no check
    QTest::addColumn<QString>("installer");  // a fixture's name, or empty: a "#!" script
    // Further files of the package after the installer, "NAME|SOURCE": SOURCE
    // names a signed fixture (file name with extension), or "text:" and the content.
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<bool>("install");
    QTest::addColumn<Lines>("ending"); // after the per-file lines
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<DownloadThread::Outcome>("outcome");
    QTest::addColumn<QString>("refusedFile"); // the file the setup log names; empty: none

    const QString publisher = QStringLiteral("Tarvel Test Publisher");
    // The line logged when a check fails; there is no new attempt, so each row has one download
    // connection.
    const Lines refused{"The installer's signature could not be verified."};
    const QString expected = QStringLiteral("expected");
    using O = DownloadThread::Outcome;
    // An empty common name turns the check off, so even the unsigned script runs and the outcome
    // is Installed.
    QTest::newRow("no publisher set: started unchecked")
        << QString() << QString() << QStringList() << true << installing << QStringList{"setup"}
        << O::Installed << QString();
    QTest::newRow("unsigned: refused, not started, no further attempt")
        << publisher << QString() << QStringList() << true << refused << QStringList()
        << O::InstallerUntrusted << QStringLiteral("setup.exe");
    // Installing is off, yet the check still refuses: it runs whatever the install switch says.
    QTest::newRow("another publisher: refused")
        << publisher << QStringLiteral("otherpublisher") << QStringList() << false << refused
        << QStringList() << O::InstallerUntrusted << QStringLiteral("setup.exe");
    // With installing off, a passing check ends in VerifiedOnly: the installing lines are logged,
    // but nothing runs.
    QTest::newRow("the expected publisher: accepted (installing off)")
        << publisher << expected << QStringList() << false << installing << QStringList()
        << O::VerifiedOnly << QString();
    // Every PE image of the package is code that the signed installer may load.
    QTest::newRow("unsigned DLL beside the installer: refused")
        << publisher << expected << QStringList{"version.dll|unsignedlibrary.dll"} << false
        << refused << QStringList() << O::InstallerUntrusted << QStringLiteral("version.dll");
    QTest::newRow("unsigned DLL in a subfolder: refused")
        << publisher << expected << QStringList{"bin/plugins/helper.dll|unsignedlibrary.dll"}
        << false << refused << QStringList() << O::InstallerUntrusted
        << QStringLiteral("bin/plugins/helper.dll");
    QTest::newRow("unsigned DLL with an upper-case name: refused")
        << publisher << expected << QStringList{"VERSION.DLL|unsignedlibrary.dll"} << false
        << refused << QStringList() << O::InstallerUntrusted << QStringLiteral("VERSION.DLL");
    // A PE image named .bin is still refused, so images are found by their content, not by the
    // file extension.
    QTest::newRow("a PE image named .bin: refused")
        << publisher << expected << QStringList{"data/payload.bin|unsigned.exe"} << false << refused
        << QStringList() << O::InstallerUntrusted << QStringLiteral("data/payload.bin");
    // A text file that starts with "MZ" but has no PE header counts as data and needs no
    // signature.
    QTest::newRow("a DLL signed by the publisher and a data file: accepted")
        << publisher << expected
        << QStringList{"version.dll|library.dll", "docs/readme.txt|text:MZ, but no PE header\n"}
        << false << installing << QStringList() << O::VerifiedOnly << QString();
}

void TestDownloadAttempt::installerPublisherCheck()
{
    QFETCH(QString, commonName);
    QFETCH(QString, installer);
    QFETCH(QStringList, others);
    QFETCH(bool, install);
    QFETCH(Lines, ending);
    QFETCH(QStringList, ran);
    QFETCH(DownloadThread::Outcome, outcome);
    QFETCH(QString, refusedFile);
    const QString signedInstallers = QStringLiteral(TARVEL_SIGNED_INSTALLERS);
    // A missing fixture gives an empty array, which the QVERIFY calls below report instead of
    // downloading an empty file.
    const auto fixture = [&signedInstallers](const QString &name) {
        QFile file(signedInstallers + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The default installer is the unsigned "#!" script; a row with a fixture name replaces it
    // with that signed file.
    QByteArray content = ::installer(record(), "setup");
    if (!installer.isEmpty()) {
        content = fixture(installer + QStringLiteral(".exe"));
        QVERIFY(!content.isEmpty());
    }
    QList<File> files{{"setup.exe", content}};
    Lines perFile{"setup.exe: succeeded"};
    for (const QString &other : others) {
        const QString name = other.section(QLatin1Char('|'), 0, 0);
        const QString source = other.section(QLatin1Char('|'), 1);
        // "text:" is five characters, so mid(5) keeps only the content after it.
        const QByteArray bytes =
            source.startsWith(QLatin1String("text:")) ? source.mid(5).toUtf8() : fixture(source);
        QVERIFY2(!bytes.isEmpty(), qPrintable(source));
        // Each attachment id is "id" and the file's index in the list, so the first further file
        // gets "id1", after setup.exe at index 0.
        files.append({name.toUtf8(), bytes, "id" + QByteArray::number(files.size())});
        perFile << name + QStringLiteral(": succeeded");
    }
    const InstallerPublisher publisher{
        commonName.toStdWString(), L"Orvexa Test",
        QFile::encodeName(signedInstallers + QStringLiteral("/root.pem")).toStdString()};
    SetupLog setupLog;
    QVERIFY(setupLog.open(QStringLiteral("tst_downloadattempt")));
    // Starts as NotRun, so a worker that never sets its outcome fails the comparison below.
    DownloadThread::Outcome ended = DownloadThread::Outcome::NotRun;
    QVERIFY(run({offer(), download(files)}, publisher, install, ended, &setupLog));
    QCOMPARE(log.lines, Lines{connecting} + attempt(perFile) + ending + Lines{done});
    // The query plus one download: neither a refusal nor a pass leads to a second attempt.
    QCOMPARE(connections, 2);
    QCOMPARE(installersRun(), ran);
    QCOMPARE(ended, outcome);
    QFile logFile(setupLog.path());
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(logFile.readAll());
    // The refused file by its full path in the working folder.
    const QRegularExpression refusal(QStringLiteral("publisher check: \\S.*/%1 refused\\n")
                                         .arg(QRegularExpression::escape(refusedFile)));
    // When nothing is refused, the setup log must have no "publisher check:" line at all.
    if (refusedFile.isEmpty())
        QVERIFY2(!text.contains(QLatin1String("publisher check:")), qPrintable(text));
    else
        QVERIFY2(text.contains(refusal), qPrintable(text));
}

void TestDownloadAttempt::hostileNamesStayInside()
{
    // If any of these files were started, it would create the record file, which the checks below
    // would see in temp.
    const QByteArray payload = "#!/bin/sh\ntouch '" + record().toUtf8() + "'\n";
    // Parent steps, an absolute path, a drive letter, backslash separators and an attachment id
    // that climbs out; all of them must fail.
    const QList<File> files{
        {"../escape.exe", payload, "a1"},
        {"../../escape.exe", payload, "a2"},
        {"/tmp/tarvel-absolute.exe", payload, "a3"},
        {"C:/tarvel-drive.exe", payload, "a4"},
        {"..\\..\\escape.exe", payload, "a5"},
        {"ok.txt", payload, "../id-escape"},
    };
    const QByteArray reply = download(files);
    QVERIFY(run({offer(), reply, reply, reply}));
    const Lines one = attempt({"../escape.exe: failed", "../../escape.exe: failed",
                               "/tmp/tarvel-absolute.exe: failed", "C:/tarvel-drive.exe: failed",
                               "..\\..\\escape.exe: failed", "ok.txt: failed"});
    // Every file fails in each of the three attempts, including ok.txt, whose attachment id is
    // refused.
    QCOMPARE(log.lines, Lines{connecting} + one + one + one + Lines{done});
    // Nothing appeared outside the working folder, which went with the worker.
    QVERIFY(
        QDir(tmpDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Only "tmp" is in temp: nothing landed one level up, and the record file was never created.
    QCOMPARE(QDir(temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"tmp"});
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/tarvel-absolute.exe")));
    QVERIFY(installersRun().isEmpty());
}

// Runs its own server and worker rather than run(), because it has to stop the worker while a
// transfer is still in progress.
void TestDownloadAttempt::stopWhileWriting()
{
    // The service keeps sending; a stop makes the sink refuse the next block,
    // the transfer fails, is not repeated, and the run counts as stopped.
    ScriptedHttpServer::Reply endless{endlessDownload("setup.exe"), true};
    // Pauses between filler blocks, so the transfer is still running when the stop comes.
    endless.fillerPauseMs = 5;
    // The offer, then a download reply that never ends.
    QList<ScriptedHttpServer::Reply> script{{offer()}, endless};
    ScriptedHttpServer server(script);
    QVERIFY(server.isListening());
    InstalledVersion installed;
    DownloadThread worker(&log, installed);
    worker.setServiceEndpoint(server.endpoint());
    worker.start();
    // Waits for the first progress value, so the stop falls inside writing rather than before the
    // download.
    QTRY_VERIFY_WITH_TIMEOUT(!log.values.isEmpty(), 30000);
    worker.stop();
    QVERIFY(waitForFinish(worker, 30000));
    QCOMPARE(log.lines, (Lines{connecting, newer, "Downloading...", failedOperation, done}));
    // The file holds what was written before the stop, and nothing after it.
    QVERIFY(hasWorkingFolder());
    const QFileInfo file(workingFolder.filePath(QStringLiteral("endless")));
    QVERIFY(file.isFile());
    // The file's size equals the last progress value, so no block was written after it was
    // counted.
    QCOMPARE(file.size(), log.values.last());
    // The query and one download: a stopped transfer is not retried.
    QCOMPARE(server.connections(), 2);
    QCOMPARE(worker.outcome(), DownloadThread::Outcome::Stopped);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDownloadAttempt)
#include "tst_downloadattempt.moc"
