// The POSIX stand-in of the installer's publisher check (osslsigncode) against
// the fixtures of make-signed-installers.sh, with their root as the only
// trust anchor: the installers, an expected publisher without organization,
// the package's other code (what is a PE image, and whether it passes), and
// that a held file is noticed when its path no longer names it unchanged.
#include "installertrust.h"
#include "signedinstallercases.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace
{
// Every fixture path is built under this directory, which comes from a compile-time macro;
// initTestCase stops the run early if its root.pem is absent.
const QString fixtures = QStringLiteral(TARVEL_SIGNED_INSTALLERS);

// Appends ".exe" and returns a wide string because verify takes a wchar_t path, e.g. "expected"
// becomes the fixture directory plus "/expected.exe".
std::wstring fixture(const char *name)
{
    return (fixtures + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".exe"))
        .toStdWString();
}

// The anchors path is narrow, unlike the names, and goes through QFile::encodeName so it matches
// the local 8-bit file-name encoding.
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
    void withoutOrganization_data();
    void withoutOrganization();
    void packageFiles_data();
    void packageFiles();
    void stillHeld_data();
    void stillHeld();
    void stopEndsTheCheck();
};

// Checking once here gives one clear message instead of every data row failing for the same
// missing directory.
void TestInstallerTrust::initTestCase()
{
    QVERIFY2(QFileInfo(fixtures + QStringLiteral("/root.pem")).isFile(),
             "the fixtures of make-signed-installers.sh are missing");
}

// The failure column is an int, so each row converts TrustFailure to int here and signedInstallers
// converts it back.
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
    // A missing fixture fails here rather than passing as an expected rejection.
    QVERIFY(QFileInfo::exists(QString::fromStdWString(file)));
    InstallerTrust trust;
    QCOMPARE(trust.verify(file.c_str(), expectedPublisher()), trusted);
    // Comparing the names rather than the raw values makes a mismatch print readable reasons.
    QCOMPARE(trustFailureName(trust.failure()), trustFailureName(TrustFailure(failure)));
    // The signer's subject, when the file names one, as the log shows it.
    if (name == QLatin1String("expected") || name == QLatin1String("expired"))
        QCOMPARE(QString::fromStdWString(trust.foundSubject()),
                 QStringLiteral("CN=Tarvel Test Publisher, O=Orvexa Test"));
    // An unsigned file has no signer, so no subject may be reported for it.
    if (name == QLatin1String("unsigned"))
        QVERIFY(trust.foundSubject().empty());
}

// Each row changes exactly one input of the trusted configuration (anchors, names or file), and
// every row must be rejected.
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
    // An empty QString gives an empty anchors path after encodeName.
    QTest::newRow("empty trust anchors") << cn << o << QString() << expected;
    // With the system bundle as the only anchors, and not the fixture root, the fixture installer
    // must be rejected.
    QTest::newRow("the system's roots only")
        << cn << o << QStringLiteral("/etc/ssl/certs/ca-certificates.crt") << expected;
    // A single trailing space is appended, so organizations are not trimmed before comparing.
    QTest::newRow("organization compared exactly")
        << cn << o + QStringLiteral(" ") << root << expected;
    // Only the case differs here, so the common-name comparison must be case-sensitive.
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
    // Only the verdict is checked here; which failure is reported may vary by row.
    QVERIFY(!trust.verify(file.toStdWString().c_str(), publisher));
}

void TestInstallerTrust::withoutOrganization_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("trusted");
    for (const auto &c : SignedInstallerCases::casesWithoutOrganization)
        QTest::newRow(c.name) << QString::fromLatin1(c.name) << c.trusted;
}

void TestInstallerTrust::withoutOrganization()
{
    QFETCH(QString, name);
    QFETCH(bool, trusted);
    // The organization is cleared from an otherwise expected publisher; casesWithoutOrganization
    // decides which fixtures still pass.
    InstallerPublisher publisher = expectedPublisher();
    publisher.organization.clear();
    InstallerTrust trust;
    QCOMPARE(trust.verify(fixture(name.toLatin1().constData()).c_str(), publisher), trusted);
}

void TestInstallerTrust::packageFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("peImage");
    QTest::addColumn<bool>("trusted");
    for (const auto &f : SignedInstallerCases::packageFiles)
        QTest::newRow(f.name) << QString::fromLatin1(f.name) << f.peImage << f.trusted;
}

