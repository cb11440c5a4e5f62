// The update-service client on the wire, against a scripted loopback server:
// the exact bytes of both requests, and the result of every kind of reply.
#include "filesink.h"
#include "scriptedhttpserver.h"
#include "soapreplies.h"
#include "tarvelsettings.h"
#include "updateservice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace SoapReplies;

namespace
{

// Test helper that owns one configured UpdateServiceProxy. It builds the two fixed requests inside
// that proxy's soap context and calls the generated operations on it. Every request and response
// allocated through soap_new_* here belongs to that context, so they live exactly as long as the
// context does.
struct Client {
    UpdateServiceProxy proxy;
    // configureUpdateService runs before any endpoint exists, so each test must call use() before
    // the first request, or the call has nowhere to go.
    Client() { configureUpdateService(proxy); }
    void use(const ScriptedHttpServer &server)
    {
        setServiceEndpoint(proxy, server.endpoint().toUtf8());
    }
    // Takes an arbitrary URL, as endpointWithoutPath does to pass a host with an empty path.
    void use(const QString &url) { setServiceEndpoint(proxy, url.toUtf8()); }

    // Credential "CRED" and the UUID must match infoRequestBody character for character. The
    // Version is allocated but none of its fields is assigned, and infoRequestBody expects it to
    // serialize as version(0, 0, 0, 0).
    _xUpdateServiceNS2__UpdateInfoRequest *infoRequest()
    {
        soap *s = &proxy;
        auto *request = soap_new__xUpdateServiceNS2__UpdateInfoRequest(s);
        request->UpdateInfoRequestBODY = soap_new_xUpdateServiceNS2__UpdateInfoRequestBODY(s);
        request->UpdateInfoRequestBODY->Credential = soap_new_xUpdateServiceNS2__Credential(s);
        request->UpdateInfoRequestBODY->Credential->machineid = "CRED";
        auto *part = soap_new_xUpdateServiceNS2__UpdateInfoRequestPart(s);
        part->UUID = "f9f44d44-3f1c-09c7-e162-edbe7f3ec785";
        part->Version = soap_new_xUpdateServiceNS2__Version(s);
        request->UpdateInfoRequestBODY->UpdateInfoRequestPart.push_back(part);
        return request;
    }

    // Same shape as infoRequest, but with the version set to 3.1.0.7. Each value here must agree
    // with downloadBody in requestsAreByteExact, or that byte comparison fails.
    _xUpdateServiceNS2__DownloadUpdateRequest *downloadRequest()
    {
        soap *s = &proxy;
        auto *request = soap_new__xUpdateServiceNS2__DownloadUpdateRequest(s);
        request->DownloadUpdateRequestBODY =
            soap_new_xUpdateServiceNS2__DownloadUpdateRequestBODY(s);
        request->DownloadUpdateRequestBODY->Credential = soap_new_xUpdateServiceNS2__Credential(s);
        request->DownloadUpdateRequestBODY->Credential->machineid = "CRED";
        auto *part = soap_new_xUpdateServiceNS2__DownloadUpdateRequestPart(s);
        part->UUID = "f9f44d44-3f1c-09c7-e162-edbe7f3ec785";
        part->Version = soap_new_xUpdateServiceNS2__Version(s);
        part->Version->Major = 3;
        part->Version->Minor = 1;
        part->Version->Maintanence = 0;
        part->Version->Build = 7;
        request->DownloadUpdateRequestBODY->DownloadUpdateRequestPart.push_back(part);
        return request;
    }

