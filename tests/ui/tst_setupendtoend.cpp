// The whole setup in the dialog, offscreen, against the reference update
// service: Start, the download with its progress, verification, the
// installer's run, and the dialog closing itself; the working folder goes with
// the dialog. And the cancel button while the service never answers: the
// window does not freeze for the client's time-out.
#include "referenceserviceprocess.h"
#include "scriptedhttpserver.h"
#include "tarvelwebsetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

class TestSetupEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void startToClose();
    // Stops the process-wide client for good, so it comes last.
    void cancelWhileServiceStalls();
};

void TestSetupEndToEnd::startToClose()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // tmpDir becomes the setup's TMPDIR, packageDir is what the reference service serves, and
    // record is the file the installer writes.
    const QString tmpDir = temp.filePath(QStringLiteral("tmp"));
    const QString packageDir = temp.filePath(QStringLiteral("package"));
    const QString record = temp.filePath(QStringLiteral("installer-ran"));
    QVERIFY(QDir().mkpath(tmpDir));
    QVERIFY(QDir().mkpath(packageDir + QStringLiteral("/docs")));
    qputenv("TMPDIR", QFile::encodeName(tmpDir));
    // The installer appends "ran" to the record file, so its content proves it ran exactly once.
    const QByteArray installer = "#!/bin/sh\necho ran >> '" + record.toUtf8() + "'\n";
    // A 100000-byte readme makes the package total 100000 bytes plus the installer's size, which
    // the progress bar must reach.
    const QByteArray readme(100000, 'r');
    QFile setup(packageDir + QStringLiteral("/setup.exe"));
    QVERIFY(setup.open(QIODevice::WriteOnly) && setup.write(installer) == installer.size());
    setup.close();
    QFile readmeFile(packageDir + QStringLiteral("/docs/readme.txt"));
    QVERIFY(readmeFile.open(QIODevice::WriteOnly) && readmeFile.write(readme) == readme.size());
    readmeFile.close();
    // The manifest names the package, its version and both files; the version shows up in the
    // dialog's second row.
    QFile manifest(packageDir + QStringLiteral("/package.json"));
    QVERIFY(manifest.open(QIODevice::WriteOnly) &&
            manifest.write(R"({"name": "Tarvel", "version": "3.1.0.7",)"
                           R"( "files": ["setup.exe", "docs/readme.txt"]})") > 0);
    manifest.close();
    ReferenceServiceProcess service;
    // If the service does not start, its own log is printed.
    QVERIFY2(service.start(packageDir), qPrintable(service.log()));

    {
        // The dialog lives in its own scope so the checks after the block can see what its
        // destruction leaves in tmpDir.
        TarvelWebSetup dialog;
        dialog.downloadThread().setServiceEndpoint(service.endpoint());
        // Preset to 42 so that the result 0 read later proves the dialog set it.
        dialog.setResult(42);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *start = dialog.findChild<QToolButton *>(QStringLiteral("okButton"));
        QVERIFY(start);
        QTest::mouseClick(start, Qt::LeftButton);
        // After a success the dialog hides by itself; this waits up to 60 s for that.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 60000);
        QCOMPARE(dialog.result(), 0);
        QVERIFY(!start->isEnabled());

        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidget"));
        QVERIFY(list);
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        // The whole list is compared, so any added, dropped or reworded step line fails the test.
        QCOMPARE(rows,
                 QStringList({"Connecting to the Update Service. Please wait.",
                              "There is a newer version of Tarvel 3.1.0.7.", "Downloading...",
                              "Verifying...", "setup.exe: succeeded", "docs/readme.txt: succeeded",
                              "Uncompressing...", "Installing...", "Cleaning up...", "Done."}));
        // The newest row is the current one, so the list has followed the output to its end.
        QCOMPARE(list->currentRow(), list->count() - 1);
        auto *bar = dialog.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        QVERIFY(bar);
        const int total = installer.size() + readme.size();
        // The bar counts bytes here, since the total is far below the int range.
        QCOMPARE(bar->maximum(), total);
        QCOMPARE(bar->value(), total);
        QFile ran(record);
        QVERIFY(ran.open(QIODevice::ReadOnly));
        QCOMPARE(ran.readAll(), QByteArray("ran\n"));
        // The downloaded files stay until the dialog goes.
        QCOMPARE(QDir(tmpDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }
    // With the dialog gone, tmpDir must be empty, hidden entries included.
    QVERIFY(
        QDir(tmpDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(service.stop());
}

void TestSetupEndToEnd::cancelWhileServiceStalls()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    ScriptedHttpServer::Reply stalled;
    // A stalled reply: the server takes the request and never answers it.
    stalled.stall = true;
    ScriptedHttpServer server({stalled});
    QVERIFY(server.isListening());
    TarvelWebSetup dialog;
    dialog.downloadThread().setServiceEndpoint(server.endpoint());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *start = dialog.findChild<QToolButton *>(QStringLiteral("okButton"));
    QVERIFY(start);
    QTest::mouseClick(start, Qt::LeftButton);
    // The query is out and its reply awaited.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 30000);
    // The worker is still waiting for the reply when Cancel is pressed.
    QVERIFY(dialog.downloadThread().isRunning());

    // Measures how long the cancel click holds up the GUI thread.
    QElapsedTimer closing;
    closing.start();
    QTest::mouseClick(dialog.findChild<QToolButton *>(QStringLiteral("cancelButton")),
                      Qt::LeftButton);
    // The call would otherwise wait for the 60 s receive time-out.
    QVERIFY2(closing.elapsed() < 5000, qPrintable(QString::number(closing.elapsed())));
    // The thread has ended by the time the click returns, so cancel waited for it without the
    // receive time-out.
    QVERIFY(dialog.downloadThread().isFinished());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QVERIFY(server.waitForFinished());
}

QTEST_MAIN(TestSetupEndToEnd)
#include "tst_setupendtoend.moc"
