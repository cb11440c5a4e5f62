// The client against the reference update service, end to end: update
// information, a download whose attachments stream to disk, the service's
// own rules (credential, unknown application, versions), and many clients at
// once: slow ones hold only their own connection, a request must arrive
// within the deadline, and a stop lets the replies in progress finish. A
// package file that changes is never served as announced; a reload publishes
// a new package without touching the replies in progress; start-up problems
// are told in one line each.
#include "filesink.h"
#include "rawconnection.h"
#include "referenceserviceprocess.h"
#include "servicerequests.h"
#include "tarvelsettings.h"
#include "updateservice.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <thread>

namespace
{

// Runs the update client against a reference service started as a separate process, and checks
// what comes back, with one scenario per test slot. Each test first builds a package folder with
// writePackage, which also returns the MD5 of every file by name. It then starts a
// ReferenceServiceProcess on that folder, points an UpdateServiceProxy at service.endpoint() and
// sends requests built by infoRequest or downloadRequest. The download helper and HeldDownload run
// a whole DownloadUpdate into a FileSink and compare every stored attachment against both the
// reply and those digests; HeldDownload parks the transfer on its own thread after its first
// block, so that a stop, a file change or a reload can happen while the reply is still being sent.
// Cases the proxy cannot produce, such as half a request or a reply left unread, go through
// RawConnection with ready-made request bytes, and most tests end with stop().
struct PackageSpec {
    // Path relative to the package folder, which may hold subfolders such as docs/readme.txt;
    // writePackage creates them. The same string is the key in the returned digest map and the
    // name written into the manifest.
    QString name;
    // Byte count to write; zero gives an empty file whose MD5 is still recorded.
    qint64 size;
};

// Writes package.json and files of pseudo-random bytes; returns their MD5s.
QMap<QString, QByteArray> writePackage(const QString &dir, const QList<PackageSpec> &files,
                                       const QString &version = QStringLiteral("3.1.0.7"))
{
    // Keyed by spec.name, so two specs with the same name leave a single entry and a map smaller
    // than the list. Callers compare size() with the number of specs, which catches both this and
    // a failed open.
    QMap<QString, QByteArray> digests;
    QStringList names;
    // One generator state for the whole call, not one per file: each file continues the sequence
    // of the file before it. The bytes of a file therefore depend on its position in the list,
    // while the same list always yields the same files and digests.
    quint32 seed = 1;
    for (const PackageSpec &spec : files) {
        const QString path = dir + QLatin1Char('/') + spec.name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QCryptographicHash md5(QCryptographicHash::Md5);
        // Filled 1 MiB at a time, so even the 64 MiB package is never held in memory whole; for
        // example, 3000000 bytes go out as 1048576, 1048576 and 902848.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 left = spec.size; left > 0;) {
            // The last pass takes only what is left of the size.
            const int n = int(qMin<qint64>(left, block.size()));
            for (int i = 0; i < n; ++i) {
                // A linear congruential step; only its top eight bits become the byte, because the
                // low bits of such a sequence repeat with short periods.
                seed = seed * 1103515245u + 12345u;
                block[i] = char(seed >> 24);
            }
            file.write(block.constData(), n);
            // Hashes the same n bytes that were handed to write, without copying the block. The
            // digest therefore describes the intended content, and downloads are checked against
            // it rather than against whatever is on disk.
            md5.addData(QByteArray::fromRawData(block.constData(), n));
            left -= n;
        }
        // Hex text, the same form that fileMd5 returns and that is compared with the MD5 field of
        // a reply.
        digests.insert(spec.name, md5.result().toHex());
        names << QStringLiteral("\"%1\"").arg(spec.name);
    }
    QFile manifest(dir + QStringLiteral("/package.json"));
    if (!manifest.open(QIODevice::WriteOnly))
        return {};
    manifest.write(QStringLiteral("{\"name\": \"Tarvel\", \"version\": \"%1\", \"files\": [%2]}")
                       .arg(version, names.join(QStringLiteral(", ")))
                       .toUtf8());
    return digests;
}

// Builds a four-part version in the soap context's managed memory, as the request builders do, so
// it belongs to that context and not to the caller; Maintanence is the third part.
xUpdateServiceNS2__Version *makeVersion(struct soap *soap, unsigned a, unsigned b, unsigned c,
                                        unsigned d)
{
    auto *v = soap_new_xUpdateServiceNS2__Version(soap);
    v->Major = a;
    v->Minor = b;
    v->Maintanence = c;
    v->Build = d;
    return v;
}

// machineid is the only credential field set. serviceRules shows the service checking it only when
// it was started with --credential-file.
xUpdateServiceNS2__Credential *makeCredential(struct soap *soap, const char *machineid)
{
    auto *credential = soap_new_xUpdateServiceNS2__Credential(soap);
    credential->machineid = machineid;
    return credential;
}

// A one-part GetUpdateInfo request for a single application GUID and installed version. The
// machineid defaults to empty; serviceRules expects that to pass when the service has no
// credential file, and to be answered with AuthStatus 1 when it has one.
_xUpdateServiceNS2__UpdateInfoRequest *infoRequest(struct soap *soap, const char *guid,
                                                   xUpdateServiceNS2__Version *version,
                                                   const char *machineid = "")
{
    auto *request = soap_new__xUpdateServiceNS2__UpdateInfoRequest(soap);
    request->UpdateInfoRequestBODY = soap_new_xUpdateServiceNS2__UpdateInfoRequestBODY(soap);
    request->UpdateInfoRequestBODY->Credential = makeCredential(soap, machineid);
    auto *part = soap_new_xUpdateServiceNS2__UpdateInfoRequestPart(soap);
    part->UUID = guid;
    part->Version = version;
    request->UpdateInfoRequestBODY->UpdateInfoRequestPart.push_back(part);
    return request;
}