    // Builds a fresh request on every call and returns the gSOAP result code. 0 means success; an
    // HTTP status or a SOAP_* code means failure, as the rows of replyResults_data show.
    int getUpdateInfo(_xUpdateServiceNS2__UpdateInfoResponse &response)
    {
        return proxy.GetUpdateInfo(infoRequest(), response);
    }
    // For tests that only care about the result code; the decoded response is thrown away when the
    // call returns.
    int getUpdateInfo()
    {
        _xUpdateServiceNS2__UpdateInfoResponse response;
        return getUpdateInfo(response);
    }
    // The holder receives two things: the DownloadUpdateResponse and the
    // DownloadUpdateResponseFile list of attachments. dimeAttachments and
    // refusedAttachmentStaysInMemory read both from it.
    int downloadUpdate(__xUpdateServiceNS1__DownloadUpdateResponse &holder)
    {
        return proxy.DownloadUpdate(downloadRequest(), holder);
    }
};

// The exact attribute text gSOAP writes on the sent Envelope, in the order it writes it. Any
// difference in order, spacing or namespace URI makes the byte comparisons fail.
QByteArray namespaceDeclarations()
{
    return QByteArray("xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
                      "xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                      "xmlns:xUpdateServiceNS1=\"") +
           TarvelSettings::serviceNamespaceUri + "\" xmlns:xUpdateServiceNS2=\"" +
           TarvelSettings::schemaNamespaceUri + "\"";
}

// Rebuilds the whole HTTP request byte for byte. Content-Length is the envelope's size; for a
// 1234-byte envelope the header reads "Content-Length: 1234". The action URI appears twice: as the
// action parameter of Content-Type and in the SOAPAction header.
QByteArray expectedRequest(quint16 port, const QByteArray &action, const QByteArray &envelopeBytes)
{
    // The expected action is empty whenever TarvelSettings::serviceNamespaceUri is empty.
    // Otherwise it is the action passed in.
    const QByteArray actionUri =
        QByteArray(TarvelSettings::serviceNamespaceUri).isEmpty() ? QByteArray() : action;
    return "POST /cgi-bin/orvexa/cgi HTTP/1.1\r\n"
           "Host: 127.0.0.1:" +
           QByteArray::number(port) +
           "\r\n"
           "User-Agent: gSOAP/2.8\r\n"
           "Content-Type: application/soap+xml; charset=utf-8; action=\"" +
           actionUri +
           "\"\r\n"
           "Content-Length: " +
           QByteArray::number(envelopeBytes.size()) +
           "\r\n"
           "Connection: close\r\n"
           "SOAPAction: \"" +
           actionUri + "\"\r\n\r\n" + envelopeBytes;
}

// Emits the four Version children in a fixed order: Major, Minor, Maintanence, Build. For example,
// version(3, 1, 0, 7) yields Major 3, Minor 1, Maintanence 0 and Build 7. The element names are
// spelled exactly as the generated type spells its fields.
QByteArray version(int a, int b, int c, int d)
{
    QByteArray x = "<xUpdateServiceNS2:Version>";
    const char *names[] = {"Major", "Minor", "Maintanence", "Build"};
    const int values[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        x += QByteArray("<xUpdateServiceNS2:") + names[i] + ">" + QByteArray::number(values[i]) +
             "</xUpdateServiceNS2:" + names[i] + ">";
    return x + "</xUpdateServiceNS2:Version>";
}

// Declaration, newline, Envelope, optional Header, then Body. emptyHeader inserts an empty Header
// element, which is what the second request in replyHeaderMakesNextRequestCarryEmptyHeader must
// end with.
QByteArray sentEnvelope(const QByteArray &body, bool emptyHeader = false)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope " +
           namespaceDeclarations() + ">" +
           (emptyHeader ? "<SOAP-ENV:Header></SOAP-ENV:Header>" : "") + "<SOAP-ENV:Body>" + body +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The UUID is written as an attribute of the part, not as a child element.
QByteArray infoRequestBody()
{
    return "<xUpdateServiceNS2:UpdateInfoRequest><xUpdateServiceNS2:UpdateInfoRequestBODY>"
           "<xUpdateServiceNS2:Credential><xUpdateServiceNS2:machineid>CRED</xUpdateServiceNS2:"
           "machineid></xUpdateServiceNS2:Credential><xUpdateServiceNS2:UpdateInfoRequestPart "
           "UUID=\"f9f44d44-3f1c-09c7-e162-edbe7f3ec785\">" +
           version(0, 0, 0, 0) +
           "</xUpdateServiceNS2:UpdateInfoRequestPart></xUpdateServiceNS2:UpdateInfoRequestBODY>"
           "</xUpdateServiceNS2:UpdateInfoRequest>";
}

// Builds a successful download reply with one file element per href. An empty list gives an empty
// DownloadUpdateResponseFile, as requestsAreByteExact uses. The file list is a sibling of
// DownloadUpdateResponse inside the Body.
QByteArray downloadResponse(const QList<QByteArray> &hrefs)
{
    QByteArray files;
    for (const QByteArray &href : hrefs)
        files += "<t:file href=\"" + href + "\"/>";
    return envelope("<t:DownloadUpdateResponse><t:DownloadUpdateResponseBODY><t:AuthStatus>"
                    "successful</t:AuthStatus></t:DownloadUpdateResponseBODY>"
                    "</t:DownloadUpdateResponse><t:DownloadUpdateResponseFile>" +
                    files + "</t:DownloadUpdateResponseFile>");
}

} // namespace

class TestUpdateServiceClient : public QObject
{
    Q_OBJECT

private slots:
    void requestsAreByteExact();
    void endpointWithoutPath();
    void replyResults_data();
    void replyResults();
    void emptyBodyLeavesResponseEmpty();
    void dimeAttachments_data();
    void dimeAttachments();
    void refusedAttachmentStaysInMemory();
    void refusingWriteStopsTheTransfer();
    void replyHeaderMakesNextRequestCarryEmptyHeader();
    void endlessSoapPartIsCapped();
    void stalledReplyTimesOut();
    void largeAttachmentIsNotCapped();
    void earlierResponsesStayIntact();
    void nullResponseReadsNothing();
};

// Two replies are scripted and served in order: the first to the info request, the second to the
// download. requests() returns the raw bytes the server received for each.
void TestUpdateServiceClient::requestsAreByteExact()
{
    ScriptedHttpServer server(
        ScriptedHttpServer::replies({soapOk(minimalInfoResponse()), soapOk(downloadResponse({}))}));
    QVERIFY(server.isListening());
    Client client;
    client.use(server);
    QCOMPARE(client.getUpdateInfo(), 0);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    // The download's result is not compared here; only what went out on the wire matters.
    client.downloadUpdate(holder);
    QVERIFY2(server.waitForFinished(), qPrintable(server.errorString()));

    const QList<QByteArray> requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0], expectedRequest(server.port(), TarvelSettings::getUpdateInfoAction,
                                          sentEnvelope(infoRequestBody())));
    // Mirror of downloadRequest: the same credential and UUID, with version 3.1.0.7.
    const QByteArray downloadBody =
        "<xUpdateServiceNS2:DownloadUpdateRequest><xUpdateServiceNS2:DownloadUpdateRequestBODY>"
        "<xUpdateServiceNS2:Credential><xUpdateServiceNS2:machineid>CRED</xUpdateServiceNS2:"
        "machineid></xUpdateServiceNS2:Credential><xUpdateServiceNS2:DownloadUpdateRequestPart "
        "UUID=\"f9f44d44-3f1c-09c7-e162-edbe7f3ec785\">" +
        version(3, 1, 0, 7) +
        "</xUpdateServiceNS2:DownloadUpdateRequestPart></xUpdateServiceNS2:"
        "DownloadUpdateRequestBODY></xUpdateServiceNS2:DownloadUpdateRequest>";
    QCOMPARE(requests[1], expectedRequest(server.port(), TarvelSettings::downloadUpdateAction,
                                          sentEnvelope(downloadBody)));
}

