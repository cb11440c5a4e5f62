// The attachment sink's hooks, called as the SOAP runtime calls them: files
// written block by block with growing progress, stop requests between blocks
// and before attachments, and attachments that cannot be written (ids that
// must not leave the working folder, no folder), whose bytes are dropped,
// never kept.
#include "attachmentsink.h"
#include "downloadthread.h"
#include "workerlog.h"
#include "workingfolder.h"

#include <stdsoap2.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAttachmentSink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { systemTemp = QDir::tempPath(); }
    void init();
    void cleanup();
    void writesAttachmentsWithGrowingProgress();
    void stopBetweenBlocks();
    void stopBeforeAttachment();
    void refusedIds_data();
    void refusedIds();
    void noWorkingFolder();
    void existingFileIsTruncated();

private:
    // Whether the attachment's handle takes blocks, counting them in the
    // progress, without the context's error being set.
    bool dropsBlocks(const char *id);
    QByteArray contentOf(const QString &name) const;
    QStringList folderEntries() const;

    QString systemTemp;
    QScopedPointer<QTemporaryDir> temp;
    WorkerLog log;
    InstalledVersion installed;
    QScopedPointer<DownloadThread> worker;
    struct soap *context = nullptr;
};

void TestAttachmentSink::init()
{
    // Not under the previous test's TMPDIR, which goes away with its folder.
    temp.reset(new QTemporaryDir(systemTemp + QStringLiteral("/tarvel-test-XXXXXX")));
    QVERIFY(temp->isValid());
    qputenv("TMPDIR", QFile::encodeName(temp->path()));
    QVERIFY(prepareWorkingFolder());
    QVERIFY(hasWorkingFolder());
    log.values.clear();
    worker.reset(new DownloadThread(&log, installed));
    context = soap_new();
    QVERIFY(context);
    context->user = worker.data();
}

void TestAttachmentSink::cleanup()
{
    soap_free(context);
    context = nullptr;
    worker.reset(); // removes the working folder
    temp.reset();
}

bool TestAttachmentSink::dropsBlocks(const char *id)
{
    void *handle = attachmentOpen(context, id, nullptr, nullptr);
    if (!handle || context->error != SOAP_OK)
        return false;
    const QByteArray block(70000, 'b');
    const bool taken = attachmentWrite(context, handle, block.constData(), 65536) == 0 &&
                       attachmentWrite(context, handle, block.constData(), 4464) == 0;
    attachmentClose(context, handle);
    return taken && log.values == QVector<int>{65536, 70000};
}

QByteArray TestAttachmentSink::contentOf(const QString &name) const
{
    QFile file(workingFolder.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList TestAttachmentSink::folderEntries() const
{
    return QDir(temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void TestAttachmentSink::writesAttachmentsWithGrowingProgress()
{
    const QByteArray first(70000, 'a');
    const QByteArray second = "0123456789";
    void *handle = attachmentOpen(context, "first", "application/octet-stream", nullptr);
    QVERIFY(handle);
    QCOMPARE(attachmentWrite(context, handle, first.constData(), 65536), 0);
    QCOMPARE(attachmentWrite(context, handle, first.constData() + 65536, 70000 - 65536), 0);
    attachmentClose(context, handle);
    handle = attachmentOpen(context, "second", nullptr, nullptr);
    QVERIFY(handle);
    QCOMPARE(attachmentWrite(context, handle, second.constData(), 0), 0); // an empty block
    QCOMPARE(attachmentWrite(context, handle, second.constData(), size_t(second.size())), 0);
    attachmentClose(context, handle);

    QCOMPARE(log.values, (QVector<int>{65536, 70000, 70000, 70010}));
    QCOMPARE(contentOf(QStringLiteral("first")), first);
    QCOMPARE(contentOf(QStringLiteral("second")), second);
}

void TestAttachmentSink::stopBetweenBlocks()
{
    void *handle = attachmentOpen(context, "setup.exe", nullptr, nullptr);
    QVERIFY(handle);
    QCOMPARE(attachmentWrite(context, handle, "abc", 3), 0);
    worker->stop();
    QCOMPARE(attachmentWrite(context, handle, "def", 3), -1);
    attachmentClose(context, handle);
    QCOMPARE(contentOf(QStringLiteral("setup.exe")), QByteArray("abc"));
    QCOMPARE(log.values, QVector<int>{3});
}

void TestAttachmentSink::stopBeforeAttachment()
{
    worker->stop();
    // No handle, with an error: the runtime then ends the call instead of
    // keeping the attachment in memory.
    QVERIFY(!attachmentOpen(context, "setup.exe", nullptr, nullptr));
    QVERIFY(context->error != SOAP_OK);
    QVERIFY(workingFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    attachmentClose(context, nullptr); // what the runtime may do with no handle
}

void TestAttachmentSink::refusedIds_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("parent") << QByteArray("..");
    QTest::newRow("climbs out") << QByteArray("../escape");
    QTest::newRow("absolute") << QByteArray("/tmp/tarvel-sink-escape");
    QTest::newRow("drive letter") << QByteArray("C:escape");
    QTest::newRow("empty") << QByteArray();
}

void TestAttachmentSink::refusedIds()
{
    QFETCH(QByteArray, id);
    QVERIFY(dropsBlocks(id.isNull() ? nullptr : id.constData()));
    QVERIFY(workingFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(folderEntries().size(), 1); // the working folder alone
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/tarvel-sink-escape")));
}

void TestAttachmentSink::noWorkingFolder()
{
    QVERIFY(removeWorkingFolder());
    QVERIFY(dropsBlocks("setup.exe"));
    QVERIFY(folderEntries().isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("setup.exe")));
}

void TestAttachmentSink::existingFileIsTruncated()
{
    QFile old(workingFolder.filePath(QStringLiteral("setup.exe")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    QCOMPARE(old.write(QByteArray(100, 'x')), qint64(100));
    old.close();
    void *handle = attachmentOpen(context, "setup.exe", nullptr, nullptr);
    QVERIFY(handle);
    QCOMPARE(attachmentWrite(context, handle, "new", 3), 0);
    attachmentClose(context, handle);
    QCOMPARE(contentOf(QStringLiteral("setup.exe")), QByteArray("new"));
}

QTEST_GUILESS_MAIN(TestAttachmentSink)
#include "tst_attachmentsink.moc"