_xUpdateServiceNS2__DownloadUpdateRequest *downloadRequest(struct soap *soap, const char *guid,
                                                           xUpdateServiceNS2__Version *version,
                                                           const char *machineid = "")
{
    auto *request = soap_new__xUpdateServiceNS2__DownloadUpdateRequest(soap);
    request->DownloadUpdateRequestBODY =
        soap_new_xUpdateServiceNS2__DownloadUpdateRequestBODY(soap);
    request->DownloadUpdateRequestBODY->Credential = makeCredential(soap, machineid);
    auto *part = soap_new_xUpdateServiceNS2__DownloadUpdateRequestPart(soap);
    part->UUID = guid;
    part->Version = version;
    request->DownloadUpdateRequestBODY->DownloadUpdateRequestPart.push_back(part);
    return request;
}

// Hex MD5 of a file read from disk, or an empty array when the file cannot be opened, which then
// never equals a 32-digit digest.
QByteArray fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash md5(QCryptographicHash::Md5);
    // Reads the device to its end through the hash, so large attachments are hashed without being
    // loaded whole.
    md5.addData(&file);
    return md5.result().toHex();
}

// One client's whole DownloadUpdate into dir, checked file by file against
// the sizes and MD5s of the reply and of the package written. Runs on any
// thread; the caller checks the outcome.
struct Download {
    // Return value of DownloadUpdate; -1 means the call was never made because client setup
    // failed.
    int result = -1;
    // Files listed in the reply, counted even when their attachment is missing.
    int files = 0;
    // One line per failed check, named by the file's public path; an empty list together with
    // result 0 means every file arrived whole.
    QStringList problems;
};

Download download(const QString &endpoint, const QString &dir,
                  const QMap<QString, QByteArray> &digests,
                  const std::function<void()> &beforeWrite = {})
{
    Download outcome;
    UpdateServiceProxy client;
    // Each call builds its own proxy, so concurrent threads in concurrentDownloadsAreComplete
    // share no SOAP context.
    if (configureUpdateService(client) != 0) {
        outcome.problems << QStringLiteral("client setup failed");
        return outcome;
    }
    setServiceEndpoint(client, endpoint.toUtf8().constData());
    // The loop below finds each stored attachment under sink.dir by its attachment UUID.
    FileSink sink(dir);
    // HeldDownload and changedPackageIsNeverServed use this hook to act at the first block, while
    // the service is still sending.
    sink.beforeWrite = beforeWrite;
    // Installed before the call, so attachments reach disk as they arrive;
    // largePackageStreamsWithFlatMemory measures this.
    sink.install(&client);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    outcome.result = client.DownloadUpdate(
        downloadRequest(&client, TarvelSettings::applicationGuid, nullptr), holder);
    // A transport error or SOAP fault leaves the reply unchecked: problems stays empty and the
    // caller judges by result alone.
    if (outcome.result != 0)
        return outcome;
    const auto *response = holder.xUpdateServiceNS2__DownloadUpdateResponse;
    const auto *body = response ? response->DownloadUpdateResponseBODY : nullptr;
    // Exactly one response part is expected, because the request named one application.
    if (!body || body->DownloadUpdateResponsePart.size() != 1 ||
        !body->DownloadUpdateResponsePart[0]->Application) {
        outcome.problems << QStringLiteral("no package in the reply");
        return outcome;
    }
    for (const auto *part : body->DownloadUpdateResponsePart[0]->Application->ApplicationPart) {
        for (const auto *file : part->ApplicationPartFile) {
            ++outcome.files;
            const QString name = QString::fromStdString(file->PublicFilePath);
            // A file without an attachment has nothing on disk to check, so it is reported and the
            // remaining files are still checked.
            if (!file->AttachmentUUID) {
                outcome.problems << name + QStringLiteral(": no attachment");
                continue;
            }
            const QString stored = sink.dir.filePath(QString::fromStdString(*file->AttachmentUUID));
            const QByteArray md5 = fileMd5(stored);
            // Three checks: the size on disk against the reply's Size, and the disk MD5 against
            // both the reply's MD5 and the digest from writePackage. A name missing from digests
            // yields an empty value and so an MD5 problem.
            if (QFileInfo(stored).size() != qint64(file->Size))
                outcome.problems << name + QStringLiteral(": size differs");
            if (md5 != QByteArray::fromStdString(file->MD5) || md5 != digests.value(name))
                outcome.problems << name + QStringLiteral(": MD5 differs");
        }
    }
    return outcome;
}

// A download on a thread of its own that holds after its first block until
// finish() lets it go on; the destructor lets it go and joins it, whatever the
// test's outcome.
class HeldDownload
{
public:
    // The worker thread starts as soon as the object is built and runs download() with a callback
    // that parks it at the first block.
    HeldDownload(const QString &endpoint, const QString &dir,
                 const QMap<QString, QByteArray> &digests)
        : client([this, endpoint, dir, digests] {
            // outcome is written on the worker and read by the caller only after join() in
            // finish(), which orders the two accesses.
            outcome = download(endpoint, dir, digests, [this] {
                // exchange makes only the first block wait: that call sets receiving and sees
                // false, and every later block sees true and passes straight on. The wait ends on
                // a release or after 60 s.
                if (!receiving.exchange(true))
                    release.tryAcquire(1, 60000);
            });
        })
    {
    }
    // Releases and joins even when a QVERIFY returned early from the test, because destroying a
    // std::thread that is still joinable terminates the program.
    ~HeldDownload() { finish(); }
    HeldDownload(const HeldDownload &) = delete;
    HeldDownload &operator=(const HeldDownload &) = delete;

    // Whether the first block has come (the download now holds).
    bool isHeld() const { return receiving.load(); }
    // Lets the download go on and waits for its end.
    const Download &finish()
    {
        // A second call adds one more permit, which no callback takes, and skips the join because
        // the thread has already been joined.
        release.release();
        if (client.joinable())
            client.join();
        return outcome;
    }

private:
    // Set by the worker and read by isHeld() on the test's thread, hence atomic.
    std::atomic<bool> receiving{false};
    // Starts with no permits, so the first block waits until finish() releases one.
    QSemaphore release;
    Download outcome;
    std::thread client; // last: it starts once the members above exist
};

} // namespace