void TestUpdateServiceClient::endpointWithoutPath()
{
    ScriptedHttpServer server(ScriptedHttpServer::replies({soapOk(minimalInfoResponse())}));
    Client client;
    // With an empty path, the request line falls back to "/", while the Host line still carries
    // the port.
    client.use(server.endpoint(QStringLiteral("127.0.0.1"), QString()));
    QCOMPARE(client.getUpdateInfo(), 0);
    QVERIFY(server.waitForFinished());
    // value(0) yields an empty array if nothing arrived, so a missing request fails this check
    // instead of indexing out of range.
    QVERIFY(server.requests().value(0).startsWith(
        "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"));
}

// Each row pairs one raw reply with the code getUpdateInfo must return. Replies without usable
// SOAP content come back as their HTTP status: 302, 307, 404, or 200 for the empty, gzip,
// wrong-namespace and truncated rows.
void TestUpdateServiceClient::replyResults_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");

    const QByteArray ok = minimalInfoResponse();
    QTest::newRow("valid") << soapOk(ok) << 0;
    // The interim 100 response, including its extra header, is skipped; the 200 that follows
    // decides the result.
    QTest::newRow("100 Continue first")
        << QByteArray("HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" + soapOk(ok)) << 0;
    QTest::newRow("302 not followed")
        << http("HTTP/1.1 302 Found", "text/html", "<html/>", "Location: http://127.0.0.1:1/x\r\n")
        << 302;
    QTest::newRow("307 not followed") << http("HTTP/1.1 307 Temporary Redirect", QByteArray(),
                                              QByteArray(), "Location: http://127.0.0.1:1/x\r\n")
                                      << 307;
    // The fault code is matched by gSOAP 2.8 as text: only the prefix
    // SOAP-ENV gives the Sender/Receiver codes, another prefix gives SOAP_FAULT.
    QTest::newRow("500 Receiver fault")
        << http("HTTP/1.1 500 Internal Server Error", "application/soap+xml",
                fault("Receiver")
                    .replace("env:", "SOAP-ENV:")
                    .replace("xmlns:env", "xmlns:SOAP-ENV"))
        << int(SOAP_SVR_FAULT);
    QTest::newRow("500 Sender fault")
        << http("HTTP/1.1 500 Internal Server Error", "application/soap+xml",
                fault("Sender").replace("env:", "SOAP-ENV:").replace("xmlns:env", "xmlns:SOAP-ENV"))
        << int(SOAP_CLI_FAULT);
    QTest::newRow("fault with another prefix")
        << http("HTTP/1.1 500 Internal Server Error", "application/soap+xml", fault("Receiver"))
        << int(SOAP_FAULT);
    QTest::newRow("404 without body")
        << http("HTTP/1.1 404 Not Found", QByteArray(), QByteArray()) << 404;
    // The following fail with gSOAP 2.8's own codes; any non-zero result is a
    // failure to the worker.
    QTest::newRow("html 200") << http("HTTP/1.1 200 OK", "text/html",
                                      "<html><body>maintenance</body></html>")
                              << int(SOAP_TAG_MISMATCH);
    QTest::newRow("empty 200") << http("HTTP/1.1 200 OK", "application/soap+xml", QByteArray())
                               << 200;
    // Never decoded, even though the runtime could.
    QTest::newRow("gzip") << http("HTTP/1.1 200 OK", "application/soap+xml",
                                  QByteArray::fromHex("1f8b08000000000000ff0300000000000000000000"),
                                  "Content-Encoding: gzip\r\n")
                          << 200;
    QTest::newRow("SOAP 1.1 envelope")
        << soapOk(
               QByteArray(ok).replace(envelopeUri(), "http://schemas.xmlsoap.org/soap/envelope/"))
        << int(SOAP_TAG_MISMATCH);
    // Only the schema namespace is swapped. The envelope stays SOAP 1.2, yet the result is 200
    // rather than a tag mismatch.
    QTest::newRow("wrong schema namespace")
        << soapOk(QByteArray(ok).replace(schemaUri(), "http://example.com/other")) << 200;
    // The end tag does not match its start tag, and the expected result for that is SOAP_EOF.
    QTest::newRow("not well formed")
        << soapOk(envelope("<t:UpdateInfoResponse><t:UpdateInfoResponseBODY></t:Oops>"))
        << int(SOAP_EOF);
    // Only the first 200 bytes of a valid reply are sent before the connection ends.
    QTest::newRow("connection closed early") << QByteArray(soapOk(ok)).left(200) << 200;
}

