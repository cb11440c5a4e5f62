// The setup log: its name and place, the ten newest kept, and what a run
// records in it, for a success and for each way the service, the transfer,
// the files or the launch can fail; never the credential.
#include "downloadthread.h"
#include "scriptedhttpserver.h"
#include "servicereplies.h"
#include "setuplog.h"
#include "tarvelsettings.h"
#include "threadfinish.h"
#include "workerlog.h"
#include "workingfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ServiceReplies;

// init gives every test function a fresh temporary directory and makes it the TMPDIR, so each log
// lands where that test can read it and nothing carries into the next test.
class TestSetupLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nameAndPlace();
    void keepsTheNewestTen();
    void sameSecondGetsItsOwnFile();
    void noTemporaryDirectoryNoLog();
    void privateFromCreation();
    void othersEntriesLeftAlone_data();
    void othersEntriesLeftAlone();
    void oneWriteOneLine_data();
    void oneWriteOneLine();
    void runRecorded_data();
    void runRecorded();

private:
    QString readLog(const SetupLog &log) const;

    QScopedPointer<QTemporaryDir> temp;
};

void TestSetupLog::init()
{
    temp.reset(new QTemporaryDir);
    QVERIFY(temp->isValid());
    // On Unix, Qt takes its temporary path from TMPDIR. The path checks below compare against
    // temp->path(), so they rely on this variable.
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
}

void TestSetupLog::cleanup()
{
    removeWorkingFolder();
    temp.reset();
}