// Each private slot is a test that QTest runs in declaration order. A slot with a _data partner
// runs once per row added there and reads the row with QFETCH.
class TestReferenceService : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void largePackageStreamsWithFlatMemory();
    void serviceRules_data();
    void serviceRules();
    void wrongPathIsNotFound();
    void fileOf2GiBIsRefused();
    void slowClientHoldsOnlyItsOwnConnection_data();
    void slowClientHoldsOnlyItsOwnConnection();
    void incompleteRequestIsDroppedAfterDeadline_data();
    void incompleteRequestIsDroppedAfterDeadline();
    void concurrentDownloadsAreComplete_data();
    void concurrentDownloadsAreComplete();
    void stopLetsRepliesInProgressFinish_data();
    void stopLetsRepliesInProgressFinish();
    void changedPackageIsNeverServed_data();
    void changedPackageIsNeverServed();
    void reloadDuringDownload();
    void startupMessages_data();
    void startupMessages();
};

void TestReferenceService::roundTrip()
{
    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    // A 3000000-byte installer and a 70-byte file in a subfolder, covering both an attachment of
    // several blocks and a nested path.
    const auto digests = writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 3000000},
                                                          {QStringLiteral("docs/readme.txt"), 70}});
    QCOMPARE(digests.size(), 2);
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path()), qPrintable(service.log()));

    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client, service.endpoint().toUtf8().constData());

    _xUpdateServiceNS2__UpdateInfoResponse info;
    QCOMPARE(client.GetUpdateInfo(infoRequest(&client, TarvelSettings::applicationGuid,
                                              makeVersion(&client, 0, 0, 0, 0)),
                                  info),
             0);
    QVERIFY(info.UpdateInfoResponseBODY);
    QCOMPARE(info.UpdateInfoResponseBODY->UpdateInfoResponsePart.size(), size_t(1));
    const auto *entry = info.UpdateInfoResponseBODY->UpdateInfoResponsePart[0];
    QCOMPARE(entry->ApplicationStatus, xUpdateServiceNS2__ApplicationStatus__newversion);
    QVERIFY(entry->Application && entry->Application->ApplicationName);
    QCOMPARE(entry->Application->ApplicationName->Name, std::string("Tarvel"));
    QCOMPARE(entry->Application->ApplicationPart.size(), size_t(1));
    // The part's Size is the sum of both files: 3000000 + 70 = 3000070.
    QCOMPARE(entry->Application->ApplicationPart[0]->Size, 3000070u);

    QTemporaryDir target;
    QVERIFY(target.isValid());
    FileSink sink(target.path());
    sink.install(&client);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.DownloadUpdate(downloadRequest(&client, TarvelSettings::applicationGuid,
                                                   makeVersion(&client, 3, 1, 0, 7)),
                                   holder),
             0);
    QVERIFY(holder.xUpdateServiceNS2__DownloadUpdateResponse);
    QVERIFY(holder.xUpdateServiceNS2__DownloadUpdateResponseFile);
    const auto *body = holder.xUpdateServiceNS2__DownloadUpdateResponse->DownloadUpdateResponseBODY;
    QVERIFY(body);
    QCOMPARE(body->DownloadUpdateResponsePart.size(), size_t(1));
    const auto *part = body->DownloadUpdateResponsePart[0]->Application->ApplicationPart[0];
    QCOMPARE(part->ApplicationPartFile.size(), size_t(2));
    for (const auto *file : part->ApplicationPartFile) {
        QVERIFY(file->AttachmentUUID);
        // Attachments are looked up by UUID in the target folder, as download() does.
        const QString stored = target.filePath(QString::fromStdString(*file->AttachmentUUID));
        QCOMPARE(QFileInfo(stored).size(), qint64(file->Size));
        QCOMPARE(fileMd5(stored), QByteArray::fromStdString(file->MD5));
        QCOMPARE(QByteArray::fromStdString(file->MD5),
                 digests.value(QString::fromStdString(file->PublicFilePath)));
    }
    // One open and one close per attachment: the sink handled exactly the two files and closed
    // each of them.
    QCOMPARE(sink.opened.size(), 2);
    QCOMPARE(sink.closes, 2);
    QVERIFY(service.stop());
}

namespace
{

// Peak resident set size of this process in KiB, read from the VmHWM line of Linux's
// /proc/self/status. Returns -1 where that file or line is missing, which fails the check in
// largePackageStreamsWithFlatMemory.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

void TestReferenceService::largePackageStreamsWithFlatMemory()
{
    // 64 MiB (67108864 bytes), four times the 16 MiB of growth allowed below, so holding the
    // attachment in memory would fail the test.
    const qint64 size = qint64(64) << 20;
    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    const auto digests = writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), size}});
    QCOMPARE(digests.size(), 1);
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path()), qPrintable(service.log()));

    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client, service.endpoint().toUtf8().constData());
    QTemporaryDir target;
    QVERIFY(target.isValid());
    FileSink sink(target.path());
    sink.install(&client);
    // The high-water mark only grows, so the difference measures how far the download raised the
    // peak above everything that came before.
    const qint64 peakBefore = peakResidentKiB();
    QVERIFY(peakBefore > 0);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.DownloadUpdate(
                 downloadRequest(&client, TarvelSettings::applicationGuid, nullptr), holder),
             0);
    // The attachment went to disk block by block, never into memory as a whole.
    QVERIFY2(peakResidentKiB() - peakBefore < 16 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 KiB").arg(peakResidentKiB() - peakBefore)));
    // The sink's largestBlock must not exceed 65536, so no block it handled was larger than 64
    // KiB.
    QVERIFY(sink.largestBlock <= 65536);
    QCOMPARE(sink.opened.size(), 1);
    // opened holds the stored file's name relative to the target folder.
    const QString stored = target.filePath(sink.opened.first());
    QCOMPARE(QFileInfo(stored).size(), size);
    QCOMPARE(fileMd5(stored), digests.value(QStringLiteral("setup.exe")));
    QVERIFY(service.stop());
}