// One scripted reply per row. The connection count of 1 also confirms that redirects and faults
// were not retried on a second connection.
void TestUpdateServiceClient::replyResults()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    ScriptedHttpServer server(ScriptedHttpServer::replies({reply}));
    Client client;
    client.use(server);
    QCOMPARE(client.getUpdateInfo(), result);
    QVERIFY2(server.waitForFinished(), qPrintable(server.errorString()));
    // One request only: nothing was followed or retried.
    QCOMPARE(server.connections(), 1);
}

// A result of 0 does not guarantee a body. Callers must still test UpdateInfoResponseBODY for
// null.
void TestUpdateServiceClient::emptyBodyLeavesResponseEmpty()
{
    // gSOAP 2.8 reads an empty Body as success; the response keeps its null body.
    ScriptedHttpServer server(ScriptedHttpServer::replies({soapOk(envelope(QByteArray()))}));
    Client client;
    client.use(server);
    _xUpdateServiceNS2__UpdateInfoResponse response;
    QCOMPARE(client.getUpdateInfo(response), 0);
    QVERIFY(!response.UpdateInfoResponseBODY);
    QVERIFY(server.waitForFinished());
}

// Columns: the raw DIME reply, the expected result, the names the sink opened in order, and each
// opened file's expected contents. The 70000-byte attachment exceeds the 65536-byte cap checked on
// largestBlock, so it must reach the sink in at least two writes.
void TestUpdateServiceClient::dimeAttachments_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QList<QByteArray>>("contents");

    const QByteArray a(70000, 'a');
    QTest::newRow("two attachments")
        << dimeOk(dime(downloadResponse({"one", "two"}),
                       {{"one", "application/octet-stream", a},
                        {"two", "application/octet-stream", "0123456789"}}))
        << 0 << QStringList{"one", "two"} << QList<QByteArray>{a, "0123456789"};
    // Three records make up one attachment. Only the first carries an id and type, and the last
    // clears the chunk flag. Their data "abc", "defg" and "h" joins into "abcdefgh" in a single
    // file that is opened once.
    QTest::newRow("chunked records")
        << dimeOk(dime(downloadResponse({"one"}), {{"one", "application/octet-stream", "abc", true},
                                                   {QByteArray(), QByteArray(), "defg", true, 0},
                                                   {QByteArray(), QByteArray(), "h", false, 0}}))
        << 0 << QStringList{"one"} << QList<QByteArray>{"abcdefgh"};
    QTest::newRow("empty attachment")
        << dimeOk(dime(downloadResponse({"empty"}), {{"empty", "application/octet-stream", ""}}))
        << 0 << QStringList{"empty"} << QList<QByteArray>{QByteArray()};
    // The "cid:" prefix is dropped before matching, so href "cid:one" finds the record with id
    // "one".
    QTest::newRow("cid href") << dimeOk(dime(downloadResponse({"cid:one"}),
                                             {{"one", "application/octet-stream", "x"}}))
                              << 0 << QStringList{"one"} << QList<QByteArray>{"x"};
    // href "cid:one@host" matches the id "<one@host>". The sink opens the file under the id with
    // its angle brackets kept.
    QTest::newRow("cid href, id in angle brackets")
        << dimeOk(dime(downloadResponse({"cid:one@host"}),
                       {{"<one@host>", "application/octet-stream", "x"}}))
        << 0 << QStringList{"<one@host>"} << QList<QByteArray>{"x"};
    // The href is percent-decoded before matching: "%20" becomes a space and "%40" becomes "@".
    QTest::newRow("%-escaped href")
        << dimeOk(dime(downloadResponse({"one%20two%40three"}),
                       {{"one two@three", "application/octet-stream", "x"}}))
        << 0 << QStringList{"one two@three"} << QList<QByteArray>{"x"};
    // The missing href fails the call with SOAP_DIME_HREF. The attachment that did exist was still
    // written in full and closed.
    QTest::newRow("href without attachment")
        << dimeOk(dime(downloadResponse({"one", "missing"}),
                       {{"one", "application/octet-stream", "x"}}))
        << int(SOAP_DIME_HREF) << QStringList{"one"} << QList<QByteArray>{"x"};
    // The file list appears before the response element, and the call still succeeds; the order
    // inside Body does not matter.
    QTest::newRow("files element before response")
        << dimeOk(dime(envelope("<t:DownloadUpdateResponseFile><t:file href=\"one\"/>"
                                "</t:DownloadUpdateResponseFile><t:DownloadUpdateResponse/>"),
                       {{"one", "application/octet-stream", "x"}}))
        << 0 << QStringList{"one"} << QList<QByteArray>{"x"};
}

