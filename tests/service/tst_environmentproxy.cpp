// The proxy that each environment gives an endpoint, by curl's rules: which
// variable counts for which scheme, lower case before upper case, empty as
// unset, no_proxy's names, suffixes and address ranges (never looked up), and
// the proxy URL's forms.
#include "environmentproxy.h"

#include <QMap>
#include <QTest>

namespace
{
const char http[] = "http://updates.example.com/cgi-bin/orvexa/cgi";
const char https[] = "https://updates.example.com/cgi-bin/orvexa/cgi";
} // namespace

class TestEnvironmentProxy : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
};

void TestEnvironmentProxy::choice_data()
{
    QTest::addColumn<QString>("endpoint");
    // NAME=VALUE entries separated by '|'; a value may be empty.
    QTest::addColumn<QString>("environment");
    // "direct", "unusable", or "HOST PORT" with " USER PASSWORD" for credentials.
    QTest::addColumn<QString>("expected");

    // Which variable counts.
    QTest::newRow("nothing set") << http << ""
                                 << "direct";
    QTest::newRow("http: http_proxy") << http << "http_proxy=http://proxy:3128"
                                      << "proxy 3128";
    QTest::newRow("http: HTTP_PROXY is never read") << http << "HTTP_PROXY=http://proxy:3128"
                                                    << "direct";
    QTest::newRow("http: all_proxy instead of HTTP_PROXY")
        << http << "HTTP_PROXY=http://upper:1|all_proxy=http://all:2"
        << "all 2";
    QTest::newRow("http: https_proxy does not count") << http << "https_proxy=http://proxy:3128"
                                                      << "direct";
    QTest::newRow("https: https_proxy before HTTPS_PROXY")
        << https << "HTTPS_PROXY=http://upper:1|https_proxy=http://lower:2"
        << "lower 2";
    QTest::newRow("https: HTTPS_PROXY") << https << "HTTPS_PROXY=http://upper:1"
                                        << "upper 1";
    QTest::newRow("https: empty https_proxy is unset")
        << https << "https_proxy=|HTTPS_PROXY=http://upper:1"
        << "upper 1";
    QTest::newRow("https: http_proxy does not count") << https << "http_proxy=http://proxy:3128"
                                                      << "direct";
    QTest::newRow("https: scheme-specific before all_proxy")
        << https << "all_proxy=http://all:2|HTTPS_PROXY=http://upper:1"
        << "upper 1";
    QTest::newRow("all_proxy before ALL_PROXY")
        << https << "ALL_PROXY=http://upper:1|all_proxy=http://lower:2"
        << "lower 2";
    QTest::newRow("ALL_PROXY") << http << "ALL_PROXY=http://upper:1"
                               << "upper 1";
    QTest::newRow("every variable empty")
        << https << "https_proxy=|HTTPS_PROXY=|all_proxy=|ALL_PROXY="
        << "direct";

    // The proxy URL.
    QTest::newRow("no port: 1080") << http << "http_proxy=http://proxy"
                                   << "proxy 1080";
    QTest::newRow("no scheme") << http << "http_proxy=proxy:8080"
                               << "proxy 8080";
    QTest::newRow("upper-case scheme, trailing path") << http << "http_proxy=HTTP://proxy:8080/"
                                                      << "proxy 8080";
    QTest::newRow("credentials, %-decoded") << http << "http_proxy=http://us%40er:p%3Ass@proxy:8080"
                                            << "proxy 8080 us@er p:ss";
    QTest::newRow("user without password") << https << "https_proxy=http://user@proxy:8080"
                                           << "proxy 8080 user ";
    QTest::newRow("IPv6 proxy") << http << "http_proxy=http://[fd00::5]:3128"
                                << "fd00::5 3128";
    QTest::newRow("socks proxy cannot be used") << http << "http_proxy=socks5://proxy:1080"
                                                << "unusable";
    QTest::newRow("https proxy cannot be used") << https << "https_proxy=https://proxy:443"
                                                << "unusable";
    QTest::newRow("port out of range") << http << "http_proxy=proxy:99999"
                                       << "unusable";
    QTest::newRow("port not a number") << http << "http_proxy=proxy:80a"
                                       << "unusable";

    // no_proxy.
    const QString proxy = QStringLiteral("http_proxy=http://proxy:3128|https_proxy=proxy:3128|");
    QTest::newRow("no_proxy *") << https << proxy + "no_proxy=*"
                                << "direct";
    QTest::newRow("no_proxy * in a list is no wildcard") << http << proxy + "no_proxy=a.test,*"
                                                         << "proxy 3128";
    QTest::newRow("no_proxy *.suffix is no wildcard") << http << proxy + "no_proxy=*.example.com"
                                                      << "proxy 3128";
    QTest::newRow("no_proxy: the host itself") << http << proxy + "no_proxy=updates.example.com"
                                               << "direct";
    QTest::newRow("no_proxy: a parent domain") << http << proxy + "no_proxy=example.com"
                                               << "direct";
    QTest::newRow("no_proxy: leading dot ignored") << https << proxy + "no_proxy=.example.com"
                                                   << "direct";
    QTest::newRow("no_proxy: leading dot still matches the domain itself")
        << "http://example.com/" << proxy + "no_proxy=.example.com"
        << "direct";
    QTest::newRow("no_proxy: no partial label")
        << "http://notexample.com/" << proxy + "no_proxy=example.com"
        << "proxy 3128";
    QTest::newRow("no_proxy: a subdomain does not cover its parent")
        << "http://example.com/" << proxy + "no_proxy=updates.example.com"
        << "proxy 3128";
    QTest::newRow("no_proxy: case and trailing dots")
        << "http://Updates.Example.com.:8080/x" << proxy + "no_proxy=EXAMPLE.COM."
        << "direct";
    QTest::newRow("no_proxy: list with blanks") << http << proxy + "no_proxy= a.test , ,example.com"
                                                << "direct";
    QTest::newRow("no_proxy: blanks alone separate entries")
        << "http://127.0.0.1/" << proxy + "no_proxy=localhost 127.0.0.1"
        << "direct";
    QTest::newRow("no_proxy: tabs and blanks between names")
        << http << proxy + "no_proxy=a.test\t \texample.com b.test"
        << "direct";
    QTest::newRow("no_proxy: no entry matches") << http << proxy + "no_proxy=a.test,b.test"
                                                << "proxy 3128";
    QTest::newRow("NO_PROXY when no_proxy is unset") << http << proxy + "NO_PROXY=example.com"
                                                     << "direct";
    QTest::newRow("NO_PROXY when no_proxy is empty")
        << http << proxy + "no_proxy=|NO_PROXY=example.com"
        << "direct";
    QTest::newRow("no_proxy before NO_PROXY")
        << http << proxy + "no_proxy=a.test|NO_PROXY=example.com"
        << "proxy 3128";
    QTest::newRow("no_proxy: an IPv4 range")
        << "http://10.1.2.3:8080/" << proxy + "no_proxy=10.0.0.0/8"
        << "direct";
    QTest::newRow("no_proxy: outside the IPv4 range")
        << "http://11.1.2.3/" << proxy + "no_proxy=10.0.0.0/8"
        << "proxy 3128";
    QTest::newRow("no_proxy: a /12 range")
        << "http://172.31.0.1/" << proxy + "no_proxy=172.16.0.0/12"
        << "direct";
    QTest::newRow("no_proxy: outside the /12 range")
        << "http://172.32.0.1/" << proxy + "no_proxy=172.16.0.0/12"
        << "proxy 3128";
    QTest::newRow("no_proxy: a single address")
        << "http://192.168.1.1/" << proxy + "no_proxy=192.168.1.1"
        << "direct";
    QTest::newRow("no_proxy: another address")
        << "http://192.168.1.2/" << proxy + "no_proxy=192.168.1.1"
        << "proxy 3128";
    QTest::newRow("no_proxy: IPv6 address") << "http://[::1]:8080/" << proxy + "no_proxy=::1"
                                            << "direct";
    QTest::newRow("no_proxy: IPv6 range") << "https://[fd12::1]/" << proxy + "no_proxy=fd00::/8"
                                          << "direct";
    QTest::newRow("no_proxy: names are not looked up (address host)")
        << "http://127.0.0.1/" << proxy + "no_proxy=localhost"
        << "proxy 3128";
    QTest::newRow("no_proxy: names are not looked up (name host)")
        << "http://localhost/" << proxy + "no_proxy=127.0.0.1"
        << "proxy 3128";
    QTest::newRow("no_proxy: an address is no name suffix")
        << "http://1.1.1.1/" << proxy + "no_proxy=1.1"
        << "proxy 3128";
}