void TestReferenceService::serviceRules_data()
{
    // Extra service arguments; an @ in them stands for the credential file's path, which
    // serviceRules fills in.
    QTest::addColumn<QStringList>("serviceArguments");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("machineid");
    // The installed version as four numbers for makeVersion.
    QTest::addColumn<QList<unsigned>>("installed");
    // Expected AuthStatus as an int: 0 in every row without a credential file; with one, 1 for an
    // empty machineid and 2 for a wrong one.
    QTest::addColumn<int>("authStatus");
    QTest::addColumn<int>("applicationStatus"); // -1: no entry

    const QString guid = QString::fromLatin1(TarvelSettings::applicationGuid);
    const QList<unsigned> old{3, 1, 0, 6};
    QTest::newRow("older version") << QStringList() << guid << QString() << old << 0 << 0;
    // The service is expected to match the GUID regardless of letter case.
    QTest::newRow("GUID in capitals")
        << QStringList() << guid.toUpper() << QString() << old << 0 << 0;
    // An equal or a newer installed version both get status 1 and, per serviceRules, no
    // Application.
    QTest::newRow("same version") << QStringList() << guid << QString()
                                  << QList<unsigned>{3, 1, 0, 7} << 0 << 1;
    QTest::newRow("newer version")
        << QStringList() << guid << QString() << QList<unsigned>{4, 0, 0, 0} << 0 << 1;
    // A GUID the package does not carry gets status 2 and no Application.
    QTest::newRow("other application")
        << QStringList() << QStringLiteral("00000000-0000-0000-0000-000000000000") << QString()
        << old << 0 << 2;
    // The credential file holds the same 26 letters followed by a newline, and a match is still
    // expected.
    QTest::newRow("right credential")
        << QStringList{"--credential-file", "@"} << guid
        << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << old << 0 << 0;
    // A wrong or empty machineid leaves the reply without any entry, shown as -1.
    QTest::newRow("wrong credential")
        << QStringList{"--credential-file", "@"} << guid
        << QStringLiteral("ZZZZZZZZZZZZZZZZZZZZZZZZZZ") << old << 2 << -1;
    QTest::newRow("empty credential")
        << QStringList{"--credential-file", "@"} << guid << QString() << old << 1 << -1;
}

void TestReferenceService::serviceRules()
{
    QFETCH(QStringList, serviceArguments);
    QFETCH(QString, guid);
    QFETCH(QString, machineid);
    QFETCH(QList<unsigned>, installed);
    QFETCH(int, authStatus);
    QFETCH(int, applicationStatus);

    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    QCOMPARE(writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 10}}).size(), 1);
    QTemporaryDir secrets;
    QVERIFY(secrets.isValid());
    // The credential lives in its own temporary folder, apart from the package being served.
    QFile credential(secrets.filePath(QStringLiteral("credential")));
    QVERIFY(credential.open(QIODevice::WriteOnly));
    QVERIFY(credential.write("ABCDEFGHIJKLMNOPQRSTUVWXYZ\n") > 0);
    credential.close();
    // Puts the file's path where the row wrote @; rows without a credential file contain no @ and
    // are left as they are.
    serviceArguments.replaceInStrings(QStringLiteral("@"), credential.fileName());
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path(), serviceArguments), qPrintable(service.log()));

    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client, service.endpoint().toUtf8().constData());
    // Kept in locals, so the pointers taken from constData() stay valid through the GetUpdateInfo
    // call.
    const QByteArray guidText = guid.toLatin1();
    const QByteArray machine = machineid.toLatin1();
    _xUpdateServiceNS2__UpdateInfoResponse info;
    // The call itself succeeds in every row: a refused credential shows up in AuthStatus, not as a
    // SOAP fault.
    QCOMPARE(client.GetUpdateInfo(infoRequest(&client, guidText.constData(),
                                              makeVersion(&client, installed[0], installed[1],
                                                          installed[2], installed[3]),
                                              machine.constData()),
                                  info),
             0);
    QVERIFY(info.UpdateInfoResponseBODY);
    QCOMPARE(int(info.UpdateInfoResponseBODY->AuthStatus), authStatus);
    const auto &entries = info.UpdateInfoResponseBODY->UpdateInfoResponsePart;
    if (applicationStatus < 0) {
        QVERIFY(entries.empty());
    } else {
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(int(entries[0]->ApplicationStatus), applicationStatus);
        // Application is present exactly when an update is offered, that is, at status 0.
        QCOMPARE(entries[0]->Application != nullptr, applicationStatus == 0);
    }
    // One log line per request, and the credential never appears in it.
    QTRY_VERIFY(service.log().contains(QLatin1String("GetUpdateInfo")));
    QVERIFY(!service.log().contains(QLatin1String("ABCDEFGHIJKLMNOPQRSTUVWXYZ")));
    QVERIFY(service.stop());
}

void TestReferenceService::wrongPathIsNotFound()
{
    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    QCOMPARE(writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 10}}).size(), 1);
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path()), qPrintable(service.log()));
    // The endpoint ends in the one path the service serves, so appending /other gives a path it
    // does not serve.
    QVERIFY(service.endpoint().endsWith(QLatin1String("/cgi-bin/orvexa/cgi")));

    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client,
                       (service.endpoint() + QStringLiteral("/other")).toUtf8().constData());
    _xUpdateServiceNS2__UpdateInfoResponse info;
    // The HTTP 404 comes back as the call's result, and no body is parsed.
    QCOMPARE(client.GetUpdateInfo(infoRequest(&client, TarvelSettings::applicationGuid,
                                              makeVersion(&client, 0, 0, 0, 0)),
                                  info),
             404);
    QVERIFY(!info.UpdateInfoResponseBODY);
    // The log line names the full requested path, the operation and the error.
    QTRY_VERIFY(service.log().contains(
        QLatin1String("/cgi-bin/orvexa/cgi/other GetUpdateInfo -> error 404")));
    QVERIFY(service.stop());
}