void TestInstallerTrust::packageFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, peImage);
    QFETCH(bool, trusted);
    const std::wstring file = (fixtures + QLatin1Char('/') + name).toStdWString();
    InstallerTrust trust;
    // hold must succeed for every package file, PE image or not; holdsPeImage and verifyHeld then
    // work on the opened file rather than on the path.
    QVERIFY(trust.hold(file.c_str()));
    QCOMPARE(trust.holdsPeImage(), peImage);
    QCOMPARE(trust.verifyHeld(expectedPublisher()), trusted);
}

void TestInstallerTrust::stillHeld_data()
{
    QTest::addColumn<QString>("change"); // what happens to the path after the check
    QTest::addColumn<bool>("held");
    // An empty change string matches none of the branches in stillHeld, so the path is left alone.
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("another file renamed over it") << "replace" << false;
    QTest::newRow("written to") << "write" << false;
    QTest::newRow("removed") << "remove" << false;
}

// The check reads the file by its path; the start must find the same file.
void TestInstallerTrust::stillHeld()
{
    QFETCH(QString, change);
    QFETCH(bool, held);
    // Copies in a temporary directory can be renamed, appended to or removed without touching the
    // shared fixtures.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("setup.exe"));
    const QString other = dir.filePath(QStringLiteral("other.exe"));
    // The replacement copy is unsigned, so a rename over the path puts a different, untrusted file
    // under the same name.
    QVERIFY(QFile::copy(QString::fromStdWString(fixture("expected")), path));
    QVERIFY(QFile::copy(QString::fromStdWString(fixture("unsigned")), other));
    InstallerTrust trust;
    QVERIFY(trust.verify(path.toStdWString().c_str(), expectedPublisher()));
    // Before any change, the file that was checked must still count as held.
    QVERIFY(trust.isStillHeld(path.toStdWString().c_str()));
    if (change == QLatin1String("replace")) {
        // On POSIX, rename replaces the destination, so the path now names another file while the
        // checked one is gone.
        QVERIFY(std::rename(QFile::encodeName(other).constData(),
                            QFile::encodeName(path).constData()) == 0);
    } else if (change == QLatin1String("write")) {
        QFile file(path);
        // Appending one byte keeps the same file under the path, so a false result here means
        // isStillHeld also notices a content change.
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.write("x", 1) == 1);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    }
    QCOMPARE(trust.isStillHeld(path.toStdWString().c_str()), held);
}

void TestInstallerTrust::stopEndsTheCheck()
{
    // The trusted installer followed by a 1 GiB hole: osslsigncode reads and
    // hashes all of it, for seconds, unless it is ended.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("large.exe"));
    QVERIFY(QFile::copy(QString::fromStdWString(fixture("expected")), large));
    QFile file(large);
    // The size is read before the resize, so the new size is the old one plus 1073741824 bytes.
    QVERIFY(file.resize(file.size() + (qint64(1) << 30)));
    // The stop comes once the check has run for a moment.
    QElapsedTimer running;
    QElapsedTimer sinceStop;
    InstallerTrust trust;
    // The trust object polls this during the check; it returns false until 200 ms of running have
    // passed, then the first later poll starts sinceStop and every poll after that returns true.
    trust.watchStop([&] {
        if (!sinceStop.isValid() && running.hasExpired(200))
            sinceStop.start();
        return sinceStop.isValid();
    });
    // The 200 ms are counted from just before verify, so the stop falls inside the check.
    running.start();
    // Even though the content is the trusted installer, a stopped check must report untrusted.
    QVERIFY(!trust.verify(large.toStdWString().c_str(), expectedPublisher()));
    // This fails if verify returned before any poll came after 200 ms, so the stop is known to
    // have been asked for.
    QVERIFY(sinceStop.isValid());
    // A generous bound against waiting for osslsigncode to finish.
    QVERIFY2(sinceStop.elapsed() < 5000, qPrintable(QString::number(sinceStop.elapsed())));
    qInfo("ended %lld ms after the stop, %lld ms after the start", sinceStop.elapsed(),
          running.elapsed());
}

QTEST_GUILESS_MAIN(TestInstallerTrust)
#include "tst_installertrust.moc"