void TestEnvironmentProxy::choice()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, environment);
    QFETCH(QString, expected);

    QMap<QByteArray, QByteArray> variables;
    for (const QString &entry : environment.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const int equals = entry.indexOf(QLatin1Char('='));
        QVERIFY(equals > 0);
        variables.insert(entry.left(equals).toUtf8(), entry.mid(equals + 1).toUtf8());
    }
    const auto lookup = [&variables](const char *name) -> const char * {
        const auto found = variables.constFind(name);
        return found == variables.constEnd() ? nullptr : found->constData();
    };
    const EnvironmentProxy proxy = EnvironmentProxy::forEndpoint(endpoint.toStdString(), lookup);

    QString actual;
    switch (proxy.kind) {
    case EnvironmentProxy::Kind::Direct:
        actual = QStringLiteral("direct");
        break;
    case EnvironmentProxy::Kind::Unusable:
        actual = QStringLiteral("unusable");
        break;
    case EnvironmentProxy::Kind::Http:
        actual =
            QString::fromStdString(proxy.host) + QLatin1Char(' ') + QString::number(proxy.port);
        if (proxy.hasCredentials)
            actual += QLatin1Char(' ') + QString::fromStdString(proxy.userid) + QLatin1Char(' ') +
                      QString::fromStdString(proxy.password);
        break;
    }
    QCOMPARE(actual, expected);
}

QTEST_GUILESS_MAIN(TestEnvironmentProxy)
#include "tst_environmentproxy.moc"