void TestReferenceService::fileOf2GiBIsRefused()
{
    // An attachment's size is an int in the SOAP runtime; a larger file
    // would go out with a broken size, so the service refuses to start.
    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    QCOMPARE(writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 10}}).size(), 1);
    QFile big(packageDir.filePath(QStringLiteral("setup.exe")));
    // 1 << 31 = 2147483648 bytes, one more than the largest 32-bit int (2147483647), so it is the
    // smallest size the rule must refuse.
    QVERIFY(big.resize(qint64(1) << 31)); // sparse: nothing is written
    ReferenceServiceProcess service;
    // The start is expected to fail, and the reason is read from the service's log.
    QVERIFY(!service.start(packageDir.path()));
    QVERIFY2(service.log().contains(QLatin1String("2 GiB or larger")), qPrintable(service.log()));
}

void TestReferenceService::slowClientHoldsOnlyItsOwnConnection_data()
{
    QTest::addColumn<bool>("wholeRequest"); // false: half of it, then nothing
    // Bytes of the reply to read before leaving the connection idle; 0 reads none.
    QTest::addColumn<qint64>("replyBytesRead");
    // Leaves the service waiting for the rest of the request.
    QTest::newRow("request stalls half-way") << false << qint64(0);
    // The reply is far larger than the socket buffers, so the service's
    // thread stays blocked in sending it.
    QTest::newRow("reply not read") << true << qint64(1);
}

void TestReferenceService::slowClientHoldsOnlyItsOwnConnection()
{
    QFETCH(bool, wholeRequest);
    QFETCH(qint64, replyBytesRead);

    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    const auto digests = writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 32 << 20},
                                                          {QStringLiteral("docs/readme.txt"), 70}});
    QCOMPARE(digests.size(), 2);
    ReferenceServiceProcess service;
    // Far beyond the test's bound: only concurrency lets the other client through.
    QVERIFY2(service.start(packageDir.path(),
                           {QStringLiteral("--request-deadline"), QStringLiteral("600"),
                            QStringLiteral("--grace"), QStringLiteral("0")}),
             qPrintable(service.log()));

    // A raw socket, so the test controls exactly which bytes are sent and read.
    RawConnection slow(service.port());
    QVERIFY(slow.isConnected());
    // Ready-made DownloadUpdate bytes for this service's address, sent whole or cut in half.
    const QByteArray request = ServiceRequests::downloadUpdate(QByteArrayLiteral("127.0.0.1:") +
                                                               QByteArray::number(service.port()));
    QVERIFY(slow.send(wholeRequest ? request : request.left(request.size() / 2)));
    // Reading one byte shows the reply has started before the connection is left unread.
    if (replyBytesRead > 0)
        QVERIFY(slow.readAtLeast(replyBytesRead, 20000).size() >= replyBytesRead);

    QTemporaryDir target;
    QVERIFY(target.isValid());
    // The clock covers only the other client's download, which must finish while the slow client
    // still holds its connection.
    QElapsedTimer timer;
    timer.start();
    const Download other = download(service.endpoint(), target.path(), digests);
    QCOMPARE(other.result, 0);
    QVERIFY2(other.problems.isEmpty(), qPrintable(other.problems.join(QLatin1Char('\n'))));
    QCOMPARE(other.files, 2);
    // Generous: the slow client alone would hold a one-at-a-time service for
    // a minute (its stall time-out).
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    // --grace 0 gives the slow connection no grace period when stop() is called.
    QVERIFY(service.stop());
}

void TestReferenceService::incompleteRequestIsDroppedAfterDeadline_data()
{
    QTest::addColumn<bool>("trickle"); // false: half the request, then nothing
    QTest::newRow("trickling request") << true;
    QTest::newRow("stalled request") << false;
}

void TestReferenceService::incompleteRequestIsDroppedAfterDeadline()
{
    QFETCH(bool, trickle);

    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    const auto digests = writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 1000}});
    QCOMPARE(digests.size(), 1);
    ReferenceServiceProcess service;
    // A 2 s deadline for the whole request; both rows run against it.
    QVERIFY2(service.start(packageDir.path(),
                           {QStringLiteral("--request-deadline"), QStringLiteral("2")}),
             qPrintable(service.log()));

    RawConnection slow(service.port());
    QVERIFY(slow.isConnected());
    const QByteArray request = ServiceRequests::downloadUpdate(QByteArrayLiteral("127.0.0.1:") +
                                                               QByteArray::number(service.port()));
    // A byte every 100 ms keeps the stall time-out from ever firing and would
    // take over a minute for the whole request; only the deadline ends it.
    if (trickle) {
        // More than 600 bytes at 100 ms each is more than 600 × 100 ms = 60 s, far beyond both the
        // 2 s deadline and the 30 s the test waits.
        QVERIFY(request.size() > 600);
        QVERIFY(slow.trickleUntilClosed(request, 100, 30000));
    } else {
        // Half the request, then silence: the service must close the connection within 30 s.
        QVERIFY(slow.send(request.left(request.size() / 2)));
        QVERIFY(slow.readUntilClosed(30000));
    }
    // The log must give the 2 s deadline as the reason.
    QTRY_VERIFY(service.log().contains(QLatin1String("not complete within 2 s")));

    // The service goes on serving.
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const Download later = download(service.endpoint(), target.path(), digests);
    QCOMPARE(later.result, 0);
    QVERIFY2(later.problems.isEmpty(), qPrintable(later.problems.join(QLatin1Char('\n'))));
    QVERIFY(service.stop());
}

void TestReferenceService::concurrentDownloadsAreComplete_data()
{
    // Clients started at once, each on its own thread.
    QTest::addColumn<int>("clients");
    // Passed as --max-clients. With 3, the five clients beyond the limit are expected to wait and
    // still finish, not be refused.
    QTest::addColumn<int>("maxClients");
    QTest::newRow("room for all") << 8 << 64;
    QTest::newRow("three at a time, the rest wait") << 8 << 3;
}

