// The checker end to end, as a maker runs it: against the reference service
// and against scripted replies, with its exit codes, its options, its
// handling of SIGINT and SIGTERM, a table of faulty services and stops in
// every state with the checker's peak memory, and a table of failure causes,
// each of which the setup log must name in a line of its own.
#include "referenceserviceprocess.h"
#include "scriptedhttpserver.h"
#include "servicereplies.h"
#include "testcertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using Lines = QStringList;
// Lets Reply values travel in QVariant and in QTest data columns, as faultTable's script column
// needs.
Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)

namespace
{
// Expected first and last stdout lines of every run that reaches the service step. The expected
// line lists below are built from them.
const char connecting[] = "Connecting to the Update Service. Please wait.";
const char done[] = "Done.";
// The whole stdout of a successful run on the package that writePackage makes. There is one
// "succeeded" line per packaged file, then the unpacking and install steps.
const Lines installed{connecting,
                      "There is a newer version of Tarvel 3.1.0.7.",
                      "Downloading...",
                      "Verifying...",
                      "setup.exe: succeeded",
                      "docs/readme.txt: succeeded",
                      "Uncompressing...",
                      "Installing...",
                      "Cleaning up...",
                      done};

// The result of one checker run. exitCode stays -1 when the checker did not start or did not
// finish in time, and becomes -2 on an abnormal exit. lines is stdout split at newlines, with
// empty lines dropped.
struct Run {
    int exitCode = -1;
    Lines lines;
    QByteArray errors;
};

// One cause of a failed (or unusual) run and how the checker is made to meet it.
struct Cause {
    QList<ScriptedHttpServer::Reply> script;
    QStringList options;             // after --endpoint
    QString endpoint;                // empty: the scripted server's
    QStringList environment;         // VAR=value, added
    bool tls = false;                // the server speaks TLS with a certificate nobody trusts
    bool stopWhileReceiving = false; // SIGINT once a block has been written
    int fileSizeLimitKib = 0;        // the checker's largest file (0: no limit)
    // The exit code the row expects: 1 for failures, 0 for the no-install row, 130 for the signal
    // row.
    int exitCode = 1;
    // Matched with MultilineOption against the whole log. logNamesTheCause_data requires all
    // causeLines to be distinct. logNamesTheCause requires the log to match its own pattern and no
    // other cause's pattern.
    QString causeLine; // a pattern that only this cause's log may match
};

// Folder of the signed installer fixtures and their root.pem, fixed when the test is built.
const QString signedInstallers = QStringLiteral(TARVEL_SIGNED_INSTALLERS);
} // namespace

// Needed so Cause can be a column type in logNamesTheCause_data.
Q_DECLARE_METATYPE(Cause)

class TestChecker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void againstReferenceService_data();
    void againstReferenceService();
    void failuresExitWithOne_data();
    void failuresExitWithOne();
    void usageErrors_data();
    void usageErrors();
    void progressOnStandardError();
    void detectsInstalledCopy();
    void linesInSystemLanguage();
    void signalActsLikeCancel_data();
    void signalActsLikeCancel();
    void faultTable_data();
    void faultTable();
    void logNamesTheCause_data();
    void logNamesTheCause();

private:
    QProcessEnvironment environment() const;
    Run check(const QStringList &arguments, const QProcessEnvironment &env);
    Run check(const QStringList &arguments) { return check(arguments, environment()); }
    bool writePackage();
    // The temporary directory's entries apart from the setup logs.
    QStringList tmpEntries() const;
    QStringList logs() const;
    // The causes of logNamesTheCause, with the line that names each.
    static QList<QPair<const char *, Cause>> causeTable();
    static qint64 childOf(qint64 pid);
    static qint64 bytesRead(qint64 pid);

    // Recreated by init() for each test function, so every function starts with an empty TMPDIR
    // and a fresh package. cleanup() deletes it together with anything the checker left behind.
    QScopedPointer<QTemporaryDir> temp;
    QString packageDir;
    QString tmpDir;
    // The file that the packaged setup.exe script appends to. Its existence is the proof that the
    // installer ran.
    QString record;
};

// Builds the per-function layout. tmp is the checker's TMPDIR. no-settings is an empty folder that
// environment() uses as XDG_CONFIG_DIRS. package holds the files the reference service serves.
void TestChecker::init()
{
    temp.reset(new QTemporaryDir);
    QVERIFY(temp->isValid());
    packageDir = temp->filePath(QStringLiteral("package"));
    tmpDir = temp->filePath(QStringLiteral("tmp"));
    record = temp->filePath(QStringLiteral("installer-ran"));
    QVERIFY(QDir().mkpath(tmpDir));
    QVERIFY(QDir().mkpath(temp->filePath(QStringLiteral("no-settings"))));
    QVERIFY(writePackage());
}

void TestChecker::cleanup()
{
    temp.reset();
}

// The installer is a shell script that appends "ran" to record, so a run that starts it leaves
// that file. The manifest lists the two files in the order the expected lines report them.
bool TestChecker::writePackage()
{
    if (!QDir().mkpath(packageDir + QStringLiteral("/docs")))
        return false;
    QFile setup(packageDir + QStringLiteral("/setup.exe"));
    QFile readme(packageDir + QStringLiteral("/docs/readme.txt"));
    QFile manifest(packageDir + QStringLiteral("/package.json"));
    // Each write must report more than zero bytes. The first failing step stops the chain and
    // makes init's QVERIFY fail.
    return setup.open(QIODevice::WriteOnly) &&
           setup.write("#!/bin/sh\necho ran >> '" + record.toUtf8() + "'\n") > 0 &&
           readme.open(QIODevice::WriteOnly) && readme.write("Read me\n") > 0 &&
           manifest.open(QIODevice::WriteOnly) &&
           manifest.write(R"({"name": "Tarvel", "version": "3.1.0.7",)"
                          R"( "files": ["setup.exe", "docs/readme.txt"]})") > 0;
}

