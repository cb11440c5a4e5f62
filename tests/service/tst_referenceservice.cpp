// The client against the reference update service, end to end: update
// information, a download whose attachments stream to disk, and the service's
// own rules (credential, unknown application, versions).
#include "filesink.h"
#include "referenceserviceprocess.h"
#include "tarvelsettings.h"
#include "updateservice.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace
{

struct PackageSpec {
    QString name;
    qint64 size;
};

// Writes package.json and files of pseudo-random bytes; returns their MD5s.
QMap<QString, QByteArray> writePackage(const QString &dir, const QList<PackageSpec> &files,
                                       const QString &version = QStringLiteral("3.1.0.7"))
{
    QMap<QString, QByteArray> digests;
    QStringList names;
    quint32 seed = 1;
    for (const PackageSpec &spec : files) {
        const QString path = dir + QLatin1Char('/') + spec.name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        QCryptographicHash md5(QCryptographicHash::Md5);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 left = spec.size; left > 0;) {
            const int n = int(qMin<qint64>(left, block.size()));
            for (int i = 0; i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                block[i] = char(seed >> 24);
            }
            file.write(block.constData(), n);
            md5.addData(QByteArray::fromRawData(block.constData(), n));
            left -= n;
        }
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

xUpdateServiceNS2__Credential *makeCredential(struct soap *soap, const char *machineid)
{
    auto *credential = soap_new_xUpdateServiceNS2__Credential(soap);
    credential->machineid = machineid;
    return credential;
}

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

QByteArray fileMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash md5(QCryptographicHash::Md5);
    md5.addData(&file);
    return md5.result().toHex();
}

} // namespace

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
};

void TestReferenceService::roundTrip()
{
    QTemporaryDir packageDir;
    QVERIFY(packageDir.isValid());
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
        const QString stored = target.filePath(QString::fromStdString(*file->AttachmentUUID));
        QCOMPARE(QFileInfo(stored).size(), qint64(file->Size));
        QCOMPARE(fileMd5(stored), QByteArray::fromStdString(file->MD5));
        QCOMPARE(QByteArray::fromStdString(file->MD5),
                 digests.value(QString::fromStdString(file->PublicFilePath)));
    }
    QCOMPARE(sink.opened.size(), 2);
    QCOMPARE(sink.closes, 2);
    QVERIFY(service.stop());
}

namespace
{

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
    const qint64 peakBefore = peakResidentKiB();
    QVERIFY(peakBefore > 0);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.DownloadUpdate(
                 downloadRequest(&client, TarvelSettings::applicationGuid, nullptr), holder),
             0);
    // The attachment went to disk block by block, never into memory as a whole.
    QVERIFY2(peakResidentKiB() - peakBefore < 16 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 KiB").arg(peakResidentKiB() - peakBefore)));
    QVERIFY(sink.largestBlock <= 65536);
    QCOMPARE(sink.opened.size(), 1);
    const QString stored = target.filePath(sink.opened.first());
    QCOMPARE(QFileInfo(stored).size(), size);
    QCOMPARE(fileMd5(stored), digests.value(QStringLiteral("setup.exe")));
    QVERIFY(service.stop());
}

void TestReferenceService::serviceRules_data()
{
    QTest::addColumn<QStringList>("serviceArguments");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("machineid");
    QTest::addColumn<QList<unsigned>>("installed");
    QTest::addColumn<int>("authStatus");
    QTest::addColumn<int>("applicationStatus"); // -1: no entry

    const QString guid = QString::fromLatin1(TarvelSettings::applicationGuid);
    const QList<unsigned> old{3, 1, 0, 6};
    QTest::newRow("older version") << QStringList() << guid << QString() << old << 0 << 0;
    QTest::newRow("GUID in capitals")
        << QStringList() << guid.toUpper() << QString() << old << 0 << 0;
    QTest::newRow("same version") << QStringList() << guid << QString()
                                  << QList<unsigned>{3, 1, 0, 7} << 0 << 1;
    QTest::newRow("newer version")
        << QStringList() << guid << QString() << QList<unsigned>{4, 0, 0, 0} << 0 << 1;
    QTest::newRow("other application")
        << QStringList() << QStringLiteral("00000000-0000-0000-0000-000000000000") << QString()
        << old << 0 << 2;
    QTest::newRow("right credential")
        << QStringList{"--credential-file", "@"} << guid
        << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") << old << 0 << 0;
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
    QFile credential(secrets.filePath(QStringLiteral("credential")));
    QVERIFY(credential.open(QIODevice::WriteOnly));
    QVERIFY(credential.write("ABCDEFGHIJKLMNOPQRSTUVWXYZ\n") > 0);
    credential.close();
    serviceArguments.replaceInStrings(QStringLiteral("@"), credential.fileName());
    ReferenceServiceProcess service;
    QVERIFY2(service.start(packageDir.path(), serviceArguments), qPrintable(service.log()));

    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client, service.endpoint().toUtf8().constData());
    const QByteArray guidText = guid.toLatin1();
    const QByteArray machine = machineid.toLatin1();
    _xUpdateServiceNS2__UpdateInfoResponse info;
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
    QVERIFY(service.endpoint().endsWith(QLatin1String("/cgi-bin/orvexa/cgi")));

    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client,
                       (service.endpoint() + QStringLiteral("/other")).toUtf8().constData());
    _xUpdateServiceNS2__UpdateInfoResponse info;
    QCOMPARE(client.GetUpdateInfo(infoRequest(&client, TarvelSettings::applicationGuid,
                                              makeVersion(&client, 0, 0, 0, 0)),
                                  info),
             404);
    QVERIFY(!info.UpdateInfoResponseBODY);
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
    QVERIFY(big.resize(qint64(1) << 31)); // sparse: nothing is written
    ReferenceServiceProcess service;
    QVERIFY(!service.start(packageDir.path()));
    QVERIFY2(service.log().contains(QLatin1String("2 GiB or larger")), qPrintable(service.log()));
}

QTEST_GUILESS_MAIN(TestReferenceService)
#include "tst_referenceservice.moc"
