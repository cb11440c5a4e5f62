// The update-service client over https: the server is verified against the
// trusted CAs and its certificate must name the host; the request carries the
// same header lines as over http. The scheme counts in any case: "HTTPS://"
// never sends anything in clear text. A test CA is made for the run with the
// openssl command and trusted through SSL_CERT_FILE.
#include "loopbacksocket.h"
#include "scriptedhttpserver.h"
#include "soapreplies.h"
#include "updateservice.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace SoapReplies;

class TestUpdateServiceTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verification_data();
    void verification();
    void nothingInClearText_data();
    void nothingInClearText();
    void closedPeerCannotKillTheClient();

private:
    bool openssl(const QStringList &arguments);
    bool makeCertificate(const QString &name, const QString &subjectAltName, const QString &ca);

    QTemporaryDir dir;
};

bool TestUpdateServiceTls::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// name.pem/name.key for subjectAltName, signed by ca (ca.pem/ca.key).
bool TestUpdateServiceTls::makeCertificate(const QString &name, const QString &subjectAltName,
                                           const QString &ca)
{
    const QString base = dir.filePath(name);
    const QString extensions = base + QStringLiteral(".ext");
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=" + subjectAltName.toUtf8() + "\n");
    ext.close();
    return openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name,
                    "-keyout", base + ".key", "-out", base + ".csr"}) &&
           openssl({"x509", "-req", "-in", base + ".csr", "-CA", dir.filePath(ca + ".pem"),
                    "-CAkey", dir.filePath(ca + ".key"), "-CAcreateserial", "-days", "2", "-sha256",
                    "-extfile", extensions, "-out", base + ".pem"});
}

void TestUpdateServiceTls::initTestCase()
{
    QVERIFY(dir.isValid());
    for (const QString &ca : {QStringLiteral("ca"), QStringLiteral("otherca")})
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                         "/CN=Tarvel Test " + ca, "-keyout", dir.filePath(ca + ".key"), "-out",
                         dir.filePath(ca + ".pem")}));
    QVERIFY(makeCertificate("good", "IP:127.0.0.1,DNS:localhost", "ca"));
    QVERIFY(makeCertificate("unknownca", "IP:127.0.0.1,DNS:localhost", "otherca"));
    QVERIFY(makeCertificate("wronghost", "DNS:updates.example.com,IP:127.0.0.2", "ca"));
    // gSOAP's own matcher takes '-' as a wildcard; OpenSSL's does not.
    QVERIFY(makeCertificate("dashhost", "DNS:127.0.0-1", "ca"));
    // Only the test CA is trusted from here on (read when a client is configured).
    qputenv("SSL_CERT_FILE", QFile::encodeName(dir.filePath(QStringLiteral("ca.pem"))));
    qputenv("SSL_CERT_DIR", QFile::encodeName(dir.path()));
}

void TestUpdateServiceTls::verification_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("scheme"); // as written in the endpoint
    QTest::addColumn<int>("result");
    QTest::newRow("good certificate") << "good"
                                      << "https" << 0;
    QTest::newRow("upper-case scheme") << "good"
                                       << "HTTPS" << 0;
    QTest::newRow("mixed-case scheme") << "good"
                                       << "Https" << 0;
    QTest::newRow("unknown CA") << "unknownca"
                                << "https" << int(SOAP_SSL_ERROR);
    QTest::newRow("unknown CA, upper-case scheme") << "unknownca"
                                                   << "HTTPS" << int(SOAP_SSL_ERROR);
    QTest::newRow("wrong host name") << "wronghost"
                                     << "https" << int(SOAP_SSL_ERROR);
    QTest::newRow("dash is no wildcard") << "dashhost"
                                         << "https" << int(SOAP_SSL_ERROR);
}

void TestUpdateServiceTls::verification()
{
    QFETCH(QString, certificate);
    QFETCH(QString, scheme);
    QFETCH(int, result);
    ScriptedHttpServer server(ScriptedHttpServer::replies({soapOk(minimalInfoResponse())}),
                              ScriptedHttpServer::Tls{dir.filePath(certificate + ".pem"),
                                                      dir.filePath(certificate + ".key")});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    QVERIFY(server.endpoint().startsWith(QLatin1String("https://127.0.0.1:")));
    setServiceEndpoint(client, (scheme + server.endpoint().mid(5)).toUtf8());
    _xUpdateServiceNS2__UpdateInfoResponse response;
    QCOMPARE(
        client.GetUpdateInfo(soap_new__xUpdateServiceNS2__UpdateInfoRequest(&client), response),
        result);
    QVERIFY(server.waitForFinished());
    const QByteArray request = server.requests().value(0);
    if (result == 0) {
        QVERIFY(request.startsWith("POST /cgi-bin/orvexa/cgi HTTP/1.1\r\nHost: 127.0.0.1:"));
        QVERIFY(!request.contains("Accept-Encoding"));
        QVERIFY(response.UpdateInfoResponseBODY);
    } else {
        // Nothing was sent to an unverified server.
        QVERIFY(request.isEmpty());
    }
}