QProcessEnvironment TestChecker::environment() const
{
    // Copies the system environment, then fixes TMPDIR, a C.UTF-8 locale and the empty settings
    // folder. Tests override single variables on the copy they get, as linesInSystemLanguage does
    // with the locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmpDir);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), temp->filePath(QStringLiteral("no-settings")));
    return env;
}

// Runs the checker to its end and collects its exit code, stdout lines and stderr bytes. If it
// fails to start within 10 seconds or runs past 120 seconds, the default Run comes back with exit
// code -1, which the caller's exit-code comparison then rejects.
Run TestChecker::check(const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARVEL_CHECKER), arguments);
    Run run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
        return run;
    // -2 marks a crash or other abnormal exit. It cannot be confused with a real exit code or with
    // the -1 of a run that did not finish.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = process.readAllStandardError();
    return run;
}

// Everything in TMPDIR, hidden entries included, minus the setup logs. An empty list therefore
// means the checker left no working folder or file behind.
QStringList TestChecker::tmpEntries() const
{
    QStringList entries =
        QDir(tmpDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &log : logs())
        entries.removeAll(log);
    return entries;
}

// The one child of a process (the checker under the peak-RSS wrapper), or -1.
qint64 TestChecker::childOf(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 child = children.readAll().trimmed().toLongLong(&ok);
    return ok ? child : -1;
}

// The bytes a process has read so far (files and sockets), or -1.
qint64 TestChecker::bytesRead(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    }
    return -1;
}

QStringList TestChecker::logs() const
{
    // Setup logs are found by name pattern alone. Most tests require exactly one per run.
    return QDir(tmpDir).entryList({QStringLiteral("TarvelWebSetup-*.log")}, QDir::Files);
}

void TestChecker::againstReferenceService_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<bool>("installerRuns");
    // With --no-install the checker prints the same lines, so only the record file tells the two
    // rows apart.
    QTest::newRow("downloads, verifies and installs") << QStringList() << installed << true;
    QTest::newRow("no-install: the same lines, nothing started")
        << QStringList{"--no-install"} << installed << false;
    // Giving the offered version as the installed one leads to the "no updates" lines, and the
    // installer does not run.
    QTest::newRow("nothing newer")
        << QStringList{"--installed-version", "3.1.0.7"}
        << Lines{connecting, "No updates detected. The application is already up to date.", done}
        << false;
}

// Each row starts its own reference service on the package. It expects exit 0, empty stderr,
// exactly one log and nothing left in TMPDIR.
void TestChecker::againstReferenceService()
{
    QFETCH(QStringList, options);
    QFETCH(Lines, lines);
    QFETCH(bool, installerRuns);
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir), qPrintable(service.log()));
    const Run run = check(QStringList{"--endpoint", service.endpoint()} + options);
    QCOMPARE(run.lines, lines);
    QCOMPARE(run.exitCode, 0);
    // record exists only if the package's setup.exe script was executed.
    QCOMPARE(QFile::exists(record), installerRuns);
    QVERIFY(tmpEntries().isEmpty()); // the working folder went with the checker
    QVERIFY(run.errors.isEmpty());
    QCOMPARE(logs().size(), 1);
}

// Each row lists the service's replies in request order and the stdout of a run that must exit
// with 1.
void TestChecker::failuresExitWithOne_data()
{
    using namespace ServiceReplies;
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<Lines>("lines");
    const Lines attempt{"There is a newer version of Tarvel 3.1.0.7.", "Downloading...",
                        "Verifying...", "setup.exe: failed"};
    // The file entry declares an MD5 of 32 'f' characters, which the content does not have.
    // Verification of setup.exe therefore fails.
    const QByteArray bad = download({{"setup.exe", "content", {}, QByteArray(32, 'f')}});
    QTest::newRow("service unavailable")
        << QList<QByteArray>{statusOnly(503)}
        << Lines{connecting, "The Update Service is unavailable.", done};
    QTest::newRow("transfer failed")
        << QList<QByteArray>{offer(), statusOnly(500)}
        << Lines{connecting, "There is a newer version of Tarvel 3.1.0.7.", "Downloading...",
                 "The operation failed.", done};
    // Three bad downloads follow the offer, and the expected lines repeat the attempt three times.
    // The checker must retry exactly that often before printing done.
    QTest::newRow("verification failed in every attempt")
        << QList<QByteArray>{offer(), bad, bad, bad}
        << Lines(Lines{connecting} + attempt + attempt + attempt + Lines{done});
    // The content is plain text. It passes the digest check but cannot be started as a program.
    QTest::newRow("installer could not be started")
        << QList<QByteArray>{offer(), download({{"setup.exe", "not a program\n"}})}
        << Lines{connecting,
                 "There is a newer version of Tarvel 3.1.0.7.",
                 "Downloading...",
                 "Verifying...",
                 "setup.exe: succeeded",
                 "Uncompressing...",
                 "The installer could not be started.",
                 done};
}

