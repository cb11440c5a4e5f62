// The update-service client through the proxy that the environment names,
// against the loopback forward proxy: http with the absolute URI, https
// through CONNECT with the certificate checked against the endpoint's host,
// the proxy's refusals (407, CONNECT answered 500) as results, and neither
// party's credentials ever reaching the other: no Authorization line on the
// CONNECT, no Proxy-Authorization line inside the tunnel. The endpoint's host
// name resolves only at the proxy, so a call that went around it fails. A
// proxy that cannot be used, or an endpoint that is neither http nor https,
// fails the call before anything connects, with a fault that says why.
#include "forwardproxy.h"
#include "loopbacksocket.h"
#include "scriptedhttpserver.h"
#include "soapreplies.h"
#include "testcertificates.h"
#include "updateservice.h"

#include <QTest>

#include <poll.h>
#include <unistd.h>

using namespace SoapReplies;

namespace
{
const char proxyVariables[][12] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                   "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
}

class TestUpdateServiceProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void throughProxy_data();
    void throughProxy();
    void refusedBeforeConnecting_data();
    void refusedBeforeConnecting();

private:
    TestCertificates certificates;
};

void TestUpdateServiceProxy::initTestCase()
{
    QVERIFY(certificates.isValid());
    QVERIFY(certificates.makeAuthority(QStringLiteral("ca")));
    QVERIFY(certificates.makeCertificate(QStringLiteral("updates"),
                                         QStringLiteral("DNS:updates.test"), QStringLiteral("ca")));
    // Valid for the proxy's address, but not for the endpoint's host.
    QVERIFY(certificates.makeCertificate(QStringLiteral("proxyhost"),
                                         QStringLiteral("DNS:other.test,IP:127.0.0.1"),
                                         QStringLiteral("ca")));
    qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.certificate(QStringLiteral("ca"))));
    qputenv("SSL_CERT_DIR", QFile::encodeName(certificates.path()));
}

void TestUpdateServiceProxy::cleanup()
{
    for (const char *name : proxyVariables)
        qunsetenv(name);
}

void TestUpdateServiceProxy::throughProxy_data()
{
    QTest::addColumn<QString>("certificate"); // empty: plain http
    QTest::addColumn<QString>("scheme");      // as written in the endpoint; empty: lower case
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("proxyUser"); // in the variable's URL
    QTest::addColumn<QByteArray>("proxyRequires");
    QTest::addColumn<int>("connectStatus");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("proxyRequestLine"); // %1: the server's port

    QTest::newRow("http, absolute URI")
        << QString() << QString() << QByteArray("http_proxy") << QByteArray() << QByteArray() << 0
        << 0 << QByteArray("POST http://updates.test:%1/cgi-bin/orvexa/cgi HTTP/1.1");
    QTest::newRow("http, Basic proxy authentication")
        << QString() << QString() << QByteArray("http_proxy") << QByteArray("proxy%20user:s%3Acret")
        << QByteArray("proxy user:s:cret") << 0 << 0
        << QByteArray("POST http://updates.test:%1/cgi-bin/orvexa/cgi HTTP/1.1");
    QTest::newRow("http, through all_proxy")
        << QString() << QString() << QByteArray("all_proxy") << QByteArray() << QByteArray() << 0
        << 0 << QByteArray("POST http://updates.test:%1/cgi-bin/orvexa/cgi HTTP/1.1");
    QTest::newRow("http, 407 without credentials")
        << QString() << QString() << QByteArray("http_proxy") << QByteArray()
        << QByteArray("user:pw") << 0 << 407
        << QByteArray("POST http://updates.test:%1/cgi-bin/orvexa/cgi HTTP/1.1");
#ifdef TARVEL_TEST_HTTPS
    QTest::newRow("https, CONNECT tunnel")
        << "updates" << QString() << QByteArray("https_proxy") << QByteArray() << QByteArray() << 0
        << 0 << QByteArray("CONNECT updates.test:%1 HTTP/1.1");
    QTest::newRow("https, tunnel with proxy authentication")
        << "updates" << QString() << QByteArray("HTTPS_PROXY") << QByteArray("user:pw")
        << QByteArray("user:pw") << 0 << 0 << QByteArray("CONNECT updates.test:%1 HTTP/1.1");
    QTest::newRow("https, 407 for wrong credentials")
        << "updates" << QString() << QByteArray("https_proxy") << QByteArray("user:wrong")
        << QByteArray("user:pw") << 0 << 407 << QByteArray("CONNECT updates.test:%1 HTTP/1.1");
    QTest::newRow("https, CONNECT answered 500")
        << "updates" << QString() << QByteArray("https_proxy") << QByteArray() << QByteArray()
        << 500 << 500 << QByteArray("CONNECT updates.test:%1 HTTP/1.1");
    QTest::newRow("https, certificate not for the endpoint's host")
        << "proxyhost" << QString() << QByteArray("https_proxy") << QByteArray() << QByteArray()
        << 0 << int(SOAP_SSL_ERROR) << QByteArray("CONNECT updates.test:%1 HTTP/1.1");
    // The scheme in any case is https: a tunnel, and the certificate must
    // name the endpoint's host.
    QTest::newRow("HTTPS, CONNECT tunnel")
        << "updates"
        << "HTTPS" << QByteArray("https_proxy") << QByteArray("user:pw") << QByteArray("user:pw")
        << 0 << 0 << QByteArray("CONNECT updates.test:%1 HTTP/1.1");
    QTest::newRow("Https, certificate not for the endpoint's host")
        << "proxyhost"
        << "Https" << QByteArray("https_proxy") << QByteArray() << QByteArray() << 0
        << int(SOAP_SSL_ERROR) << QByteArray("CONNECT updates.test:%1 HTTP/1.1");
#endif
}

