// How the client reads the message types: a table of GetUpdateInfo replies,
// each read by a configured client from a loopback server, with the call's
// result and a flat dump of everything the response object holds. Rows marked
// "2.8:" are readings of the gSOAP 2.8 runtime that differ from the service's
// older clients; README's gSOAP 2.8 table lists them.
#include "scriptedhttpserver.h"
#include "soapreplies.h"
#include "updateservice.h"

#include <QTest>

using namespace SoapReplies;

namespace
{

QByteArray text(const std::string *value)
{
    return value ? '"' + QByteArray::fromStdString(*value) + '"' : QByteArray("-");
}

// The response as "; "-separated items in document order; null pointers and
// null list entries show as "-" and "nil".
QByteArray dump(const _xUpdateServiceNS2__UpdateInfoResponse &response)
{
    const auto *body = response.UpdateInfoResponseBODY;
    if (!body)
        return "body -";
    QByteArrayList items{"auth=" + QByteArray::number(body->AuthStatus)};
    for (const auto *entry : body->UpdateInfoResponsePart) {
        if (!entry) {
            items << "entry nil";
            continue;
        }
        items << "entry " + text(&entry->UUID) +
                     " status=" + QByteArray::number(entry->ApplicationStatus);
        const auto *app = entry->Application;
        if (!app)
            continue;
        items << "app " + text(&app->UUID) +
                     " name=" + (app->ApplicationName ? text(&app->ApplicationName->Name) : "-");
        for (const auto *part : app->ApplicationPart) {
            if (!part) {
                items << "part nil";
                continue;
            }
            const auto *v = part->Version;
            items << "part size=" + QByteArray::number(part->Size) + " v=" +
                         (v ? QByteArray::number(v->Major) + '.' + QByteArray::number(v->Minor) +
                                  '.' + QByteArray::number(v->Maintanence) + '.' +
                                  QByteArray::number(v->Build)
                            : "-") +
                         " type=" + QByteArray::number(part->InstallerType) +
                         " comment=" + text(part->ShortComment) +
                         " active=" + (part->IsActive ? QByteArray::number(*part->IsActive) : "-");
            for (const auto *file : part->ApplicationPartFile) {
                items << (file
                              ? "file " + text(&file->PublicFilePath) + " md5=" + text(&file->MD5) +
                                    " size=" + QByteArray::number(file->Size) + " filetype=" +
                                    text(file->FileType) + " id=" + text(file->AttachmentUUID)
                              : "file nil");
            }
        }
    }
    return items.join("; ");
}

QByteArray file(const QByteArray &path, const QByteArray &extra = QByteArray())
{
    return "<t:ApplicationPartFile PublicFilePath=\"" + path + "\" MD5=\"m\" Size=\"1\"" + extra +
           "/>";
}

QByteArray version(const QByteArray &major = "1")
{
    return "<t:Version><t:Major>" + major +
           "</t:Major><t:Minor>2</t:Minor><t:Maintanence>3</t:Maintanence><t:Build>4</t:Build>"
           "</t:Version>";
}

QByteArray part(const QByteArray &content, const QByteArray &attributes = " Size=\"10\"")
{
    return "<t:ApplicationPart" + attributes + ">" + content + "</t:ApplicationPart>";
}

const QByteArray auth = "<t:AuthStatus>successful</t:AuthStatus>";

// One UpdateInfoResponsePart whose application holds the given parts.
QByteArray entryElement(const QByteArray &parts, const QByteArray &status = "newversion",
                        const QByteArray &name = "Tarvel")
{
    return "<t:UpdateInfoResponsePart UUID=\"g\"><t:Application UUID=\"g\">"
           "<t:ApplicationName Name=\"" +
           name + "\"/>" + parts + "</t:Application><t:ApplicationStatus>" + status +
           "</t:ApplicationStatus></t:UpdateInfoResponsePart>";
}

// The content of UpdateInfoResponseBODY with that one entry.
QByteArray entry(const QByteArray &parts, const QByteArray &status = "newversion",
                 const QByteArray &name = "Tarvel")
{
    return auth + entryElement(parts, status, name);
}

QByteArray reply(const QByteArray &bodyContent)
{
    // xsi and a foreign namespace are declared on the response element, as
    // services often do.
    return soapOk(envelope("<t:UpdateInfoResponse xmlns:xsi=\"http://www.w3.org/2001/"
                           "XMLSchema-instance\" xmlns:x=\"urn:example:other\">"
                           "<t:UpdateInfoResponseBODY>" +
                           bodyContent + "</t:UpdateInfoResponseBODY></t:UpdateInfoResponse>"));
}

const QByteArray head = "auth=0; entry \"g\" status=0; app \"g\" name=\"Tarvel\"";

QByteArray partDump(const QByteArray &version = "1.2.3.4", const QByteArray &rest = " type=0 "
                                                                                    "comment=- "
                                                                                    "active=-")
{
    return "part size=10 v=" + version + rest;
}

QByteArray fileDump(const QByteArray &path)
{
    return "file \"" + path + "\" md5=\"m\" size=1 filetype=- id=-";
}

} // namespace