// Besides the lines and exit code 1, stderr must be exactly one line naming the log's full path.
// The log must hold the exit status and the status line the run ended with.
void TestChecker::failuresExitWithOne()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(Lines, lines);
    ScriptedHttpServer server(ScriptedHttpServer::replies(script));
    QVERIFY(server.isListening());
    const Run run = check({"--endpoint", server.endpoint()});
    QCOMPARE(run.lines, lines);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(server.waitForFinished());
    // stderr names the run's log, which tells how it ended.
    QCOMPARE(logs().size(), 1);
    const QString log = QDir(tmpDir).filePath(logs().first());
    QCOMPARE(run.errors, QStringLiteral("Details are in %1.\n").arg(log).toUtf8());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("exit status: 1\n"), text.constData());
    // lines.size() - 2 picks the line just before done, for example "The operation failed." in the
    // transfer row.
    QVERIFY(text.contains("status: " + lines.at(lines.size() - 2).toUtf8() + "\n"));
}

// Command lines that must be rejected with exit code 2, a message on stderr and no stdout lines.
void TestChecker::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{"--bogus"};
    // Versions take four parts of at most 65535 each: "1.2.3" has too few parts, and 70000 is too
    // large.
    QTest::newRow("three numbers") << QStringList{"--installed-version", "1.2.3"};
    QTest::newRow("not a 16-bit number") << QStringList{"--installed-version", "70000.0.0.0"};
    QTest::newRow("missing value") << QStringList{"--endpoint"};
    QTest::newRow("endpoint neither http nor https")
        << QStringList{"--endpoint", "ftp://127.0.0.1:21/cgi-bin/orvexa/cgi"};
    QTest::newRow("endpoint without a scheme") << QStringList{"--endpoint", "nonsense"};
    QTest::newRow("endpoint without a host") << QStringList{"--endpoint", "https:///cgi-bin"};
    QTest::newRow("positional argument") << QStringList{"extra"};
    QTest::newRow("both version sources")
        << QStringList{"--installed-version", "1.0.0.0", "--detect-installed"};
    // --publisher-organization and --trust-anchors are accepted only together with a non-empty
    // --publisher.
    QTest::newRow("an organization without a publisher")
        << QStringList{"--publisher-organization", "Orvexa Test"};
    QTest::newRow("trust anchors without a publisher")
        << QStringList{"--trust-anchors", "/dev/null"};
    QTest::newRow("an empty publisher") << QStringList{"--publisher", ""};
}

void TestChecker::usageErrors()
{
    QFETCH(QStringList, arguments);
    const Run run = check(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.lines.isEmpty());
    QVERIFY(!run.errors.isEmpty());
}

// With --progress, stderr carries a "range 0 TOTAL" line first and a "value TOTAL" line last,
// where TOTAL is the sum of the two packaged files' sizes. For example, the 8-byte readme adds 8
// to the script's size.
void TestChecker::progressOnStandardError()
{
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir), qPrintable(service.log()));
    const Run run = check({"--endpoint", service.endpoint(), "--no-install", "--progress"});
    QCOMPARE(run.exitCode, 0);
    // The total is taken from the files on disk, so it follows any change to writePackage's
    // contents.
    const qint64 total = QFileInfo(packageDir + "/setup.exe").size() +
                         QFileInfo(packageDir + "/docs/readme.txt").size();
    const QList<QByteArray> progress = run.errors.trimmed().split('\n');
    QCOMPARE(progress.first(), "range 0 " + QByteArray::number(total));
    QCOMPARE(progress.last(), "value " + QByteArray::number(total));
    QVERIFY(progress.size() >= 2);
}

// A settings file points at a folder whose bin holds a prebuilt PE fixture. XDG_CONFIG_DIRS is
// switched to that settings folder for this run only.
void TestChecker::detectsInstalledCopy()
{
    // An installed copy recorded in machine-wide settings, whose executable
    // is a Windows program with file version 2.1.0.17.
    const QString settings = temp->filePath(QStringLiteral("settings"));
    const QString folder = temp->filePath(QStringLiteral("Tarvel/"));
    QVERIFY(QDir().mkpath(settings + "/ORVEXA"));
    QVERIFY(QDir().mkpath(folder + "bin"));
    QFile conf(settings + "/ORVEXA/TARVEL.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    QVERIFY(conf.write("[General]\npath=" + folder.toUtf8() + "\n") > 0);
    conf.close();
    const QString fixture = QStringLiteral(TARVEL_PE_FIXTURES "/tarvel64.exe");
    // Skips the test rather than failing it where the fixture was not built. The settings are
    // written first either way.
    if (!QFile::exists(fixture))
        QSKIP("the PE fixtures were not built (mingw-w64 missing)");
    QVERIFY(QFile::copy(fixture, folder + "bin/TARVEL.exe"));

    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir), qPrintable(service.log()));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), settings);
    const Run run =
        check({"--endpoint", service.endpoint(), "--detect-installed", "--no-install"}, env);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.value(0),
             QStringLiteral("A version of Tarvel 2.1.0.17 is already installed on this computer."));
    // After the detection line, stdout must be exactly the full run's lines.
    QCOMPARE(run.lines.mid(1), installed);
    // The service was told the installed version.
    QVERIFY(service.stop());
    // The service's log must show a GetUpdateInfo call and the detected version. It is read only
    // after stop() has returned.
    QVERIFY2(service.log().contains(QStringLiteral("GetUpdateInfo")) &&
                 service.log().contains(QStringLiteral("2.1.0.17")),
             qPrintable(service.log()));
}