void TestUpdateServiceClient::dimeAttachments()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(QStringList, opened);
    QFETCH(QList<QByteArray>, contents);

    // This Reply is constructed directly rather than through replies(), with its own field values.
    ScriptedHttpServer server({ScriptedHttpServer::Reply{reply, false, 7}});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Client client;
    client.use(server);
    FileSink sink(dir.path());
    // The sink must be installed before the call, so that attachments are streamed to it instead
    // of being kept in memory.
    sink.install(&client.proxy);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.downloadUpdate(holder), result);
    QVERIFY(server.waitForFinished());
    QCOMPARE(sink.opened, opened);
    // Each opened file is closed exactly once, including in the SOAP_DIME_HREF row.
    QCOMPARE(sink.closes, opened.size());
    QVERIFY(sink.largestBlock <= 65536);
    for (int i = 0; i < opened.size(); ++i) {
        QFile file(dir.filePath(opened[i]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), contents[i]);
    }
    // The decoded parts are only checked on success; after SOAP_DIME_HREF they may be missing.
    if (result == 0) {
        QVERIFY(holder.xUpdateServiceNS2__DownloadUpdateResponse);
        QVERIFY(holder.xUpdateServiceNS2__DownloadUpdateResponseFile);
    }
}

// refuseOpen makes the sink decline the attachment. No write or close follows, and no file is
// created, yet the call still returns 0.
void TestUpdateServiceClient::refusedAttachmentStaysInMemory()
{
    ScriptedHttpServer server(ScriptedHttpServer::replies(
        {dimeOk(dime(downloadResponse({"one"}), {{"one", "application/octet-stream", "kept"}}))}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Client client;
    client.use(server);
    FileSink sink(dir.path());
    sink.refuseOpen = true;
    sink.install(&client.proxy);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.downloadUpdate(holder), 0);
    QCOMPARE(sink.opened, QStringList{"one"});
    QVERIFY(sink.writes.empty());
    QCOMPARE(sink.closes, 0);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("one"))));
    // The runtime kept the bytes in the context, under the file reference.
    QVERIFY(holder.xUpdateServiceNS2__DownloadUpdateResponseFile);
    const auto &files = holder.xUpdateServiceNS2__DownloadUpdateResponseFile->file;
    QCOMPARE(files.size(), size_t(1));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(files[0].__ptr), files[0].__size),
             QByteArray("kept"));
    QCOMPARE(QByteArray(files[0].id), QByteArray("one"));
}

