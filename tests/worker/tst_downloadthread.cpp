// The worker's frame: its first and last lines, the order of its signals and
// the stop flag's rules.
#include "downloadthread.h"
#include "workerlog.h"

#include <QSignalSpy>
#include <QTest>

class TestDownloadThread : public QObject
{
    Q_OBJECT

private slots:
    void firstAndLastLines();
    void stopFlagIsSetOnceAndForAll();
};

void TestDownloadThread::firstAndLastLines()
{
    WorkerLog log;
    InstalledVersion installed;
    DownloadThread worker(&log, installed);
    worker.setServiceEndpoint(QStringLiteral("http://127.0.0.1:1/cgi-bin/orvexa/cgi"));
    QSignalSpy finished(&worker, &QThread::finished);
    QVERIFY(finished.isValid());

    worker.start();
    QVERIFY(finished.wait(30000));
    // Queued lines arrive after finished has been emitted; let them in.
    QTRY_VERIFY(log.lines.contains(QStringLiteral("Done.")));
    QCOMPARE(log.lines.first(), QStringLiteral("Connecting to the Update Service. Please wait."));
    QCOMPARE(log.lines.last(), QStringLiteral("Done."));
}

void TestDownloadThread::stopFlagIsSetOnceAndForAll()
{
    WorkerLog log;
    InstalledVersion installed;
    DownloadThread worker(&log, installed);
    QVERIFY(!worker.isStopped());
    worker.stop();
    QVERIFY(worker.isStopped());
    worker.stop();
    QVERIFY(worker.isStopped());

    // A stopped worker still runs to its last line and stays stopped.
    QSignalSpy finished(&worker, &QThread::finished);
    worker.setServiceEndpoint(QStringLiteral("http://127.0.0.1:1/cgi-bin/orvexa/cgi"));
    worker.start();
    QVERIFY(finished.wait(30000));
    QTRY_VERIFY(!log.lines.isEmpty() && log.lines.last() == QStringLiteral("Done."));
    QVERIFY(worker.isStopped());
}

QTEST_GUILESS_MAIN(TestDownloadThread)
#include "tst_downloadthread.moc"