void TestChecker::linesInSystemLanguage()
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    // Port 1 on the loopback address serves nothing, so the run fails after three lines. The last
    // line must then be the locale's translation of done.
    const Run run = check({"--endpoint", "http://127.0.0.1:1/cgi-bin/orvexa/cgi"}, env);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.lines.size(), 3);
    QCOMPARE(run.lines.last(), QStringLiteral("Готово."));
}

void TestChecker::signalActsLikeCancel_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The second reply never ends, so only the signal can end the run. The test waits for the first
// progress value, checks that exactly one working entry exists in TMPDIR and sends the signal. It
// then expects a normal exit with code 130, the failed-transfer lines and an empty TMPDIR.
void TestChecker::signalActsLikeCancel()
{
    QFETCH(int, signal);
    // The download never ends by itself: only the signal can end the run.
    ScriptedHttpServer::Reply endless{ServiceReplies::endlessDownload("setup.exe"), true};
    endless.fillerPauseMs = 5;
    QList<ScriptedHttpServer::Reply> script{{ServiceReplies::offer()}, endless};
    ScriptedHttpServer server(script);
    QVERIFY(server.isListening());
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(TARVEL_CHECKER), {"--endpoint", server.endpoint(), "--progress"});
    QVERIFY(process.waitForStarted(10000));
    process.setReadChannel(QProcess::StandardError);
    // Wait until the attachment is being written.
    QByteArray errors;
    // Progress value lines appear once attachment bytes are being written, so the signal lands in
    // the middle of the transfer.
    while (!errors.contains("value ")) {
        QVERIFY(process.waitForReadyRead(30000));
        errors += process.readAllStandardError();
    }
    // The one entry besides the logs is the checker's working folder, which the signal must later
    // remove.
    QVERIFY(tmpEntries().size() == 1);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(30000));
    qDebug() << process.readAllStandardError().right(600) << process.exitCode();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // SIGTERM and SIGINT must both end in a normal exit with code 130, not in death by the signal.
    QCOMPARE(process.exitCode(), 130);
    const Lines lines =
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines, (Lines{connecting, "There is a newer version of Tarvel 3.1.0.7.",
                           "Downloading...", "The operation failed.", done}));
    QVERIFY(tmpEntries().isEmpty()); // the working folder was removed
}