// The sink fails its first write after 1 byte. The call returns -1 and the second attachment is
// never opened. The first is still closed once, so a failed write leaves no open file.
void TestUpdateServiceClient::refusingWriteStopsTheTransfer()
{
    ScriptedHttpServer server(ScriptedHttpServer::replies(
        {dimeOk(dime(downloadResponse({"one", "two"}),
                     {{"one", "application/octet-stream", QByteArray(300000, 'a')},
                      {"two", "application/octet-stream", "b"}}))}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Client client;
    client.use(server);
    FileSink sink(dir.path());
    sink.failWriteAfterBytes = 1;
    sink.install(&client.proxy);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.downloadUpdate(holder), -1);
    QCOMPARE(sink.opened, QStringList{"one"});
    QCOMPARE(sink.closes, 1);
}

// The first reply carries a SOAP Header. The first request has no Header element at all, while the
// second ends with an empty one. Both calls still return 0.
void TestUpdateServiceClient::replyHeaderMakesNextRequestCarryEmptyHeader()
{
    ScriptedHttpServer server(ScriptedHttpServer::replies(
        {soapOk(envelope("<t:UpdateInfoResponse/>", "<x:Note xmlns:x=\"urn:x\">hi</x:Note>")),
         soapOk(minimalInfoResponse())}));
    Client client;
    client.use(server);
    QCOMPARE(client.getUpdateInfo(), 0);
    QCOMPARE(client.getUpdateInfo(), 0);
    QVERIFY(server.waitForFinished());
    const QList<QByteArray> requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests[0].contains("SOAP-ENV:Header"));
    QVERIFY(requests[1].endsWith(sentEnvelope(infoRequestBody(), true)));
}

// The server sends only the start of an envelope and never closes it inside the XML. The call must
// come back with a non-zero code rather than keep reading.
void TestUpdateServiceClient::endlessSoapPartIsCapped()
{
    // A reply that never ends inside the envelope must fail, not fill memory.
    const QByteArray start =
        "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n"
        "Connection: close\r\n\r\n<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"" +
        envelopeUri() + "\"><env:Body><x>";
    ScriptedHttpServer server({ScriptedHttpServer::Reply{start, true, 0}});
    Client client;
    client.use(server);
    QVERIFY(client.getUpdateInfo() != 0);
    QVERIFY(server.waitForFinished());
}