void TestReferenceService::concurrentDownloadsAreComplete()
{
    QFETCH(int, clients);
    QFETCH(int, maxClients);

    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    const auto digests = writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 4 << 20},
                                                          {QStringLiteral("docs/readme.txt"), 70}});
    QCOMPARE(digests.size(), 2);
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path(),
                           {QStringLiteral("--max-clients"), QString::number(maxClients)}),
             qPrintable(service.log()));

    QTemporaryDir target;
    QVERIFY(target.isValid());
    // Sized before any thread starts, so each thread writes only its own element and the vector
    // never reallocates under them.
    std::vector<Download> outcomes(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // A folder per client, so attachments from different clients never share a path.
        const QString dir = target.filePath(QString::number(i));
        QVERIFY(QDir().mkpath(dir));
        threads.emplace_back(
            [&, i, dir] { outcomes[size_t(i)] = download(service.endpoint(), dir, digests); });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The QTest checks run only on the test thread, after every download has ended.
    for (const Download &outcome : outcomes) {
        QCOMPARE(outcome.result, 0);
        QCOMPARE(outcome.files, 2);
        QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join(QLatin1Char('\n'))));
    }

    // One whole line per request: no line holds parts of two.
    QVERIFY(service.stop());
    // The log is read after stop(), so every request line has been written. Each line must be one
    // complete request from the loopback address that ends in -> OK.
    const QRegularExpression requestLine(
        QStringLiteral("^127\\.0\\.0\\.1 POST /cgi-bin/orvexa/cgi DownloadUpdate .* -> OK$"));
    int requestLines = 0;
    for (const QString &line : service.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines with the service's own prefix report on the service itself, not on a request.
        if (line.startsWith(QLatin1String("tarvel-update-service: ")))
            continue;
        QVERIFY2(requestLine.match(line).hasMatch(), qPrintable(line));
        ++requestLines;
    }
    // Eight clients must give exactly eight request lines.
    QCOMPARE(requestLines, clients);
}

void TestReferenceService::stopLetsRepliesInProgressFinish_data()
{
    QTest::addColumn<int>("grace");
    QTest::addColumn<bool>("finishes");
    // 60 s of grace leaves time for the released client to finish.
    QTest::newRow("finishes within the grace period") << 60 << true;
    // 1 s of grace ends long before the held client is released.
    QTest::newRow("cut off after the grace period") << 1 << false;
}

void TestReferenceService::stopLetsRepliesInProgressFinish()
{
    QFETCH(int, grace);
    QFETCH(bool, finishes);

    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    // Larger than the socket buffers: the reply cannot be sent while held.
    const auto digests = writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 32 << 20}});
    QCOMPARE(digests.size(), 1);
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path(), {QStringLiteral("--grace"), QString::number(grace)}),
             qPrintable(service.log()));

    // The client holds its download after the first block until released.
    QTemporaryDir target;
    QVERIFY(target.isValid());
    // The worker stops after its first block, so the service is in the middle of the reply when
    // the stop comes.
    HeldDownload client(service.endpoint(), target.path(), digests);
    QTRY_VERIFY_WITH_TIMEOUT(client.isHeld(), 20000);

    // The exit is awaited separately, with waitForExit below.
    service.requestStop();
    // The listening socket closes at once: later connections are refused.
    QTRY_COMPARE_WITH_TIMEOUT(RawConnection(service.port()).connectError(), ECONNREFUSED, 10000);

    if (finishes) {
        const Download &outcome = client.finish();
        QCOMPARE(outcome.result, 0);
        QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join(QLatin1Char('\n'))));
        QVERIFY(service.waitForExit(20000));
        const QString log = service.log();
        // The request's log line must come before the stopped line, because the reply ended before
        // the service did.
        QVERIFY2(log.indexOf(QLatin1String("DownloadUpdate auth=successful")) <
                     log.indexOf(QLatin1String("tarvel-update-service: stopped")),
                 qPrintable(log));
        QVERIFY2(log.contains(QLatin1String(" -> OK")), qPrintable(log));
    } else {
        // Exits with 0 while the client still holds its download.
        const bool exited = service.waitForExit(20000);
        // finish() is called only after the wait, so the service must have exited while the client
        // was still held.
        const Download &outcome = client.finish();
        QVERIFY2(exited, qPrintable(service.log()));
        // The connection was closed under the held client, so its call fails.
        QVERIFY(outcome.result != 0);
        // The service reports the one connection it cut.
        QVERIFY2(service.log().contains(QLatin1String("closing 1 connections")),
                 qPrintable(service.log()));
        QVERIFY2(service.log().contains(QLatin1String("DownloadUpdate auth=successful 0.0.0.0 "
                                                      "newversion -> closed unfinished")),
                 qPrintable(service.log()));
    }
}

