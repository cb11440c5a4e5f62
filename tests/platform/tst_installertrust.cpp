// The POSIX stand-in of the installer's publisher check (osslsigncode) against
// the fixtures of make-signed-installers.sh, with their root as the only
// trust anchor.
#include "installertrust.h"
#include "signedinstallercases.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace
{
const QString fixtures = QStringLiteral(TARVEL_SIGNED_INSTALLERS);

std::wstring fixture(const char *name)
{
    return (fixtures + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".exe"))
        .toStdWString();
}

InstallerPublisher expectedPublisher()
{
    return {SignedInstallerCases::commonName, SignedInstallerCases::organization,
            QFile::encodeName(fixtures + QStringLiteral("/root.pem")).toStdString()};
}
} // namespace

class TestInstallerTrust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signedInstallers_data();
    void signedInstallers();
    void failsClosed_data();
    void failsClosed();
};

void TestInstallerTrust::initTestCase()
{
    QVERIFY2(QFileInfo(fixtures + QStringLiteral("/root.pem")).isFile(),
             "the fixtures of make-signed-installers.sh are missing");
}

void TestInstallerTrust::signedInstallers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("failure");
    for (const auto &c : SignedInstallerCases::cases)
        QTest::newRow(c.name) << QString::fromLatin1(c.name) << c.trusted << int(c.failure);
}

void TestInstallerTrust::signedInstallers()
{
    QFETCH(QString, name);
    QFETCH(bool, trusted);
    QFETCH(int, failure);
    const std::wstring file = fixture(name.toLatin1().constData());
    QVERIFY(QFileInfo::exists(QString::fromStdWString(file)));
    InstallerTrust trust;
    QCOMPARE(trust.verify(file.c_str(), expectedPublisher()), trusted);
    QCOMPARE(trustFailureName(trust.failure()), trustFailureName(TrustFailure(failure)));
    // The signer's subject, when the file names one, as the log shows it.
    if (name == QLatin1String("expected") || name == QLatin1String("expired"))
        QCOMPARE(QString::fromStdWString(trust.foundSubject()),
                 QStringLiteral("CN=Tarvel Test Publisher, O=Orvexa Test"));
    if (name == QLatin1String("unsigned"))
        QVERIFY(trust.foundSubject().empty());
}

void TestInstallerTrust::failsClosed_data()
{
    QTest::addColumn<QString>("commonName");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("anchors");
    QTest::addColumn<QString>("file");
    const QString root = fixtures + QStringLiteral("/root.pem");
    const QString expected = fixtures + QStringLiteral("/expected.exe");
    const QString cn = QString::fromWCharArray(SignedInstallerCases::commonName);
    const QString o = QString::fromWCharArray(SignedInstallerCases::organization);
    QTest::newRow("no trust anchors file")
        << cn << o << fixtures + QStringLiteral("/missing.pem") << expected;
    QTest::newRow("empty trust anchors") << cn << o << QString() << expected;
    QTest::newRow("the system's roots only")
        << cn << o << QStringLiteral("/etc/ssl/certs/ca-certificates.crt") << expected;
    QTest::newRow("organization compared exactly")
        << cn << o + QStringLiteral(" ") << root << expected;
    QTest::newRow("common name compared exactly") << cn.toLower() << o << root << expected;
    QTest::newRow("no common name expected") << QString() << o << root << expected;
    QTest::newRow("missing installer") << cn << o << root << fixtures + QStringLiteral("/none.exe");
}

void TestInstallerTrust::failsClosed()
{
    QFETCH(QString, commonName);
    QFETCH(QString, organization);
    QFETCH(QString, anchors);
    QFETCH(QString, file);
    const InstallerPublisher publisher{commonName.toStdWString(), organization.toStdWString(),
                                       QFile::encodeName(anchors).toStdString()};
    InstallerTrust trust;
    QVERIFY(!trust.verify(file.toStdWString().c_str(), publisher));
}

QTEST_GUILESS_MAIN(TestInstallerTrust)
#include "tst_installertrust.moc"
