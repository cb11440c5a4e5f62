// The setup log: its name and place, the ten newest kept, and what a run
// records in it, for a success and for each way the service, the transfer,
// the files or the launch can fail; never the credential.
#include "downloadthread.h"
#include "scriptedhttpserver.h"
#include "servicereplies.h"
#include "setuplog.h"
#include "tarvelsettings.h"
#include "workerlog.h"
#include "workingfolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ServiceReplies;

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
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
}

void TestSetupLog::cleanup()
{
    removeWorkingFolder();
    temp.reset();
}

QString TestSetupLog::readLog(const SetupLog &log) const
{
    QFile file(log.path());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestSetupLog::nameAndPlace()
{
    const QDateTime when(QDate(2026, 12, 16), QTime(4, 30, 5));
    QCOMPARE(SetupLog::fileNameFor(when), QStringLiteral("TarvelWebSetup-20261216-043005.log"));
    SetupLog log;
    QVERIFY(!log.isOpen());
    QVERIFY(log.detailsLine().isEmpty());
    QVERIFY(log.open(QStringLiteral("TarvelWebSetup"), when));
    QCOMPARE(log.path(), QDir(temp->path()).filePath(SetupLog::fileNameFor(when)));
    QCOMPARE(log.detailsLine(),
             QStringLiteral("Details are in %1.").arg(QDir::toNativeSeparators(log.path())));
    log.write(QString::fromUtf8("Größe 日本"));
    const QString text = readLog(log);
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
    QVERIFY(cwd.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    qputenv("TMPDIR", QFile::encodeName(temp->filePath(QStringLiteral("no-such-dir"))));
    SetupLog log;
    const bool opened = log.open(QStringLiteral("TarvelWebSetup"));
    log.write(QStringLiteral("a line"));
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
    for (int minute = 0; minute < 12; ++minute) {
        const QString name =
            SetupLog::fileNameFor(QDateTime(QDate(2026, 1, 2), QTime(3, minute, 0)));
        QFile file(tmp.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        older << name;
    }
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
    QVERIFY(first.path() != second.path());
    first.write(QStringLiteral("first"));
    second.write(QStringLiteral("second"));
    QVERIFY(readLog(first).contains(QStringLiteral("first\n")));
    QVERIFY(!readLog(first).contains(QStringLiteral("second\n")));
}

void TestSetupLog::runRecorded_data()
{
    QTest::addColumn<QString>("endpoint"); // empty: the scripted server
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<QStringList>("recorded"); // each must stand in the log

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
                                              "outcome: installer ran, exit status 0"};
    QTest::newRow("connection refused")
        << QStringLiteral("http://127.0.0.1:1/cgi-bin/orvexa/cgi") << QList<QByteArray>{}
        << QStringList{"GetUpdateInfo: result 28, HTTP status none, fault code",
                       "\"Connection refused\"", "status: The Update Service is unavailable.",
                       " 0 bytes received, ", "outcome: service unavailable, exit status 1"};
    QTest::newRow("HTTP error") << QString() << QList<QByteArray>{statusOnly(503)}
                                << QStringList{"GetUpdateInfo: result 503, HTTP status 503",
                                               "outcome: service unavailable, exit status 1"};
    QTest::newRow("SOAP fault")
        << QString()
        << QList<QByteArray>{soapReply(
               "<env:Fault><env:Code><env:Value>env:Sender</env:Value></env:Code><env:Reason>"
               "<env:Text xml:lang=\"en\">Machine unknown</env:Text></env:Reason></env:Fault>",
               500)}
        << QStringList{"GetUpdateInfo: result 12, HTTP status 500, fault code \"SOAP-ENV:Sender\"",
                       "text \"Machine unknown\"", "outcome: service unavailable, exit status 1"};
    QTest::newRow("transfer failed")
        << QString() << QList<QByteArray>{offer(), statusOnly(500)}
        << QStringList{"DownloadUpdate: result 500, HTTP status 500",
                       "status: The operation failed.", "outcome: transfer failed, exit status 1"};
    const QByteArray wrongSize = download({{"readme.txt", "\n", {}, {}, {}, 9}});
    QTest::newRow("verification failed")
        << QString() << QList<QByteArray>{offer(), wrongSize, wrongSize, wrongSize}
        << QStringList{"file readme.txt: declared 9 bytes, MD5 " + md5 +
                           "; received 1 bytes, MD5 not computed",
                       "status: readme.txt: failed", "outcome: verification failed, exit status 1"};
    QTest::newRow("launch failed")
        << QString() << QList<QByteArray>{offer(), download({{"setup.exe", "not a program\n"}})}
        << QStringList{"launch: the shell could not start the installer",
                       "status: The installer could not be started.",
                       "outcome: installer could not be started, exit status 1"};
}

void TestSetupLog::runRecorded()
{
    QFETCH(QString, endpoint);
    QFETCH(QList<QByteArray>, script);
    QFETCH(QStringList, recorded);

    ScriptedHttpServer server(ScriptedHttpServer::replies(script));
    QVERIFY(server.isListening());
    SetupLog log;
    QVERIFY(log.open(QStringLiteral("test")));
    WorkerLog lines;
    InstalledVersion installed;
    DownloadThread worker(&lines, installed);
    worker.setSetupLog(&log);
    worker.setServiceEndpoint(endpoint.isEmpty() ? server.endpoint() : endpoint);
    QSignalSpy finished(&worker, &QThread::finished);
    worker.start();
    QVERIFY(finished.wait(60000));

    const QString text = readLog(log);
    for (QString entry : recorded) {
        entry.replace(QLatin1String("@TMP@"), QDir::toNativeSeparators(temp->path()));
        QVERIFY2(text.contains(entry), qPrintable(entry + QStringLiteral("\n---\n") + text));
    }
    // The requests carried the credential; the log must not.
    const QByteArray credential(TarvelSettings::serviceCredential);
    for (const QByteArray &request : server.requests())
        QVERIFY(request.contains("<t:machineid>" + credential) ||
                request.contains("machineid>" + credential));
    QVERIFY(!text.contains(QLatin1String(credential)));
    // Never inside the working folder, which goes away.
    QCOMPARE(QFileInfo(log.path()).absolutePath(), QDir(temp->path()).absolutePath());
}

QTEST_GUILESS_MAIN(TestSetupLog)
#include "tst_setuplog.moc"
