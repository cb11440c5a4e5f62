// The worker's frame: its first and last lines, the order of its signals and
// the stop flag's rules.
#include "downloadthread.h"
#include "threadfinish.h"
#include "workerlog.h"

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

    worker.start();
    QVERIFY(waitForFinish(worker, 30000));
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
    worker.setServiceEndpoint(QStringLiteral("http://127.0.0.1:1/cgi-bin/orvexa/cgi"));
    worker.start();
    QVERIFY(waitForFinish(worker, 30000));
    QVERIFY(!log.lines.isEmpty());
    QCOMPARE(log.lines.last(), QStringLiteral("Done."));
    QVERIFY(worker.isStopped());
}

QTEST_GUILESS_MAIN(TestDownloadThread)
#include "tst_downloadthread.moc"
