// The attachment sink, called through the client's DIME hooks as the SOAP
// runtime calls them: files
// written block by block with growing progress, stop requests between blocks
// and before attachments (a stop waits for the block in progress), and attachments that cannot be
// written (ids that must not leave the working folder, no folder), whose bytes are dropped, never
// kept.
#include "attachmentsink.h"
#include "dimesink.h"
#include "workingfolder.h"

#include <stdsoap2.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>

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
    void stopWaitsForBlockInProgress();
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
    // What the sink reported: bytes written after each block.
    QVector<qint64> values;
    QScopedPointer<StopFlag> stopFlag;
    // Runs inside the progress callback, that is inside the write hook.
    std::function<void()> duringProgress;
    QScopedPointer<AttachmentSink> sink;
    QScopedPointer<ScopedDimeSink> installed;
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
    values.clear();
    stopFlag.reset(new StopFlag);
    sink.reset(new AttachmentSink(
        nullptr, *stopFlag,
        [this](qint64 bytes) {
            values << bytes;
            if (duringProgress)
                duringProgress();
        },
        [](const QString &) {}));
    duringProgress = nullptr;
    context = soap_new();
    QVERIFY(context);
    installed.reset(new ScopedDimeSink(context, *sink));
}

void TestAttachmentSink::cleanup()
{
    installed.reset();
    QCOMPARE(context->user, nullptr);
    QVERIFY(!context->fdimewriteopen && !context->fdimewrite && !context->fdimewriteclose);
    soap_free(context);
    context = nullptr;
    sink.reset();
    removeWorkingFolder();
    temp.reset();
}

bool TestAttachmentSink::dropsBlocks(const char *id)
{
    void *handle = context->fdimewriteopen(context, id, nullptr, nullptr);
    if (!handle || context->error != SOAP_OK)
        return false;
    const QByteArray block(70000, 'b');
    const bool taken = context->fdimewrite(context, handle, block.constData(), 65536) == 0 &&
                       context->fdimewrite(context, handle, block.constData(), 4464) == 0;
    context->fdimewriteclose(context, handle);
    return taken && values == QVector<qint64>{65536, 70000};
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
    void *handle = context->fdimewriteopen(context, "first", "application/octet-stream", nullptr);
    QVERIFY(handle);
    QCOMPARE(context->fdimewrite(context, handle, first.constData(), 65536), 0);
    QCOMPARE(context->fdimewrite(context, handle, first.constData() + 65536, 70000 - 65536), 0);
    context->fdimewriteclose(context, handle);
    handle = context->fdimewriteopen(context, "second", nullptr, nullptr);
    QVERIFY(handle);
    QCOMPARE(context->fdimewrite(context, handle, second.constData(), 0), 0); // an empty block
    QCOMPARE(context->fdimewrite(context, handle, second.constData(), size_t(second.size())), 0);
    context->fdimewriteclose(context, handle);

    QCOMPARE(values, (QVector<qint64>{65536, 70000, 70000, 70010}));
    QCOMPARE(contentOf(QStringLiteral("first")), first);
    QCOMPARE(contentOf(QStringLiteral("second")), second);
}

void TestAttachmentSink::stopBetweenBlocks()
{
    void *handle = context->fdimewriteopen(context, "setup.exe", nullptr, nullptr);
    QVERIFY(handle);
    QCOMPARE(context->fdimewrite(context, handle, "abc", 3), 0);
    stopFlag->stop();
    QCOMPARE(context->fdimewrite(context, handle, "def", 3), -1);
    context->fdimewriteclose(context, handle);
    QCOMPARE(contentOf(QStringLiteral("setup.exe")), QByteArray("abc"));
    QCOMPARE(values, QVector<qint64>{3});
}

void TestAttachmentSink::stopBeforeAttachment()
{
    stopFlag->stop();
    // No handle, with an error: the runtime then ends the call instead of
    // keeping the attachment in memory.
    QVERIFY(!context->fdimewriteopen(context, "setup.exe", nullptr, nullptr));
    QVERIFY(context->error != SOAP_OK);
    QVERIFY(workingFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    context->fdimewriteclose(context, nullptr); // what the runtime may do with no handle
}

void TestAttachmentSink::stopWaitsForBlockInProgress()
{
    // A stop from another thread while a block is being written and counted
    // returns only after that block is done; the next block is refused.
    void *handle = context->fdimewriteopen(context, "setup.exe", nullptr, nullptr);
    QVERIFY(handle);
    std::future<void> stopping;
    bool stopWaited = false;
    duringProgress = [&] {
        stopping = std::async(std::launch::async, [this] { stopFlag->stop(); });
        // stop() cannot return while the hook runs; a wrong sink lets it
        // through well within this time.
        stopWaited =
            stopping.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
    };
    QCOMPARE(context->fdimewrite(context, handle, "abc", 3), 0);
    duringProgress = nullptr;
    QVERIFY(stopping.valid());
    stopping.get();
    QVERIFY(stopWaited);
    QCOMPARE(context->fdimewrite(context, handle, "def", 3), -1);
    context->fdimewriteclose(context, handle);
    QCOMPARE(contentOf(QStringLiteral("setup.exe")), QByteArray("abc"));
    QCOMPARE(values, QVector<qint64>{3});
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
    void *handle = context->fdimewriteopen(context, "setup.exe", nullptr, nullptr);
    QVERIFY(handle);
    QCOMPARE(context->fdimewrite(context, handle, "new", 3), 0);
    context->fdimewriteclose(context, handle);
    QCOMPARE(contentOf(QStringLiteral("setup.exe")), QByteArray("new"));
}

QTEST_GUILESS_MAIN(TestAttachmentSink)
#include "tst_attachmentsink.moc"