namespace
{

// How changeFile alters the installer: same size with new content, a shorter file, or no file at
// all.
enum class Change { RewriteSameSize, Shorten, Delete };

// Changes path the way a maker might while the service runs.
bool changeFile(const QString &path, Change change)
{
    QFile file(path);
    switch (change) {
    case Change::RewriteSameSize: {
        // In place, without truncating: the size never changes.
        if (!file.open(QIODevice::ReadWrite))
            return false;
        // Overwrites the first 1 MiB of the 32 MiB installer with 'x'; the name and size stay the
        // same and only the content differs.
        return file.write(QByteArray(1 << 20, 'x')) == (1 << 20);
    }
    case Change::Shorten:
        // Truncates to 1000 bytes, for example 33554432 -> 1000 as the shortened row's expected
        // message states.
        return file.resize(1000);
    case Change::Delete:
        return file.remove();
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace

void TestReferenceService::changedPackageIsNeverServed_data()
{
    // A Change stored as an int and turned back into one with Change(change) in the test.
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("whileSending"); // false: between the start and the request
    QTest::addColumn<QString>("logged");    // after "setup.exe (PATH): "

    // 32 << 20 = 33554432, the installer's size in changedPackageIsNeverServed, which appears in
    // the shortened row's message.
    const int size = 32 << 20;
    // Refused before the reply with a SOAP fault.
    QTest::newRow("rewritten, same size") << int(Change::RewriteSameSize) << false
                                          << QStringLiteral("changed since it was announced "
                                                            "(rewritten)");
    QTest::newRow("shortened") << int(Change::Shorten) << false
                               << QStringLiteral("changed since it was announced (size %1 -> 1000 "
                                                 "bytes, rewritten)")
                                      .arg(size);
    QTest::newRow("deleted") << int(Change::Delete) << false << QStringLiteral("deleted");
    // Cut off in the middle of the reply: the connection is aborted.
    QTest::newRow("rewritten while sent")
        << int(Change::RewriteSameSize) << true
        << QStringLiteral("changed while it was sent (rewritten)");
    // Only the start of this message is matched; what follows it is not checked.
    QTest::newRow("shortened while sent")
        << int(Change::Shorten) << true << QStringLiteral("ended after ");
    QTest::newRow("deleted while sent")
        << int(Change::Delete) << true << QStringLiteral("changed while it was sent (deleted)");
}

void TestReferenceService::changedPackageIsNeverServed()
{
    QFETCH(int, change);
    QFETCH(bool, whileSending);
    QFETCH(QString, logged);

    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
    // Larger than the socket buffers: a reply held by the client is still
    // being read from the file.
    const auto digests = writePackage(packageDir.path(), {{QStringLiteral("setup.exe"), 32 << 20},
                                                          {QStringLiteral("docs/readme.txt"), 70}});
    QCOMPARE(digests.size(), 2);
    // Resolved while the file still exists, because canonicalFilePath() returns an empty string
    // for a missing file; the expected log line names the installer by this path.
    const QString installer =
        QFileInfo(packageDir.filePath(QStringLiteral("setup.exe"))).canonicalFilePath();
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path()), qPrintable(service.log()));

    // Set once the change has been made, either before the request or at the first block written.
    bool changed = false;
    if (!whileSending) {
        QVERIFY(changeFile(installer, Change(change)));
        changed = true;
    }
    QTemporaryDir target;
    QVERIFY(target.isValid());
    QElapsedTimer timer;
    timer.start();
    // The callback runs on this thread, inside download(), so a plain bool is enough; it changes
    // the file only once, however many blocks follow.
    const Download outcome = download(service.endpoint(), target.path(), digests, [&] {
        if (!changed)
            changed = changeFile(installer, Change(change));
    });
    // Fails if no block was ever written in a while-sending row, since then nothing was changed.
    QVERIFY(changed);
    // Never a reply that verifies: a fault, or a connection that ends early,
    // and soon (not by the client's 60 s receive time-out).
    QVERIFY2(outcome.result != 0, qPrintable(outcome.problems.join(QLatin1Char('\n'))));
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));

    // A change before the request is expected as a fault and a change during the reply as an
    // aborted connection; for example, the deleted row expects -> fault: setup.exe (PATH):
    // deleted.
    const QString line =
        (whileSending ? QStringLiteral(" -> aborted: ") : QStringLiteral(" -> fault: ")) +
        QStringLiteral("setup.exe (%1): %2").arg(installer, logged);
    QTRY_VERIFY2(service.log().contains(line),
                 qPrintable(line + QLatin1Char('\n') + service.log()));
    // No reply may be logged as OK, whichever row runs.
    QVERIFY2(!service.log().contains(QLatin1String("-> OK")), qPrintable(service.log()));
    QVERIFY(service.stop());
}

void TestReferenceService::reloadDuringDownload()
{
    // The maker's way: each version in a folder of its own, the service's
    // package folder a link to the current one.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString oldDir = root.filePath(QStringLiteral("3.1.0.7"));
    const QString newDir = root.filePath(QStringLiteral("3.1.0.8"));
    const QString current = root.filePath(QStringLiteral("current"));
    QVERIFY(QDir().mkpath(oldDir));
    QVERIFY(QDir().mkpath(newDir));
    // Old package: one 32 MiB file, large enough that the held reply is still being sent during
    // the reload.
    const auto oldDigests = writePackage(oldDir, {{QStringLiteral("setup.exe"), 32 << 20}});
    QCOMPARE(oldDigests.size(), 1);
    // New package: 5 MiB and 70 bytes, 5242880 + 70 = 5242950, the total the reload message
    // states.
    const auto newDigests = writePackage(
        newDir, {{QStringLiteral("setup.exe"), 5 << 20}, {QStringLiteral("docs/readme.txt"), 70}},
        QStringLiteral("3.1.0.8"));
    QCOMPARE(newDigests.size(), 2);
    // current is a symbolic link to the old folder, and the service is given the link, not the
    // folder.
    QVERIFY(QFile::link(oldDir, current));

    ReferenceServiceProcess service;
    QVERIFY2(service.start(current), qPrintable(service.log()));

    // A download of the old version, held after its first block.
    QTemporaryDir target;
    QVERIFY(target.isValid());
    HeldDownload client(service.endpoint(), target.path(), oldDigests);
    QTRY_VERIFY_WITH_TIMEOUT(client.isHeld(), 20000);

    // Swaps the link: it is removed, then created again pointing at the new folder.
    QVERIFY(QFile::remove(current));
    QVERIFY(QFile::link(newDir, current));
    // Asks the running service to read its package folder again while the held reply is open.
    service.reload();
    // The message counts the held download as the one reply in progress.
    QTRY_VERIFY2(service.log().contains(
                     QLatin1String("reloaded, serving Tarvel 3.1.0.8 (2 files, 5242950 bytes); 1 "
                                   "replies in progress")),
                 qPrintable(service.log()));

    // The download in progress finishes with the old files, whole.
    const Download &outcome = client.finish();
    QCOMPARE(outcome.result, 0);
    // The held client still gets its single old file, checked against the old digests.
    QCOMPARE(outcome.files, 1);
    QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join(QLatin1Char('\n'))));

    // A new one gets the new version.
    QTemporaryDir newTarget;
    QVERIFY(newTarget.isValid());
    const Download later = download(service.endpoint(), newTarget.path(), newDigests);
    QCOMPARE(later.result, 0);
    QCOMPARE(later.files, 2);
    QVERIFY2(later.problems.isEmpty(), qPrintable(later.problems.join(QLatin1Char('\n'))));
    QVERIFY(service.stop());
    // Exactly two successful DownloadUpdate lines: the held old download and the new one.
    QCOMPARE(service.log().count(QLatin1String("DownloadUpdate auth=successful 0.0.0.0 newversion "
                                               "-> OK")),
             2);
}