void TestUpdateServiceProxy::throughProxy()
{
    QFETCH(QString, certificate);
    QFETCH(QString, scheme);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, proxyUser);
    QFETCH(QByteArray, proxyRequires);
    QFETCH(int, connectStatus);
    QFETCH(int, result);
    QFETCH(QByteArray, proxyRequestLine);

    const bool reachesServer = result == 0 || result == int(SOAP_SSL_ERROR);
    const QList<ScriptedHttpServer::Reply> script =
        reachesServer ? ScriptedHttpServer::replies({soapOk(minimalInfoResponse())})
                      : QList<ScriptedHttpServer::Reply>();
    ScriptedHttpServer server(script,
                              certificate.isEmpty()
                                  ? ScriptedHttpServer::Tls{}
                                  : ScriptedHttpServer::Tls{certificates.certificate(certificate),
                                                            certificates.key(certificate)});
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    ForwardProxy proxy({{QStringLiteral("updates.test")}, proxyRequires, connectStatus});
    QVERIFY2(proxy.isListening(), qPrintable(proxy.errorString()));

    const QByteArray userinfo = proxyUser.isEmpty() ? QByteArray() : proxyUser + "@";
    qputenv(variable.constData(),
            "http://" + userinfo + "127.0.0.1:" + QByteArray::number(proxy.port()));
    // Neither the server's nor the proxy's address is excluded.
    qputenv("no_proxy", "localhost,other.test");

    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    QString endpoint = server.endpoint(QStringLiteral("updates.test"));
    if (!scheme.isEmpty())
        endpoint.replace(0, endpoint.indexOf(QLatin1Char(':')), scheme);
    setServiceEndpoint(client, endpoint.toUtf8());
    // Credentials for the service itself (this program sends none, but the
    // runtime would put them on the CONNECT request in clear text).
    client.userid = "service-user";
    client.passwd = "service-password";
    _xUpdateServiceNS2__UpdateInfoResponse response;
    QCOMPARE(
        client.GetUpdateInfo(soap_new__xUpdateServiceNS2__UpdateInfoRequest(&client), response),
        result);
    QVERIFY2(server.waitForFinished(), qPrintable(server.errorString()));

    const QList<QByteArray> heads = proxy.requestHeads();
    QCOMPARE(heads.size(), 1);
    const QByteArray head = heads.first();
    QVERIFY2(
        head.startsWith(proxyRequestLine.replace("%1", QByteArray::number(server.port())) + "\r\n"),
        head.constData());
    const QByteArray proxyAuthorization =
        "\r\nProxy-Authorization: Basic " +
        proxyUser.replace("%20", " ").replace("%3A", ":").toBase64() + "\r\n";
    QCOMPARE(head.contains(proxyAuthorization), !proxyUser.isEmpty());
    const bool tunnel = !certificate.isEmpty();
    // The service's credentials never go to the proxy of a tunnel.
    if (tunnel)
        QVERIFY2(!head.contains("\r\nAuthorization:"), head.constData());

    const QList<QByteArray> requests = server.requests();
    QCOMPARE(requests.size(), reachesServer ? 1 : 0);
    if (result == 0) {
        const QByteArray request = requests.first();
        QVERIFY2(request.startsWith("POST /cgi-bin/orvexa/cgi HTTP/1.1\r\nHost: updates.test:" +
                                    QByteArray::number(server.port()) + "\r\n"),
                 request.constData());
        // The proxy's credentials stay with the proxy.
        QVERIFY2(!request.contains("Proxy-Authorization"), request.constData());
        QVERIFY(response.UpdateInfoResponseBODY);
    } else if (reachesServer) {
        // The certificate was refused before anything was sent.
        QVERIFY(requests.first().isEmpty());
    }
}

