// Every way a setup can end, through the dialog offscreen against scripted
// update-service replies: whether the dialog closes by itself, its last line,
// the cancel button's text, the exit status, and that closing it afterwards
// keeps that status.
#include "scriptedhttpserver.h"
#include "servicereplies.h"
#include "setuplog.h"
#include "tarvelwebsetup.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace ServiceReplies;

class TestSetupEndings : public QObject
{
    Q_OBJECT

private slots:
    void endings_data();
    void endings();
};

void TestSetupEndings::endings_data()
{
    // The replies the scripted server gives, one per request of the setup: the update query first,
    // then one for each download attempt.
    QTest::addColumn<QList<QByteArray>>("script");
    // True only where the installer ran; the dialog then hides without a click.
    QTest::addColumn<bool>("closesItself");
    // The row just above "Done." at the end of the message list.
    QTest::addColumn<QString>("lineBeforeDone");
    // True for each failure, which adds the row "Details are in <log path>." after "Done.".
    QTest::addColumn<bool>("pointsAtLog");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("publisher"); // empty: the installer is started unchecked
    QTest::addColumn<QString>("causeLine"); // the setup log's line that names the ending

    // A shell script that exits with 3: the run still ends with status 0, and only the setup log
    // records the code.
    const QByteArray installer = "#!/bin/sh\nexit 3\n";
    // The fourth field is a checksum of 32 'f' characters that the content does not match, so each
    // of the three scripted downloads fails verification.
    const QByteArray bad = download({{"setup.exe", installer, {}, QByteArray(32, 'f')}});
    QTest::newRow("installer ran (its exit code is not judged)")
        << QList<QByteArray>{offer(), download({{"setup.exe", installer}})} << true
        << "Cleaning up..." << false << 0 << QString()
        << "launch: started; installer's exit code 3";
    QTest::newRow("nothing newer")
        << QList<QByteArray>{updateInfo(entry("noupdate"))} << false
        << "No updates detected. The application is already up to date." << false << 0 << QString()
        << "GetUpdateInfo: entry 1: ApplicationStatus noupdate";
    QTest::newRow("service unavailable")
        << QList<QByteArray>{statusOnly(503)} << false << "The Update Service is unavailable."
        << true << 1 << QString() << "GetUpdateInfo: result 503, HTTP status 503";
    QTest::newRow("transfer failed")
        << QList<QByteArray>{offer(), statusOnly(500)} << false << "The operation failed." << true
        << 1 << QString() << "DownloadUpdate: result 500, HTTP status 500";
    QTest::newRow("verification failed in every attempt")
        << QList<QByteArray>{offer(), bad, bad, bad} << false << "setup.exe: failed" << true << 1
        << QString() << "; failed: MD5 differs";
    // Content without a #! line, which the shell cannot run.
    QTest::newRow("installer could not be started")
        << QList<QByteArray>{offer(), download({{"setup.exe", "not a program\n"}})} << false
        << "The installer could not be started." << true << 1 << QString()
        << "launch: the shell could not start the installer";
    // The package holds install.sh and a readme but no setup.exe, so there is nothing to launch.
    QTest::newRow("no installer in the package")
        << QList<QByteArray>{offer(),
                             download({{"install.sh", installer}, {"docs/readme.txt", "Read me"}})}
        << false << "The installer could not be started." << true << 1 << QString()
        << "launch: the package holds no installer";
    // With a publisher required, the unsigned shell script has no signer to match, so the start is
    // refused.
    QTest::newRow("installer's signature refused")
        << QList<QByteArray>{offer(), download({{"setup.exe", installer}})} << false
        << "The installer's signature could not be verified." << true << 1
        << QStringLiteral("Tarvel Test Publisher")
        << "publisher check: could not be checked; expected CN=Tarvel Test Publisher, O=, found no "
           "signer";
}

void TestSetupEndings::endings()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(bool, closesItself);
    QFETCH(QString, lineBeforeDone);
    QFETCH(bool, pointsAtLog);
    QFETCH(int, exitStatus);
    QFETCH(QString, publisher);
    QFETCH(QString, causeLine);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // The setup's working files go under TMPDIR; pointing it into the temporary folder keeps them
    // out of the system's and deletes them with it.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    ScriptedHttpServer server(ScriptedHttpServer::replies(script));
    QVERIFY(server.isListening());
    SetupLog log;
    QVERIFY(log.open(QStringLiteral("test")));

    TarvelWebSetup dialog;
    dialog.setSetupLog(&log);
    // Every request goes to the scripted server instead of the real service.
    dialog.downloadThread().setServiceEndpoint(server.endpoint());
    if (!publisher.isEmpty())
        dialog.downloadThread().setInstallerPublisher({publisher.toStdWString(), {}, {}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *start = dialog.findChild<QToolButton *>(QStringLiteral("okButton"));
    auto *cancel = dialog.findChild<QToolButton *>(QStringLiteral("cancelButton"));
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidget"));
    QVERIFY(start && cancel && list);
    QTest::mouseClick(start, Qt::LeftButton);
    // The worker thread gets up to 60 s to end.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.downloadThread().isFinished(), 60000);
    // The worker's end reaches the dialog as a queued call.
    QTRY_VERIFY(!dialog.isVisible() || cancel->text() == QLatin1String("Close"));

    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    const QString details = QStringLiteral("Details are in %1.").arg(log.path());
    // Failures end with the cause, "Done." and the pointer to the setup log; the success and
    // "nothing newer" rows end at "Done.".
    const QStringList tail = pointsAtLog ? QStringList{lineBeforeDone, "Done.", details}
                                         : QStringList{lineBeforeDone, "Done."};
    // Only the last rows are compared, since the rows before them differ from ending to ending.
    QCOMPARE(rows.mid(rows.size() - tail.size()), tail);
    QCOMPARE(dialog.exitStatus(), exitStatus);
    // Start stays disabled after every ending, so no second run begins in the same dialog.
    QVERIFY(!start->isEnabled());
    QFile file(log.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // On a miss the last 600 bytes of the log are printed to show what it said instead.
    QVERIFY2(text.contains(causeLine.toUtf8()), text.right(600).constData());
    if (closesItself) {
        QVERIFY(!dialog.isVisible());
        return;
    }
    QVERIFY(dialog.isVisible());
    QCOMPARE(cancel->text(), QStringLiteral("Close"));
    // Closing after the end must keep the exit status the run left, while the dialog's result is 0
    // either way.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(dialog.exitStatus(), exitStatus);
    QVERIFY(server.waitForFinished());
}

QTEST_MAIN(TestSetupEndings)
#include "tst_setupendings.moc"