// Each row pairs a faulty service or a stop point with the stdout lines, exit code and, where
// given, a text the setup log must hold. stopAtLine and logged stay empty in rows that do not need
// them.
void TestChecker::faultTable_data()
{
    using namespace ServiceReplies;
    using Reply = ScriptedHttpServer::Reply;
    QTest::addColumn<QList<Reply>>("script");
    QTest::addColumn<QString>("endpoint");        // empty: the scripted server's
    QTest::addColumn<bool>("tempExists");         // false: TMPDIR names no directory
    QTest::addColumn<int>("stopAfterRequests");   // SIGINT once the server has them; -1: never
    QTest::addColumn<bool>("stopWhileReceiving"); // ... and once a block was written
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stopAtLine"); // ... once stdout has it and a file is read
    QTest::addColumn<QByteArray>("logged");     // what the setup log must hold
    const QByteArray noText;

    // Large enough that an attachment kept in memory breaks the memory bound.
    const quint32 large = 64 * 1024 * 1024;
    const quint32 declared = 1024 * 1024;
    const QByteArray newer = "There is a newer version of Tarvel 3.1.0.7.";
    const Lines failedFile{newer, "Downloading...", "Verifying...", "big.bin: failed"};
    const Lines failedTransfer{connecting, newer, "Downloading...", "The operation failed.", done};
    const Lines unavailable{connecting, "The Update Service is unavailable.", done};
    // Builds a download reply for big.bin from the attachment id, the Size declared in the file
    // entry, the length announced in the DIME record and the number of filler bytes sent after the
    // header.
    auto streamed = [](const QByteArray &id, quint32 size, quint32 length, qint64 bytes) {
        Reply reply{streamedDownload("big.bin", id, size, length)};
        reply.fillerBytes = bytes;
        return reply;
    };
    // The same 64 MiB reply serves all three attempts. Only the id differs from the unwritable
    // reply, and it leads to a failed big.bin in each attempt.
    const Reply refused = streamed("../big", large, large, large);
    const Reply unwritable = streamed("big", large, large, large);
    const Reply query{offer("3.1.0.7", large)};

    QTest::newRow("refused id, large attachment")
        << QList<Reply>{query, refused, refused, refused} << QString() << true << -1 << false
        << Lines(Lines{connecting} + failedFile + failedFile + failedFile + Lines{done}) << 1
        << noText << noText;
    // tempExists false points TMPDIR at a folder that does not exist, so the attachment has
    // nowhere to go in any of the three attempts.
    QTest::newRow("no working folder, large attachment")
        << QList<Reply>{query, unwritable, unwritable, unwritable} << QString() << false << -1
        << false << Lines(Lines{connecting} + failedFile + failedFile + failedFile + Lines{done})
        << 1 << noText << noText;
    // Only the header is sent before the reply stalls. stopAfterRequests 2 sends SIGINT once the
    // download request has reached the server.
    Reply announcedOnly = streamed("big", large, large, 0);
    announcedOnly.stall = true;
    QTest::newRow("stop before the first block of a large attachment")
        << QList<Reply>{query, announcedOnly} << QString() << true << 2 << false << failedTransfer
        << 130 << noText << noText;
    Reply stalledQuery;
    stalledQuery.stall = true;
    // The first request stalls. The stop must end the query within the time limit, and the run
    // reports the service as unavailable with code 130.
    QTest::newRow("stop while the query stalls")
        << QList<Reply>{stalledQuery} << QString() << true << 1 << false << unavailable << 130
        << noText << noText;
    Reply stalledDownload = streamed("big", large, large, 1000);
    stalledDownload.stall = true;
    // The stall comes after 1000 filler bytes. stopWhileReceiving waits for a progress value
    // first, so the stop hits a transfer already writing.
    QTest::newRow("stop while the download stalls")
        << QList<Reply>{query, stalledDownload} << QString() << true << 2 << true << failedTransfer
        << 130 << noText << noText;
    // Filler is endless, in blocks of 1 with 300 ms pauses, so the attachment never completes. The
    // stop must still end the run within 5 seconds.
    Reply trickle = streamed("big", large, large, -1);
    trickle.endless = true;
    trickle.fillerBlock = 1;
    trickle.fillerPauseMs = 300;
    QTest::newRow("stop during a trickle") << QList<Reply>{query, trickle} << QString() << true << 2
                                           << true << failedTransfer << 130 << noText << noText;
    // The file entry declares 1 MiB, but the DIME record announces and sends 64 MiB. The surplus
    // must fail the transfer with code 1.
    QTest::newRow("attachment longer than its Size")
        << QList<Reply>{query, streamed("big", declared, large, large)} << QString() << true << -1
        << false << failedTransfer << 1 << noText << noText;
    // The record announces 0x7fffffff bytes and the filler never ends. With no signal, the checker
    // itself must end the run with code 1.
    Reply endless = streamed("big", declared, 0x7fffffff, -1);
    endless.endless = true;
    QTest::newRow("attachment that never ends")
        << QList<Reply>{query, endless} << QString() << true << -1 << false << failedTransfer << 1
        << noText << noText;
    // An empty script and an endpoint on port 1: the connection fails before any request.
    QTest::newRow("connection refused")
        << QList<Reply>{} << QStringLiteral("http://127.0.0.1:1/cgi-bin/orvexa/cgi") << true << -1
        << false << unavailable << 1 << noText << noText;
    Reply reset = streamed("big", large, large, 100000);
    reset.reset = true;
    // The server resets the connection after 100000 filler bytes of a 64 MiB attachment. The run
    // must fail the transfer with code 1.
    QTest::newRow("reset in the middle of an attachment")
        << QList<Reply>{query, reset} << QString() << true << -1 << false << failedTransfer << 1
        << noText << noText;

    // Hostile shapes: each is refused before the runtime holds its bytes.
    Reply multipart{multipartDownload("big.bin", "big", large)};
    // 512 MiB of filler is far above the memory bound. The log must name the refusal of the MIME
    // shape.
    multipart.fillerBytes = 512 * 1024 * 1024;
    QTest::newRow("multipart (MIME) reply streaming")
        << QList<Reply>{query, multipart} << QString() << true << -1 << false << failedTransfer << 1
        << noText << QByteArray("refused: a multipart (MIME) reply");
    Reply fatRecords{chunkedDownload("big.bin", "big", large)};
    // Four empty chunk records, each with 65535-byte options and type fields, so the stream is
    // almost all header bytes. The log must name the header-byte limit.
    fatRecords.filler = emptyChunkRecords(65535, 65535, 4);
    fatRecords.fillerBytes = 256 * 1024 * 1024;
    QTest::newRow("DIME records without data, large option and type fields")
        << QList<Reply>{query, fatRecords} << QString() << true << -1 << false << failedTransfer
        << 1 << noText << QByteArray("refused: more DIME header bytes than a reply may have");
    Reply emptyRecords{chunkedDownload("big.bin", "big", large)};
    // 5000 records with empty fields per filler, sent without end. The log must name the
    // record-count limit.
    emptyRecords.filler = emptyChunkRecords(0, 0, 5000);
    emptyRecords.endless = true;
    QTest::newRow("DIME records without data or fields, without end")
        << QList<Reply>{query, emptyRecords} << QString() << true << -1 << false << failedTransfer
        << 1 << noText << QByteArray("refused: more DIME records than a reply may have");
    // 27 is the length of "<t:UpdateInfoResponsePart/>". 15 MiB / 27 gives 582542 copies, about 15
    // MiB of empty entries.
    const QByteArray emptyEntries =
        QByteArray("<t:UpdateInfoResponsePart/>").repeated(15 * 1024 * 1024 / 27);
    QTest::newRow("envelope of many empty entries")
        << QList<Reply>{{updateInfo(emptyEntries)}} << QString() << true << -1 << false
        << unavailable << 1 << noText << QByteArray("occurrence constraint violation");
    // 20 is the length of "<t:ApplicationPart/>". 15 MiB / 20 gives 786432 copies.
    const QByteArray emptyParts =
        QByteArray("<t:ApplicationPart/>").repeated(15 * 1024 * 1024 / 20);
    QTest::newRow("envelope of many empty application parts")
        << QList<Reply>{{updateInfo(entry("newversion", application("Tarvel", emptyParts)))}}
        << QString() << true << -1 << false << unavailable << 1 << noText
        << QByteArray("occurrence constraint violation");
    // 2000 files of 4 GiB each: more than any temporary directory holds.
    QByteArray hugeFiles;
    // 2000 entries of 0xffffffff bytes each: 2000 × 4294967295 = 8589934590000, the number the
    // logged line must contain.
    for (int i = 0; i < 2000; ++i)
        hugeFiles += fileElement(
            {"f" + QByteArray::number(i), {}, "big", QByteArray(32, '0'), {}, 0xffffffffLL});
    // The part declares all 2000 files, but only f0 is attached. The sum the log names can
    // therefore come only from the declared sizes.
    const QByteArray tooLarge =
        downloadWithBody("<t:DownloadUpdateResponseBODY><t:DownloadUpdateResponsePart>" +
                             application("Tarvel", part("3.1.0.7", 0xffffffffu, hugeFiles)) +
                             "</t:DownloadUpdateResponsePart></t:DownloadUpdateResponseBODY>",
                         {{"f0", "content", "big"}});
    QTest::newRow("package larger than the free space")
        << QList<Reply>{query, {tooLarge}} << QString() << true << -1 << false << failedTransfer
        << 1 << noText << QByteArray("disk: the package needs 8589934590000 bytes");
    // Stop while the digest of a large file is computed.
    QTest::newRow("stop while hashing")
        << QList<Reply>{query,
                        streamed("big", 512 * 1024 * 1024, 512 * 1024 * 1024, 512 * 1024 * 1024)}
        << QString() << true << 2 << false
        << Lines{connecting, newer, "Downloading...", "Verifying...", done} << 130
        << QByteArray("Verifying...") << noText;
}