void TestReferenceService::startupMessages_data()
{
    // In the arguments: @package is a package folder with an installer,
    // @noinstaller one without, @busy the port of a running service,
    // @missing a file that does not exist, @empty an empty file.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode"); // -1: starts and listens
    // Text the log must contain once the placeholders are replaced. A failed start exits with 1
    // for a busy port and 2 for the usage errors below.
    QTest::addColumn<QString>("message");

    // The service starts anyway; the warning comes because no listed file ends in .exe.
    QTest::newRow("package without an installer")
        << QStringList{"--package", "@noinstaller", "--listen", "127.0.0.1:0"} << -1
        << QStringLiteral("tarvel-update-service: warning: the package lists no \".exe\" file; "
                          "nothing would be installed");
    // Starts on the IPv6 loopback; the log must show the address in brackets in the endpoint.
    QTest::newRow("IPv6 address") << QStringList{"--package", "@package", "--listen", "[::1]:0"}
                                  << -1 << QStringLiteral(" at http://[::1]:");
    // The port of the busy service is already taken, which gives exit code 1.
    QTest::newRow("port in use")
        << QStringList{"--package", "@package", "--listen", "127.0.0.1:@busy"} << 1
        << QStringLiteral("tarvel-update-service: cannot listen on 127.0.0.1:@busy: address "
                          "already in use");
    // 65536 is one past the largest port.
    QTest::newRow("port out of range")
        << QStringList{"--package", "@package", "--listen", "127.0.0.1:65536"} << 2
        << QStringLiteral("the port 65536 is out of range (0 to 65535)");
    // Without brackets, the colons of the address cannot be told apart from the port separator.
    QTest::newRow("IPv6 address without brackets")
        << QStringList{"--package", "@package", "--listen", "::1:8080"} << 2
        << QStringLiteral("write an IPv6 address in brackets, like [::1]:8080");
    // Only the text up to the colon is compared, whatever error text follows it.
    QTest::newRow("credential file missing")
        << QStringList{"--package", "@package", "--credential-file", "@missing"} << 2
        << QStringLiteral("cannot read the credential file @missing: ");
    QTest::newRow("credential file empty")
        << QStringList{"--package", "@package", "--credential-file", "@empty"} << 2
        << QStringLiteral("the credential file @empty is empty");
}

void TestReferenceService::startupMessages()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString package = dir.filePath(QStringLiteral("package"));
    const QString noInstaller = dir.filePath(QStringLiteral("noinstaller"));
    QVERIFY(QDir().mkpath(package));
    QVERIFY(QDir().mkpath(noInstaller));
    // The noinstaller folder gets only readme.txt, so its manifest lists no .exe file.
    QCOMPARE(writePackage(package, {{QStringLiteral("setup.exe"), 10}}).size(), 1);
    QCOMPARE(writePackage(noInstaller, {{QStringLiteral("readme.txt"), 10}}).size(), 1);
    QFile empty(dir.filePath(QStringLiteral("empty")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A running service whose port the port-in-use row asks for again.
    ReferenceServiceProcess busy;
    QVERIFY2(busy.start(package), qPrintable(busy.log()));

    const QList<QPair<QString, QString>> replacements{
        {QStringLiteral("@package"), package},
        {QStringLiteral("@noinstaller"), noInstaller},
        {QStringLiteral("@busy"), QString::number(busy.port())},
        {QStringLiteral("@missing"), dir.filePath(QStringLiteral("missing"))},
        {QStringLiteral("@empty"), empty.fileName()}};
    // Each placeholder is replaced in both the arguments and the expected message, so messages
    // name the real paths and port.
    for (const auto &replacement : replacements) {
        arguments.replaceInStrings(replacement.first, replacement.second);
        message.replace(replacement.first, replacement.second);
    }

    ReferenceServiceProcess service;
    // Returns whether the service came up and listens with these arguments.
    const bool listening = service.startWith(arguments);
    if (exitCode < 0) {
        // An IPv6 row that failed only because ::1 cannot be bound on this machine is skipped
        // rather than failed.
        if (!listening && message.contains(QLatin1String("[::1]")) &&
            service.log().contains(QLatin1String("cannot listen on [::1]")))
            QSKIP("no IPv6 loopback address on this machine");
        QVERIFY2(listening, qPrintable(service.log()));
        // A warning may follow the line that says where it listens.
        QTRY_VERIFY2(service.log().contains(message), qPrintable(service.log()));
        QVERIFY(service.stop());
        return;
    }
    QVERIFY2(!listening, qPrintable(service.log()));
    service.waitForExit(10000);
    // 1 for a port in use, 2 for the usage errors.
    QCOMPARE(service.exitCode(), exitCode);
    const QString log = service.log();
    QVERIFY2(log.contains(message), qPrintable(log));
    // Said in one line (a usage error adds the usage).
    if (exitCode == 1)
        QCOMPARE(log.count(QLatin1Char('\n')), 1);
}

// Runs the tests with a QCoreApplication and no GUI; the moc include below supplies the Q_OBJECT
// code for the class defined in this file.
QTEST_GUILESS_MAIN(TestReferenceService)
#include "tst_referenceservice.moc"