// Returns an empty string when the log cannot be opened, so a missing file shows up as a failed
// contains check.
QString TestSetupLog::readLog(const SetupLog &log) const
{
    QFile file(log.path());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestSetupLog::nameAndPlace()
{
    // For example, 2026-12-16 04:30:05 becomes 20261216-043005, with every field zero-padded.
    const QDateTime when(QDate(2026, 12, 16), QTime(4, 30, 5));
    QCOMPARE(SetupLog::fileNameFor(when), QStringLiteral("TarvelWebSetup-20261216-043005.log"));
    SetupLog log;
    // Before open, the log is closed and its details line is empty.
    QVERIFY(!log.isOpen());
    QVERIFY(log.detailsLine().isEmpty());
    QVERIFY(log.open(QStringLiteral("TarvelWebSetup"), when));
    QCOMPARE(log.path(), QDir(temp->path()).filePath(SetupLog::fileNameFor(when)));
    // The details line uses native separators and the path under TMPDIR.
    QCOMPARE(log.detailsLine(),
             QStringLiteral("Details are in %1.").arg(QDir::toNativeSeparators(log.path())));
    // Non-ASCII text checks that write stores UTF-8, which readLog decodes; any other encoding
    // would fail the contains check.
    log.write(QString::fromUtf8("Größe 日本"));
    const QString text = readLog(log);
    // The header names open's first argument followed by the program version. The file name comes
    // from fileNameFor alone, as keepsTheNewestTen shows by opening with "test".
    QVERIFY2(text.contains(QStringLiteral("TarvelWebSetup ") +
                           QLatin1String(TarvelSettings::programVersion)),
             qPrintable(text));
    QVERIFY(text.contains(QLatin1String(TarvelSettings::serviceEndpoint)));
    QVERIFY(text.contains(QLatin1String(TarvelSettings::applicationGuid)));
    QVERIFY(text.contains(QSysInfo::currentCpuArchitecture()));
    QVERIFY(text.contains(QString::fromUtf8("Größe 日本\n")));
}

void TestSetupLog::noTemporaryDirectoryNoLog()
{
    // Qt gives an empty temporary path for one that does not exist; the log
    // must then stay unwritten rather than land in the current directory.
    QTemporaryDir cwd;
    // The current directory moves to an empty folder, so any file the log strays into there shows
    // up.
    QVERIFY(cwd.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    qputenv("TMPDIR", QFile::encodeName(temp->filePath(QStringLiteral("no-such-dir"))));
    SetupLog log;
    const bool opened = log.open(QStringLiteral("TarvelWebSetup"));
    log.write(QStringLiteral("a line"));
    // Restored before any check, because a failing QVERIFY returns at once and would leave the
    // process inside a folder that is about to be deleted.
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(!opened);
    QVERIFY(!log.isOpen());
    QVERIFY(log.detailsLine().isEmpty());
    QVERIFY(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

void TestSetupLog::keepsTheNewestTen()
{
    QDir tmp(temp->path());
    QStringList older;
    // Twelve logs at 03:00 to 03:11, plus the new one at 04:00, make thirteen. Keeping ten drops
    // the three oldest, hence older.mid(3). Zero-padded names sort by time, so QDir::Name order is
    // chronological.
    for (int minute = 0; minute < 12; ++minute) {
        const QString name =
            SetupLog::fileNameFor(QDateTime(QDate(2026, 1, 2), QTime(3, minute, 0)));
        QFile file(tmp.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        older << name;
    }
    // A file with the same prefix but another extension, and a directory, must both survive
    // pruning.
    QFile other(tmp.filePath(QStringLiteral("TarvelWebSetup-notes.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    QVERIFY(tmp.mkdir(QStringLiteral("{working-folder}")));

    SetupLog log;
    QVERIFY(log.open(QStringLiteral("test"), QDateTime(QDate(2026, 1, 2), QTime(4, 0, 0))));
    const QStringList kept =
        tmp.entryList({QStringLiteral("TarvelWebSetup-*.log")}, QDir::Files, QDir::Name);
    QCOMPARE(kept, older.mid(3) + QStringList{QFileInfo(log.path()).fileName()});
    QVERIFY(other.exists());
    QVERIFY(tmp.exists(QStringLiteral("{working-folder}")));
}

void TestSetupLog::sameSecondGetsItsOwnFile()
{
    const QDateTime when(QDate(2026, 12, 16), QTime(4, 30, 5));
    SetupLog first;
    SetupLog second;
    QVERIFY(first.open(QStringLiteral("test"), when));
    QVERIFY(second.open(QStringLiteral("test"), when));
    // Two logs opened in the same second must get distinct paths and keep their text apart.
    QVERIFY(first.path() != second.path());
    first.write(QStringLiteral("first"));
    second.write(QStringLiteral("second"));
    QVERIFY(readLog(first).contains(QStringLiteral("first\n")));
    QVERIFY(!readLog(first).contains(QStringLiteral("second\n")));
}

void TestSetupLog::privateFromCreation()
{
    // With nothing masked, a file created with the usual 0666 would be
    // readable by everyone until it is narrowed.
    const mode_t previous = ::umask(0);
    // The umask is restored right after open and before any check, so a failing QVERIFY cannot
    // leave it at 0 for later tests.
    SetupLog log;
    const bool opened = log.open(QStringLiteral("test"));
    ::umask(previous);
    QVERIFY(opened);
    struct stat info {
    };
    // lstat reports a link as a link, so S_ISREG fails if the log path is a symlink.
    QCOMPARE(::lstat(QFile::encodeName(log.path()).constData(), &info), 0);
    // The mask keeps permission bits plus setuid, setgid and sticky, and drops the file type. The
    // file must be 0600: read and write for the owner only.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
    QVERIFY(S_ISREG(info.st_mode));
}

void TestSetupLog::othersEntriesLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to one of the user's logs") << "link to own";
    QTest::newRow("a dangling link") << "dangling link";
    QTest::newRow("a file of another user") << "other owner";
}

void TestSetupLog::othersEntriesLeftAlone()
{
    QFETCH(QString, kind);
    // Only root can change a file's owner, so the other-owner row is skipped for anyone else.
    if (kind == QLatin1String("other owner") && ::geteuid() != 0)
        QSKIP("only root can make a file of another user");
    QDir tmp(temp->path());
    const auto nameAt = [](int day, int minute) {
        return SetupLog::fileNameFor(QDateTime(QDate(2026, 1, day), QTime(3, minute, 0)));
    };
    QStringList own;
    // Twelve of the user's own logs, dated January 2 at 03:00 to 03:11.
    for (int minute = 0; minute < 12; ++minute) {
        own << nameAt(2, minute);
        QFile file(tmp.filePath(own.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Planted among them and after them: if they counted, the user's own
    // logs would be pushed out; if they were removed, a link would be followed.
    QStringList planted;
    // Day 1 is older than every own log, and days 3 to 12 are newer. If the planted entries were
    // counted, the ten newest would be the new log plus planted days 4 to 12, and all twelve own
    // logs would go.
    for (int day : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        planted << nameAt(day, 0);
        const QString path = tmp.filePath(planted.last());
        if (kind == QLatin1String("link to own")) {
            QVERIFY(QFile::link(tmp.filePath(own.first()), path));
        } else if (kind == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(tmp.filePath(QStringLiteral("nowhere")), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // lchown changes the entry itself; the skip above covers the root requirement.
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
    }

    SetupLog log;
    // January 20 is newer than every entry in the folder.
    QVERIFY(log.open(QStringLiteral("test"), QDateTime(QDate(2026, 1, 20), QTime(4, 0, 0))));
    // lstat checks the entry itself, so a dangling link still counts as present.
    for (const QString &name : planted) {
        struct stat info {
        };
        QVERIFY2(::lstat(QFile::encodeName(tmp.filePath(name)).constData(), &info) == 0,
                 qPrintable(name));
    }
    QStringList kept;
    for (const QString &name : own) {
        // Own names were created as regular files, so isFile is false only for those that were
        // removed.
        if (QFileInfo(tmp.filePath(name)).isFile())
            kept << name;
    }
    // The first own log is also reached through the links: it is the oldest,
    // so it must be gone all the same.
    QCOMPARE(kept, own.mid(3));
}

void TestSetupLog::oneWriteOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    // The forged text looks like a timestamped log line. Each row's control character must come
    // out escaped, so the forgery stays inside the offer line instead of starting a line of its
    // own.
    const QString forged = QStringLiteral("00:00:00.000 outcome: installer ran");
    QTest::newRow("line feed") << "Tarvel\n" + forged << "Tarvel\\n" + forged;
    QTest::newRow("carriage return") << "Tarvel\r" + forged << "Tarvel\\r" + forged;
    QTest::newRow("terminal control") << "Tarvel\x1b[2K\t" + forged << "Tarvel\\x1b[2K\\t" + forged;
    QTest::newRow("line separator")
        << QString::fromUtf8("Tarvel\u2028") + forged << "Tarvel\\u2028" + forged;
    QTest::newRow("NEL") << QString::fromUtf8("Tarvel\u0085") + forged << "Tarvel\\x85" + forged;
}

void TestSetupLog::oneWriteOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    SetupLog log;
    QVERIFY(log.open(QStringLiteral("test")));
    // The header lines written by open are counted first, so the write must add exactly one line.
    const int header = readLog(log).count(QLatin1Char('\n'));
    log.write(QStringLiteral("offer: ") + text);
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = readLog(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), header + 1);
    // The leading space marks where the written text starts, after whatever prefix the line
    // carries.
    QVERIFY2(lines.last().endsWith(QStringLiteral(" offer: ") + written), qPrintable(lines.last()));
}

void TestSetupLog::runRecorded_data()
{
    // An empty endpoint means the scripted server's endpoint is used.
    QTest::addColumn<QString>("endpoint"); // empty: the scripted server
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<QStringList>("recorded"); // each must stand in the log

    // The script is 17 bytes long, matching the size in the offer. Its exit code 3 is the one the
    // installed row expects in the launch line.
    const QByteArray installer = "#!/bin/sh\nexit 3\n";
    const QByteArray md5 = "68b329da9893e34099c7d8ad5cb9c940"; // of "\n"
    const QString started =
        QStringLiteral("status: Connecting to the Update Service. Please wait.");
    const QString done = QStringLiteral("status: Done.");
    QTest::newRow("installed") << QString()
                               << QList<QByteArray>{offer("3.1.0.7", 17),
                                                    download({{"setup.exe", installer}})}
                               << QStringList{started,
                                              "GetUpdateInfo: result 0, HTTP status 200,",
                                              "offer: Tarvel 3.1.0.7, 17 bytes",
                                              "status: There is a newer version of Tarvel 3.1.0.7.",
                                              "DownloadUpdate: result 0, HTTP status 200,",
                                              "17 bytes of attachments written",
                                              "file setup.exe: declared 17 bytes, MD5 ",
                                              "; received 17 bytes, MD5 ",
                                              "status: setup.exe: succeeded",
                                              "installer: @TMP@",
                                              "launch: started; installer's exit code 3",
                                              "status: Installing...",
                                              done,
                                              "outcome: installer ran"};
    // Port 1 on the loopback is expected to refuse the connection. The script is empty, so the
    // server receives no requests.
    QTest::newRow("connection refused")
        << QStringLiteral("http://127.0.0.1:1/cgi-bin/orvexa/cgi") << QList<QByteArray>{}
        << QStringList{"GetUpdateInfo: result 28, HTTP status none, fault code",
                       "\"Connection refused\"", "status: The Update Service is unavailable.",
                       " 0 bytes received, ", "outcome: service unavailable"};
    QTest::newRow("HTTP error") << QString() << QList<QByteArray>{statusOnly(503)}
                                << QStringList{"GetUpdateInfo: result 503, HTTP status 503",
                                               "outcome: service unavailable"};
    QTest::newRow("SOAP fault")
        << QString()
        << QList<QByteArray>{soapReply(
               "<env:Fault><env:Code><env:Value>env:Sender</env:Value></env:Code><env:Reason>"
               "<env:Text xml:lang=\"en\">Machine unknown</env:Text></env:Reason></env:Fault>",
               500)}
        << QStringList{"GetUpdateInfo: result 12, HTTP status 500, fault code \"SOAP-ENV:Sender\"",
                       "text \"Machine unknown\"", "outcome: service unavailable"};
    QTest::newRow("transfer failed")
        << QString() << QList<QByteArray>{offer(), statusOnly(500)}
        << QStringList{"DownloadUpdate: result 500, HTTP status 500",
                       "status: The operation failed.", "outcome: transfer failed"};
    // The attachment is declared as 9 bytes but holds only "\n", one byte. The bad reply is queued
    // three times, so any repeated request gets it too. The expected line shows no MD5 is computed
    // once the sizes differ.
    const QByteArray wrongSize = download({{"readme.txt", "\n", {}, {}, {}, 9}});
    QTest::newRow("verification failed")
        << QString() << QList<QByteArray>{offer(), wrongSize, wrongSize, wrongSize}
        << QStringList{"file readme.txt: declared 9 bytes, MD5 " + md5 +
                           "; received 1 bytes, MD5 not computed",
                       "status: readme.txt: failed", "outcome: verification failed"};
    // &#10; is an XML reference for a line feed, so the parsed name holds a real line break. Each
    // expected entry ends in \n, which proves the escaped name and the rest of its entry share one
    // line.
    QTest::newRow("name with a line break: one line")
        << QString()
        << QList<QByteArray>{updateInfo(
                                 entry("newversion",
                                       application("Tarvel&#10;00:00:00.000 outcome: installer ran",
                                                   part("3.1.0.7", 17)))),
                             statusOnly(500)}
        << QStringList{"GetUpdateInfo: entry 1: ApplicationStatus newversion, "
                       "Tarvel\\n00:00:00.000 outcome: installer ran 3.1.0.7\n",
                       "offer: Tarvel\\n00:00:00.000 outcome: installer ran 3.1.0.7, 17 bytes\n",
                       "status: There is a newer version of Tarvel\\n00:00:00.000 outcome: "
                       "installer ran 3.1.0.7.\n",
                       "outcome: transfer failed\n"};
    // No file in this package ends in ".exe", which the expected line names as the test for an
    // installer.
    QTest::newRow("no installer in the package")
        << QString() << QList<QByteArray>{offer(), download({{"readme.txt", "\n"}})}
        << QStringList{"launch: the package holds no installer (no file name ends in \".exe\")",
                       "status: The installer could not be started.",
                       "outcome: installer could not be started"};
    QTest::newRow("launch failed")
        << QString() << QList<QByteArray>{offer(), download({{"setup.exe", "not a program\n"}})}
        << QStringList{"launch: the shell could not start the installer",
                       "status: The installer could not be started.",
                       "outcome: installer could not be started"};
}

void TestSetupLog::runRecorded()
{
    QFETCH(QString, endpoint);
    QFETCH(QList<QByteArray>, script);
    QFETCH(QStringList, recorded);

    // The server answers requests in order from the script.
    ScriptedHttpServer server(ScriptedHttpServer::replies(script));
    QVERIFY(server.isListening());
    SetupLog log;
    QVERIFY(log.open(QStringLiteral("test")));
    WorkerLog lines;
    InstalledVersion installed;
    DownloadThread worker(&lines, installed);
    worker.setSetupLog(&log);
    // An explicit endpoint, used only by the connection-refused row, bypasses the server.
    worker.setServiceEndpoint(endpoint.isEmpty() ? server.endpoint() : endpoint);
    worker.start();
    QVERIFY(waitForFinish(worker, 60000));

    const QString text = readLog(log);
    for (QString entry : recorded) {
        // @TMP@ stands for the temporary directory, since the installer line names a path under
        // TMPDIR.
        entry.replace(QLatin1String("@TMP@"), QDir::toNativeSeparators(temp->path()));
        QVERIFY2(text.contains(entry), qPrintable(entry + QStringLiteral("\n---\n") + text));
    }
    // The requests carried the credential; the log must not.
    const QByteArray credential(TarvelSettings::serviceCredential);
    // This check proves each request did carry the credential, so its absence from the log below
    // is a real result. The connection-refused row sends no requests, so this loop is empty there.
    for (const QByteArray &request : server.requests())
        QVERIFY(request.contains("<t:machineid>" + credential) ||
                request.contains("machineid>" + credential));
    QVERIFY(!text.contains(QLatin1String(credential)));
    // Never inside the working folder, which goes away.
    QCOMPARE(QFileInfo(log.path()).absolutePath(), QDir(temp->path()).absolutePath());
}

QTEST_GUILESS_MAIN(TestSetupLog)
#include "tst_setuplog.moc"