void TestUpdateServiceTls::nothingInClearText_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("https") << "https";
    QTest::newRow("HTTPS") << "HTTPS";
    QTest::newRow("Https") << "Https";
}

// A plain listener records what the client sends first: a TLS handshake
// record, never a request or a credential. It hangs up once it has it.
void TestUpdateServiceTls::nothingInClearText()
{
    QFETCH(QString, scheme);
    quint16 port = 0;
    const int listener = LoopbackSocket::listen(port);
    QVERIFY(listener >= 0);
    QByteArray received;
    std::thread recorder([listener, &received] {
        if (!LoopbackSocket::waitFor(listener, POLLIN, 30000))
            return;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        // A TLS record announces its length in its first five bytes; a clear
        // text request ends its header with an empty line.
        auto complete = [&received] {
            if (received.size() >= 5 && received.at(0) == 0x16)
                return received.size() >= 5 + (uchar(received.at(3)) << 8 | uchar(received.at(4)));
            return received.size() >= 5 && received.at(0) != 0x16 && received.contains("\r\n\r\n");
        };
        char buffer[4096];
        while (!complete() && LoopbackSocket::waitFor(connection, POLLIN, 10000)) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, int(n));
        }
        ::close(connection);
    });
    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(
        client, (scheme + QStringLiteral("://127.0.0.1:%1/cgi-bin/orvexa/cgi").arg(port)).toUtf8());
    client.userid = "service-user";
    client.passwd = "service-password";
    auto *request = soap_new__xUpdateServiceNS2__UpdateInfoRequest(&client);
    request->UpdateInfoRequestBODY = soap_new_xUpdateServiceNS2__UpdateInfoRequestBODY(&client);
    request->UpdateInfoRequestBODY->Credential = soap_new_xUpdateServiceNS2__Credential(&client);
    request->UpdateInfoRequestBODY->Credential->machineid = "machine-credential";
    _xUpdateServiceNS2__UpdateInfoResponse response;
    const int result = client.GetUpdateInfo(request, response);
    recorder.join();
    ::close(listener);
    QVERIFY(result != 0);
    QVERIFY2(received.size() > 5 && received.at(0) == 0x16 && received.at(1) == 0x03,
             received.left(200).constData());
    QVERIFY2(!received.contains("POST") && !received.contains("machine-credential") &&
                 !received.contains("Authorization") &&
                 !received.contains(QByteArray("service-user:service-password").toBase64()),
             received.left(200).constData());
}

// OpenSSL writes to the socket without MSG_NOSIGNAL: a server that hangs up
// while a large request is still going out must make the call fail, not
// raise SIGPIPE, which would end the whole program.
void TestUpdateServiceTls::closedPeerCannotKillTheClient()
{
    // As in a program that has not touched SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    ScriptedHttpServer server({ScriptedHttpServer::Reply{QByteArray(), false, 0, 4096}},
                              ScriptedHttpServer::Tls{dir.filePath(QStringLiteral("good.pem")),
                                                      dir.filePath(QStringLiteral("good.key"))});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client, server.endpoint().toUtf8());
    auto *request = soap_new__xUpdateServiceNS2__UpdateInfoRequest(&client);
    request->UpdateInfoRequestBODY = soap_new_xUpdateServiceNS2__UpdateInfoRequestBODY(&client);
    request->UpdateInfoRequestBODY->Credential = soap_new_xUpdateServiceNS2__Credential(&client);
    request->UpdateInfoRequestBODY->Credential->machineid = std::string(32 << 20, 'x');
    _xUpdateServiceNS2__UpdateInfoResponse response;
    QVERIFY(client.GetUpdateInfo(request, response) != 0);
    QVERIFY(server.waitForFinished());
    QCOMPARE(server.requests().value(0).size(), 4096);
}

QTEST_GUILESS_MAIN(TestUpdateServiceTls)
#include "tst_updateservicetls.moc"