void TestUpdateServiceProxy::refusedBeforeConnecting_data()
{
    QTest::addColumn<QString>("endpoint");       // %1: the listener's port
    QTest::addColumn<QByteArray>("environment"); // NAME=VALUE or empty; %1 as above
    QTest::addColumn<QString>("faultString");
    QTest::addColumn<QString>("faultDetail");

    const QString http = QStringLiteral("http://127.0.0.1:%1/cgi-bin/orvexa/cgi");
    QTest::newRow("socks5 proxy") << http << QByteArray("http_proxy=socks5://127.0.0.1:%1")
                                  << "the proxy cannot be used"
                                  << "http_proxy";
    QTest::newRow("https proxy, through all_proxy")
        << http << QByteArray("all_proxy=https://user:pw@127.0.0.1:%1")
        << "the proxy cannot be used"
        << "all_proxy";
    const QString notHttp =
        QStringLiteral("only http:// and https:// URLs with a host can be used");
    QTest::newRow("ftp endpoint") << "ftp://127.0.0.1:%1/cgi-bin/orvexa/cgi" << QByteArray()
                                  << "unsupported endpoint" << notHttp;
    QTest::newRow("endpoint without a scheme")
        << "127.0.0.1:%1/cgi-bin/orvexa/cgi" << QByteArray() << "unsupported endpoint" << notHttp;
    QTest::newRow("https endpoint without a host")
        << "https://:%1/cgi-bin/orvexa/cgi" << QByteArray() << "unsupported endpoint" << notHttp;
    QTest::newRow("https without its slashes") << "https:127.0.0.1:%1/cgi-bin/orvexa/cgi"
                                               << QByteArray() << "unsupported endpoint" << notHttp;
}

void TestUpdateServiceProxy::refusedBeforeConnecting()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, environment);
    QFETCH(QString, faultString);
    QFETCH(QString, faultDetail);
    quint16 port = 0;
    const int listener = LoopbackSocket::listen(port);
    QVERIFY(listener >= 0);
    if (!environment.isEmpty()) {
        const int equals = environment.indexOf('=');
        qputenv(environment.left(equals).constData(),
                environment.mid(equals + 1).replace("%1", QByteArray::number(port)));
    }
    UpdateServiceProxy client;
    QCOMPARE(configureUpdateService(client), 0);
    setServiceEndpoint(client, endpoint.arg(port).toUtf8());
    _xUpdateServiceNS2__UpdateInfoResponse response;
    const int result =
        client.GetUpdateInfo(soap_new__xUpdateServiceNS2__UpdateInfoRequest(&client), response);
    // Nothing connected, neither to the endpoint nor to the proxy.
    const bool connected = LoopbackSocket::waitFor(listener, POLLIN, 0);
    ::close(listener);
    QVERIFY(!connected);
    QCOMPARE(result, int(SOAP_TCP_ERROR));
    // Read after the call has returned, as the setup log reads it.
    QCOMPARE(QString::fromUtf8(*soap_faultstring(&client)), faultString);
    const char *detail = soap_fault_detail(&client);
    QVERIFY(detail);
    QCOMPARE(QString::fromUtf8(detail), faultDetail);
}

QTEST_GUILESS_MAIN(TestUpdateServiceProxy)
#include "tst_updateserviceproxy.moc"