// Runs the checker under the peak-RSS wrapper, in a working folder of its own. Where the row asks,
// it sends SIGINT at the chosen point. It then checks the exit code, the stdout lines and the log.
// It also checks that TMPDIR, the working folder and the test's root hold nothing new, and that
// the peak memory the wrapper prints last on stderr stays in bound.
void TestChecker::faultTable()
{
    QFETCH(QList<ScriptedHttpServer::Reply>, script);
    QFETCH(QString, endpoint);
    QFETCH(bool, tempExists);
    QFETCH(int, stopAfterRequests);
    QFETCH(bool, stopWhileReceiving);
    QFETCH(Lines, lines);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stopAtLine);
    QFETCH(QByteArray, logged);

    ScriptedHttpServer server(script);
    QVERIFY(server.isListening());
    // The checker runs in a folder of its own, which must stay empty too.
    const QString workDir = temp->filePath(QStringLiteral("cwd"));
    QVERIFY(QDir().mkpath(workDir));
    QProcessEnvironment env = environment();
    if (!tempExists)
        env.insert(QStringLiteral("TMPDIR"), temp->filePath(QStringLiteral("no-such-dir")));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workDir);
    // process is the wrapper, which starts the checker as its child. This is why bytesRead must go
    // through childOf.
    process.start(QStringLiteral(TARVEL_PEAKRSS),
                  {QStringLiteral(TARVEL_CHECKER), "--endpoint",
                   endpoint.isEmpty() ? server.endpoint() : endpoint, "--no-install",
                   "--progress"});
    QVERIFY(process.waitForStarted(10000));
    // A failed check leaves no checker behind, nor the server waiting for it.
    const auto endChecker = qScopeGuard([&process] {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    });
    QByteArray output; // stdout read before the end
    if (stopAfterRequests >= 0) {
        // Polls until the server has the row's number of requests. For example, 2 means the
        // download request has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() >= stopAfterRequests, 30000);
        if (!stopAtLine.isEmpty()) {
            process.setReadChannel(QProcess::StandardOutput);
            // The newline on both sides makes the match a whole line. output keeps everything read
            // here, so the final comparison sees all of stdout.
            while (!output.contains("\n" + stopAtLine + "\n")) {
                QVERIFY(process.waitForReadyRead(60000));
                output += process.readAllStandardOutput();
            }
            // ... and once the checker reads a file after it (the digest at
            // work): 16 MiB more than it had read by then.
            const qint64 checker = childOf(process.processId());
            QVERIFY(checker > 0);
            const qint64 readBefore = bytesRead(checker);
            QVERIFY(readBefore >= 0);
            QTRY_VERIFY_WITH_TIMEOUT(bytesRead(checker) > readBefore + 16 * 1024 * 1024, 30000);
        }
        if (stopWhileReceiving) {
            process.setReadChannel(QProcess::StandardError);
            // What came while waiting for the requests is read already.
            QByteArray progress = process.readAllStandardError();
            while (!progress.contains("value ")) {
                QVERIFY(process.waitForReadyRead(30000));
                progress += process.readAllStandardError();
            }
        }
        ::kill(pid_t(process.processId()), SIGINT);
        // A stalled call would otherwise last a minute, a trickle for ever.
        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(process.waitForFinished(10000));
        // The stop must take under 5 seconds, well inside the 10-second wait, so a stalled call or
        // a trickle cannot stretch it.
        QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));
    } else {
        QVERIFY(process.waitForFinished(120000));
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // Adds the rest of stdout to what the stopAtLine loop has already read.
    output += process.readAllStandardOutput();
    QCOMPARE(QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts), lines);
    if (!logged.isEmpty()) {
        QCOMPARE(logs().size(), 1);
        QFile log(QDir(tmpDir).filePath(logs().first()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains(logged), text.constData());
    }
    QVERIFY(tmpEntries().isEmpty());
    QVERIFY(
        QDir(workDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The test's root must hold only the four folders that init and this function made. Any stray
    // file the checker wrote there fails the row.
    QCOMPARE(QDir(temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"cwd", "no-settings", "package", "tmp"}));

    const QList<QByteArray> errors = process.readAllStandardError().trimmed().split('\n');
    QVERIFY(errors.last().startsWith("peak-rss-kib "));
    // 13 is the length of "peak-rss-kib ". The value is in KiB, so the bound below is 48 × 1024 =
    // 49152 KiB.
    const qint64 peakKib = errors.last().mid(13).toLongLong();
    qInfo("peak RSS %.1f MiB", peakKib / 1024.0);
#ifndef TARVEL_SANITIZED
    // The sanitizers' shadow memory and quarantine make the figure meaningless.
    QVERIFY2(peakKib > 0 && peakKib <= 48 * 1024, qPrintable(QString::number(peakKib)));
#endif
}

// Each Cause is listed in the struct's field order: script, options, endpoint, environment, tls,
// stopWhileReceiving, fileSizeLimitKib, exitCode, causeLine. Every call builds the table anew,
// which logNamesTheCause does once per row.
QList<QPair<const char *, Cause>> TestChecker::causeTable()
{
    using namespace ServiceReplies;
    using Reply = ScriptedHttpServer::Reply;
    // An installer that does nothing and exits with 0. Its 17 bytes are the size in the
    // verification row's pattern.
    const QByteArray script = "#!/bin/sh\nexit 0\n";
    const QStringList publisher{
        "--publisher", "Tarvel Test Publisher", "--publisher-organization",
        "Orvexa Test", "--trust-anchors",       signedInstallers + "/root.pem"};
    // A missing fixture becomes empty content rather than an error, and the row's cause line then
    // fails to match.
    auto signedWith = [](const QString &fixture) {
        QFile file(signedInstallers + '/' + fixture + ".exe");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray bad = download({{"setup.exe", script, {}, QByteArray(32, 'f')}});
    Reply endless{endlessDownload("setup.exe"), true};
    endless.fillerPauseMs = 5;
    // 8 << 20 is 8 MiB, far beyond the 1024 KiB file-size limit of the write-error row.
    Reply large{streamedDownload("big.bin", "big", 8 << 20, 8 << 20)};
    large.fillerBytes = 8 << 20;

    QList<QPair<const char *, Cause>> causes;
    // No file name ends in ".exe", so the launch step finds no installer even though the files
    // verify.
    causes.append(
        {"no installer in the package",
         {ScriptedHttpServer::replies({offer(), download({{"install.sh", script},
                                                          {"docs/readme.txt", "Read me\n"},
                                                          {"payload.bin", QByteArray(100, 'p')}})}),
          {},
          {},
          {},
          false,
          false,
          0,
          1,
          R"(^\S+ launch: the package holds no installer \(no file name ends in ".exe"\)$)"}});
    causes.append({"credential refused",
                   {ScriptedHttpServer::replies({updateInfo({}, "access_is_denied")}),
                    {},
                    {},
                    {},
                    false,
                    false,
                    0,
                    1,
                    R"(^\S+ GetUpdateInfo: AuthStatus access_is_denied, 0 entries$)"}});
    // Nothing listens on port 1 of the loopback address, so the connection itself fails.
    causes.append({"service down",
                   {{},
                    {},
                    "http://127.0.0.1:1/cgi-bin/orvexa/cgi",
                    {},
                    false,
                    false,
                    0,
                    1,
                    R"(^\S+ connection: could not connect to the service at 127\.0\.0\.1:1$)"}});
    // The proxy variable points at port 1. Emptying both no_proxy spellings keeps a loopback
    // exception from letting the request bypass the proxy.
    causes.append(
        {"proxy down",
         {{},
          {},
          {},
          {"http_proxy=http://127.0.0.1:1", "no_proxy=", "NO_PROXY="},
          false,
          false,
          0,
          1,
          R"(^\S+ connection: could not connect to the proxy 127\.0\.0\.1:1 \(from http_proxy\)$)"}});
    // The checker is given no CA for the server's certificate, so the TLS handshake fails.
    causes.append({"TLS not trusted",
                   {ScriptedHttpServer::replies({offer()}),
                    {},
                    {},
                    {},
                    true,
                    false,
                    0,
                    1,
                    R"(^\S+ connection: TLS with the service at 127\.0\.0\.1:\d+ failed$)"}});
    // The expected publisher as the log writes it. Each signature row appends what was found.
    const QString expected = "expected CN=Tarvel Test Publisher, O=Orvexa Test, found ";
    causes.append(
        {"signature missing",
         {ScriptedHttpServer::replies({offer(), download({{"setup.exe", signedWith("unsigned")}})}),
          publisher,
          {},
          {},
          false,
          false,
          0,
          1,
          "^\\S+ publisher check: no signature; " + expected + "no signer$"}});
    causes.append({"signature untrusted",
                   {ScriptedHttpServer::replies(
                        {offer(), download({{"setup.exe", signedWith("untrustedca")}})}),
                    publisher,
                    {},
                    {},
                    false,
                    false,
                    0,
                    1,
                    "^\\S+ publisher check: chain not trusted; " + expected +
                        "CN=Tarvel Test Publisher, O=Orvexa Test$"}});
    causes.append({"signature of another publisher",
                   {ScriptedHttpServer::replies(
                        {offer(), download({{"setup.exe", signedWith("otherpublisher")}})}),
                    publisher,
                    {},
                    {},
                    false,
                    false,
                    0,
                    1,
                    "^\\S+ publisher check: subject differs; " + expected +
                        "CN=Another Publisher, O=Another Maker$"}});
    causes.append(
        {"verification failed",
         {ScriptedHttpServer::replies({offer(), bad, bad, bad}),
          {},
          {},
          {},
          false,
          false,
          0,
          1,
          R"(^\S+ file setup\.exe: declared 17 bytes, MD5 f{32}; received 17 bytes, MD5 [0-9a-f]{32}; failed: MD5 differs$)"}});
    // The reply never ends, so the SIGINT that logNamesTheCause sends after the first progress
    // value is what ends the run.
    causes.append(
        {"stop by a signal",
         {{{offer()}, endless}, {}, {}, {}, false, true, 0, 130, R"(^\S+ stop: SIGINT$)"}});
    causes.append({"no-install",
                   {ScriptedHttpServer::replies({offer(), download({{"setup.exe", script}})}),
                    {"--no-install"},
                    {},
                    {},
                    false,
                    false,
                    0,
                    0,
                    R"(^\S+ outcome: files verified, nothing started$)"}});
    // A 1024 KiB limit against an 8 MiB attachment: writing big into the working folder fails with
    // "File too large".
    causes.append({"write error",
                   {{{offer("3.1.0.7", 8 << 20)}, large},
                    {},
                    {},
                    {},
                    false,
                    false,
                    1024,
                    1,
                    R"(^\S+ write error: /\S+/\{[-0-9a-f]{36}\}/big: File too large$)"}});
    return causes;
}

void TestChecker::logNamesTheCause_data()
{
    QTest::addColumn<Cause>("cause");
    QStringList causeLines;
    for (const auto &cause : causeTable()) {
        QTest::newRow(cause.first) << cause.second;
        causeLines << cause.second.causeLine;
    }
    // removeDuplicates returns how many entries it dropped, so 0 proves that no two causes share a
    // line.
    QCOMPARE(causeLines.removeDuplicates(), 0);
}

// Prepares TLS, environment and file-size limit as the cause asks, then runs the checker to its
// end. Where asked, SIGINT follows the first progress value. The one log must match this cause's
// line, state the exit status exactly once and match no other cause's line.
void TestChecker::logNamesTheCause()
{
    QFETCH(Cause, cause);

    TestCertificates certificates;
    QVERIFY(certificates.isValid());
    // Certificates are made only for TLS rows. The authority is never passed to the checker.
    QVERIFY(!cause.tls ||
            (certificates.makeAuthority(QStringLiteral("nobody trusts")) &&
             certificates.makeCertificate(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1"),
                                          QStringLiteral("nobody trusts"))));
    QScopedPointer<ScriptedHttpServer> server(
        cause.tls ? new ScriptedHttpServer(
                        cause.script, ScriptedHttpServer::Tls{certificates.certificate("server"),
                                                              certificates.key("server")})
                  : new ScriptedHttpServer(cause.script));
    QVERIFY(server->isListening());
    QProcessEnvironment env = environment();
    for (const QString &setting : cause.environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));
    QStringList arguments{"--endpoint",
                          cause.endpoint.isEmpty() ? server->endpoint() : cause.endpoint};
    arguments += cause.options + QStringList{"--progress"};
    QProcess process;
    process.setProcessEnvironment(env);
    if (cause.fileSizeLimitKib > 0) {
        // A real write error: the system refuses to grow a file past the
        // limit (and, with SIGXFSZ ignored, says so instead of killing).
        process.start(
            QStringLiteral("/bin/sh"),
            QStringList{"-c",
                        QStringLiteral("ulimit -f %1 && trap '' XFSZ && exec \"$0\" \"$@\"")
                            .arg(cause.fileSizeLimitKib * 2),
                        QStringLiteral(TARVEL_CHECKER)} +
                arguments);
    } else {
        process.start(QStringLiteral(TARVEL_CHECKER), arguments);
    }
    QVERIFY(process.waitForStarted(10000));
    const auto endChecker = qScopeGuard([&process] {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    });
    if (cause.stopWhileReceiving) {
        process.setReadChannel(QProcess::StandardError);
        QByteArray progress;
        while (!progress.contains("value ")) {
            QVERIFY(process.waitForReadyRead(30000));
            progress += process.readAllStandardError();
        }
        ::kill(pid_t(process.processId()), SIGINT);
    }
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), cause.exitCode);

    QCOMPARE(logs().size(), 1);
    QFile file(QDir(tmpDir).filePath(logs().first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // MultilineOption lets ^ and $ match at each line of the log, so each cause pattern must fill
    // one whole line.
    const auto matches = [&log](const QString &pattern) {
        return QRegularExpression(pattern, QRegularExpression::MultilineOption)
            .match(log)
            .hasMatch();
    };
    // The end of the log, as much as a test message holds.
    QVERIFY2(matches(cause.causeLine), qPrintable(cause.causeLine + "\n---\n" + log.right(700)));
    // The real exit status, once.
    QVERIFY2(log.count(QStringLiteral(" exit status")) == 1 &&
                 log.contains(QStringLiteral(" exit status: %1\n").arg(cause.exitCode)),
             qPrintable(log));
    // No other cause's line: each cause can be told from every other one.
    for (const auto &other : causeTable()) {
        // Skips the row's own cause, found by its pattern, so that only the other causes are
        // tested against this log.
        if (other.second.causeLine != cause.causeLine)
            QVERIFY2(!matches(other.second.causeLine), other.first);
    }
}

QTEST_GUILESS_MAIN(TestChecker)
#include "tst_checker.moc"
