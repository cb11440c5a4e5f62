// File digest and size: RFC 1321's test suite, the block boundary, and files
// that cannot be read.
#include "filedigest.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Each data row writes its content to a file in the shared temporary directory, then checks
// fileMd5 against a known hex digest and fileSize against the byte count. The directory is created
// once per test object, so files from earlier rows stay until the end.
class TestFileDigest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void rfc1321_data();
    void rfc1321();
    void blockBoundary_data();
    void blockBoundary();
    void unreadableNeverMatches();

private:
    QString write(const QString &name, const QByteArray &content);
    QTemporaryDir dir;
};

// Returns an empty path if the file cannot be opened or fewer bytes are written than given.
// Callers check for that before hashing, so a truncated file cannot fail a digest comparison for
// the wrong reason.
QString TestFileDigest::write(const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

void TestFileDigest::rfc1321_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("a") << QByteArray("a") << "0cc175b9c0f1b6a831c399e269772661";
    QTest::newRow("abc") << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("message digest")
        << QByteArray("message digest") << "f96b697d7cb7938d525a2f31aaf161d0";
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << "c3fcd3d76192e4007dfb496cca67e13b";
    QTest::newRow("alphanumeric")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        << "d174ab98d277d9f5a5611c2c9f419d9f";
    QTest::newRow("digits") << QByteArray("1234567890").repeated(8)
                            << "57edf4a22be3c955ac49da2e2107b67a";
}

void TestFileDigest::rfc1321()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, digest);
    // The data tag doubles as the file name, so each row hashes its own file.
    const QString path = write(QString::fromLatin1(QTest::currentDataTag()), content);
    QVERIFY(!path.isEmpty());
    QCOMPARE(fileMd5(path), digest);
    // The cast gives both sides one type, as QCOMPARE requires.
    QCOMPARE(fileSize(path), qint64(content.size()));
}

void TestFileDigest::blockBoundary_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("digest");
    // Content byte i is i % 251, so every block differs from the next.
    QTest::newRow("one block") << 16384 << "e7b11e9c017496ec667c7bf8909d0e2d";
    QTest::newRow("one block and a byte") << 16385 << "d94c23717801d8e74aa41e12176cc48f";
}

void TestFileDigest::blockBoundary()
{
    QFETCH(int, size);
    QFETCH(QString, digest);
    // Uninitialized skips zero-filling because the loop writes every byte. Byte 251 wraps to 0,
    // and the extra byte at index 16384 is 16384 % 251 = 69.
    QByteArray content(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        content[i] = char(i % 251);
    const QString path = write(QStringLiteral("block%1").arg(size), content);
    QVERIFY(!path.isEmpty());
    QCOMPARE(fileMd5(path), digest);
}

void TestFileDigest::unreadableNeverMatches()
{
    // Any output that cannot look like a real digest passes. The checks therefore hold whatever
    // error form fileMd5 uses for a missing file or a directory.
    static const QRegularExpression digestForm(QStringLiteral("^[0-9a-f]{32}$"));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    QVERIFY(!digestForm.match(fileMd5(missing)).hasMatch());
    QCOMPARE(fileSize(missing), qint64(0));
    QVERIFY(!digestForm.match(fileMd5(dir.path())).hasMatch());
}

QTEST_GUILESS_MAIN(TestFileDigest)
#include "tst_filedigest.moc"