class TestMessageReading : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
};

void TestMessageReading::reading_data()
{
    QTest::addColumn<QByteArray>("bodyContent");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected"); // dump(), when result is 0

    // Every member once, in declared order.
    const QByteArray full = version() +
                            "<t:InstallerType>patch</t:InstallerType><t:ShortComment>c"
                            "</t:ShortComment><t:IsActive>no</t:IsActive>" +
                            file("a", " FileType=\"\" AttachmentUUID=\"id-a\"") + file("b");
    const QByteArray fullDump =
        head + "; " + partDump("1.2.3.4", " type=1 comment=\"c\" active=1") +
        "; file \"a\" md5=\"m\" size=1 filetype=\"\" id=\"id-a\"; " + fileDump("b");
    QTest::newRow("declared order") << entry(part(full)) << 0 << fullDump;

    QTest::newRow("members in reverse order")
        << "<t:UpdateInfoResponsePart UUID=\"g\"><t:ApplicationStatus>newversion"
           "</t:ApplicationStatus><t:Application UUID=\"g\">" +
               part(file("a", " AttachmentUUID=\"id-a\" FileType=\"\"") + file("b") +
                    "<t:IsActive>no</t:IsActive><t:ShortComment>c</t:ShortComment>"
                    "<t:InstallerType>patch</t:InstallerType><t:Version><t:Build>4</t:Build>"
                    "<t:Maintanence>3</t:Maintanence><t:Minor>2</t:Minor><t:Major>1</t:Major>"
                    "</t:Version>") +
               "<t:ApplicationName Name=\"Tarvel\"/></t:Application></t:UpdateInfoResponsePart>" +
               auth
        << 0 << fullDump;

    // Matching elements inside an undeclared one must not be picked up.
    QTest::newRow("undeclared elements skipped with their subtree")
        << entry(part("<x:Extra a=\"1\"><t:ApplicationPartFile PublicFilePath=\"inner\"/>"
                      "<t:InstallerType>full</t:InstallerType><x:Deep>text</x:Deep></x:Extra>" +
                      full + "<t:Unknown>" + version("9") + "</t:Unknown>"))
        << 0 << fullDump;
    QTest::newRow("mustUnderstand on an unknown element")
        << entry(part(version() + "<x:Extra env:mustUnderstand=\"1\">x</x:Extra>"))
        << int(SOAP_MUSTUNDERSTAND) << QByteArray();
    QTest::newRow("envelope element inside a part")
        << entry(part(version() + "<env:Body/>")) << int(SOAP_TAG_MISMATCH) << QByteArray();

    QTest::newRow("nil entries and members")
        << auth + "<t:UpdateInfoResponsePart xsi:nil=\"true\"/>" +
               entryElement(part("<t:Version xsi:nil=\"true\"/>" + file("a") +
                                 "<t:ApplicationPartFile xsi:nil=\"1\"/>" + file("b")))
        << 0
        << "auth=0; entry nil; entry \"g\" status=0; app \"g\" name=\"Tarvel\"; " + partDump("-") +
               "; " + fileDump("a") + "; file nil; " + fileDump("b");

    QTest::newRow("separated runs of files in document order")
        << entry(part(file("a") + file("b") + "<t:ShortComment>c</t:ShortComment>" + file("c") +
                      version() + file("d")))
        << 0
        << head + "; " + partDump("1.2.3.4", " type=0 comment=\"c\" active=-") + "; " +
               fileDump("a") + "; " + fileDump("b") + "; " + fileDump("c") + "; " + fileDump("d");
    QTest::newRow("second single-valued member skipped")
        << entry(part(version() + "<t:InstallerType>patch</t:InstallerType>" + version("9") +
                      "<t:InstallerType>full</t:InstallerType>"))
        << 0 << head + "; " + partDump("1.2.3.4", " type=1 comment=- active=-");

    QTest::newRow("enumeration name with white space")
        << entry(QByteArray(), "\n noupdate\t") << 0
        << QByteArray("auth=0; entry \"g\" status=1; app \"g\" name=\"Tarvel\"");
    QTest::newRow("enumeration by number")
        << entry(QByteArray(), " 2 ") << 0
        << QByteArray("auth=0; entry \"g\" status=2; app \"g\" name=\"Tarvel\"");
    QTest::newRow("enumeration name in another case")
        << entry(QByteArray(), "Noupdate") << int(SOAP_TYPE) << QByteArray();
    // 2.8: a number outside the enumeration fails instead of being stored.
    QTest::newRow("2.8: enumeration number out of range")
        << entry(QByteArray(), "7") << int(SOAP_TYPE) << QByteArray();
    // 2.8: an element without content fails instead of reading 0.
    QTest::newRow("2.8: empty enumeration")
        << entry(QByteArray(), QByteArray()) << int(SOAP_EMPTY) << QByteArray();

    QTest::newRow("number with white space and the largest value")
        << entry(part("<t:Version><t:Major> 12 </t:Major><t:Minor>4294967295</t:Minor>"
                      "<t:Maintanence>0</t:Maintanence><t:Build>\n7\n</t:Build></t:Version>"))
        << 0 << head + "; " + partDump("12.4294967295.0.7");
    QTest::newRow("number with trailing letters")
        << entry(part(version("12ab"))) << int(SOAP_TYPE) << QByteArray();
    QTest::newRow("number above 32 bits")
        << entry(part(version("4294967296"))) << int(SOAP_TYPE) << QByteArray();
    QTest::newRow("negative number")
        << entry(part(version("-1"))) << int(SOAP_TYPE) << QByteArray();
    QTest::newRow("2.8: empty number")
        << entry(part(version(QByteArray()))) << int(SOAP_EMPTY) << QByteArray();

    QTest::newRow("missing Size reads 0")
        << entry(part(version(), QByteArray())) << 0
        << head + "; part size=0 v=1.2.3.4 type=0 comment=- active=-";
    QTest::newRow("Size not a number")
        << entry(part(version(), " Size=\"big\"")) << int(SOAP_TYPE) << QByteArray();

    // Names stay UTF-8 in memory, also when written as character references.
    QTest::newRow("UTF-8 names")
        << entry(part(version() +
                      "<t:ShortComment>Gr\xc3\xb6\xc3\x9f\x65 &#x65E5;</t:ShortComment>" +
                      file("docs/l\xc3\xa4s mig \xe2\x98\x83.txt")),
                 "newversion", "T\xc3\xa4rvel &#x65E5;&#26412;")
        << 0
        << "auth=0; entry \"g\" status=0; app \"g\" name=\"T\xc3\xa4rvel "
           "\xe6\x97\xa5\xe6\x9c\xac\"; " +
               partDump("1.2.3.4",
                        " type=0 comment=\"Gr\xc3\xb6\xc3\x9f\x65 \xe6\x97\xa5\" active=-") +
               "; " + fileDump("docs/l\xc3\xa4s mig \xe2\x98\x83.txt");
}

void TestMessageReading::reading()
{
    QFETCH(QByteArray, bodyContent);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);

    ScriptedHttpServer server(ScriptedHttpServer::replies({reply(bodyContent)}));
    QVERIFY(server.isListening());
    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client, server.endpoint().toUtf8().constData());
    _xUpdateServiceNS2__UpdateInfoResponse response;
    QCOMPARE(
        client.GetUpdateInfo(soap_new__xUpdateServiceNS2__UpdateInfoRequest(&client), response),
        result);
    QVERIFY2(server.waitForFinished(), qPrintable(server.errorString()));
    if (result == 0)
        QCOMPARE(dump(response), expected);
}

QTEST_GUILESS_MAIN(TestMessageReading)
#include "tst_messagereading.moc"