// Only the first 150 bytes of a valid reply are sent, after which the server stalls.
void TestUpdateServiceClient::stalledReplyTimesOut()
{
    // A service that stops sending must not hold the worker forever. The
    // product waits receiveTimeoutSeconds for progress; this client waits 1 s,
    // well below the 30 s after which the server gives up by itself.
    ScriptedHttpServer::Reply stalled{soapOk(minimalInfoResponse()).left(150)};
    stalled.stall = true;
    ScriptedHttpServer server({stalled});
    Client client;
    client.use(server);
    // A positive recv_timeout counts seconds in gSOAP, so this call gives up after about 1 s
    // without progress. The 15000 ms bound below leaves ample margin.
    client.proxy.recv_timeout = 1;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(client.getUpdateInfo() != 0);
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(server.waitForFinished());
}

// The attachment is 1,000,000 bytes larger than UpdateServiceLimits::maxSoapPartLength. It must
// still arrive whole in the file, so that limit does not apply to DIME attachment data.
void TestUpdateServiceClient::largeAttachmentIsNotCapped()
{
    const QByteArray big(int(UpdateServiceLimits::maxSoapPartLength) + 1000000, 'z');
    ScriptedHttpServer server(ScriptedHttpServer::replies(
        {dimeOk(dime(downloadResponse({"big"}), {{"big", "application/octet-stream", big}}))}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Client client;
    client.use(server);
    FileSink sink(dir.path());
    sink.install(&client.proxy);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.downloadUpdate(holder), 0);
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("big"))).size(), qint64(big.size()));
}

// The first response is allocated in the proxy's own context and then a download runs on the same
// context. The earlier response's nested objects and strings must still be readable afterwards;
// for example, Name must still compare equal to "Tarvel".
void TestUpdateServiceClient::earlierResponsesStayIntact()
{
    const QByteArray info = envelope(
        "<t:UpdateInfoResponse><t:UpdateInfoResponseBODY><t:AuthStatus>successful</t:AuthStatus>"
        "<t:UpdateInfoResponsePart UUID=\"g\"><t:Application UUID=\"g\"><t:ApplicationName "
        "Name=\"Tarvel\"/></t:Application><t:ApplicationStatus>newversion</t:ApplicationStatus>"
        "</t:UpdateInfoResponsePart></t:UpdateInfoResponseBODY></t:UpdateInfoResponse>");
    ScriptedHttpServer server(ScriptedHttpServer::replies(
        {soapOk(info),
         dimeOk(dime(downloadResponse({"one"}), {{"one", "application/octet-stream", "x"}}))}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Client client;
    client.use(server);
    auto *response = soap_new__xUpdateServiceNS2__UpdateInfoResponse(&client.proxy);
    QCOMPARE(client.getUpdateInfo(*response), 0);
    FileSink sink(dir.path());
    sink.install(&client.proxy);
    __xUpdateServiceNS1__DownloadUpdateResponse holder;
    QCOMPARE(client.downloadUpdate(holder), 0);
    QVERIFY(response->UpdateInfoResponseBODY);
    QCOMPARE(response->UpdateInfoResponseBODY->UpdateInfoResponsePart.size(), size_t(1));
    QCOMPARE(response->UpdateInfoResponseBODY->UpdateInfoResponsePart[0]
                 ->Application->ApplicationName->Name,
             std::string("Tarvel"));
}

// The scripted reply is empty, so the server answers nothing.
void TestUpdateServiceClient::nullResponseReadsNothing()
{
    // send_ without recv_: the request goes out, no reply is read.
    ScriptedHttpServer server(ScriptedHttpServer::replies({QByteArray()}));
    Client client;
    client.use(server);
    // send_GetUpdateInfo with null endpoint and action uses the proxy's own endpoint and action.
    // It only writes the request.
    QCOMPARE(client.proxy.send_GetUpdateInfo(nullptr, nullptr, client.infoRequest()), 0);
    // With no recv_ call to finish the exchange, the socket is closed by hand so the server sees
    // the end of the connection and waitForFinished can return.
    client.proxy.soap_close_socket();
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.requests().size(), 1);
}

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestUpdateServiceClient)
#include "tst_updateserviceclient.moc"
