// The system-neutral reader of PE version resources, on images built here:
// well-formed ones, damaged ones (each must give a clear "no version", or a
// bounded answer, and never a crash or a hang), the choice among languages,
// and the lookup rules of version-resource paths.
#include "fileversioninfo.h"
#include "peimagebuilder.h"
#include "peresource.h"
#include "versionblock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <functional>

using namespace PeImageBuilder;
using Damage = std::function<void(Image &)>;
// Q_DECLARE_METATYPE lets the std::function type serve as a data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Damage)

namespace
{

// What the pre-flight checks see of a file: its file version and ProductName.
struct Answer {
    // Holds "none" when there is no fixed block, and "setup failed" when the image could not be
    // written.
    QString version;
    // Empty when the string is not found.
    QString productName;
};

QString versionText(const FixedFileInfo *fixed)
{
    if (!fixed)
        return QStringLiteral("none");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(fixed->dwFileVersionMS >> 16)
        .arg(fixed->dwFileVersionMS & 0xffff)
        .arg(fixed->dwFileVersionLS >> 16)
        .arg(fixed->dwFileVersionLS & 0xffff);
}

} // namespace

class TestPeResource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedImages_data();
    void damagedImages();
    void languageChoice_data();
    void languageChoice();
    void queryPaths_data();
    void queryPaths();
    void surrogatePairs();
    void readsOnlyWhatIsNeeded();

private:
    // Writes the bytes to a new file and reads it back through FileVersionInfo, the reader's
    // path-based entry point.
    Answer answerFor(const QByteArray &bytes);

    QTemporaryDir dir;
    // Incremented before each write, so the files are image1.exe, image2.exe and so on, and no row
    // reuses a file.
    int fileCount = 0;
};

void TestPeResource::initTestCase()
{
    QVERIFY(dir.isValid());
}

Answer TestPeResource::answerFor(const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("image%1.exe").arg(++fileCount));
    QFile file(path);
    // "setup failed" matches no expected version, so a failed write shows up as a mismatch rather
    // than as a "none" that passes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {QStringLiteral("setup failed"), {}};
    file.close();
    const FileVersionInfo info(path.toStdWString());
    return {versionText(info.fixedInfo()),
            QString::fromStdWString(info.stringValue(L"ProductName"))};
}

// Each row builds a fresh image and applies a Damage to its bytes; offsets come from the fields
// the builder recorded, so the rows follow the layout instead of fixed positions.
void TestPeResource::damagedImages_data()
{
    QTest::addColumn<bool>("pe32Plus");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("productName");

    const QString none = QStringLiteral("none");
    const QString good = QStringLiteral("2.1.0.17");
    const QString tarvel = QStringLiteral("Tarvel");
    // The offset function runs when the damage is applied, on the image actually built for that
    // row.
    auto truncateAt = [](std::function<int(const Image &)> where) {
        return Damage([where](Image &i) { i.bytes.truncate(where(i)); });
    };
    auto set32 = [](std::function<int(const Image &)> where, std::uint32_t value) {
        return Damage([where, value](Image &i) { put32(i.bytes, where(i), value); });
    };
    auto set16 = [](std::function<int(const Image &)> where, std::uint32_t value) {
        return Damage([where, value](Image &i) { put16(i.bytes, where(i), value); });
    };
    // Offsets inside the version resource: root block, then StringFileInfo at
    // 92 (6 + 32 bytes of key, padded, + 52 of fixed block), its child at 92 +
    // 36 (key "StringFileInfo" takes 30 bytes) and ProductName at 128 + 24.
    auto version = [](int offset) {
        // Offsets are relative to the first version data, so version(0) is the root block's length
        // and version(2) its value length.
        return [offset](const Image &i) { return i.versionData[0] + offset; };
    };
    const int stringFileInfo = 92;
    const int stringTable = stringFileInfo + 36;
    // 128 + 24 gives 152, the same ProductName offset the "string without its zero" row uses
    // directly.
    const int productName = stringTable + 24;

    QTest::newRow("well-formed PE32") << false << Damage([](Image &) {}) << good << tarvel;
    QTest::newRow("well-formed PE32+") << true << Damage([](Image &) {}) << good << tarvel;
    QTest::newRow("empty file") << false << truncateAt([](const Image &) { return 0; }) << none
                                << "";
    // 63 bytes is one short of the 64-byte DOS header, so the PE offset field at 0x3c is
    // incomplete.
    QTest::newRow("cut in the DOS header")
        << false << truncateAt([](const Image &) { return 63; }) << none << "";
    QTest::newRow("cut in the PE header")
        << false << truncateAt([](const Image &i) { return i.ntHeaders + 10; }) << none << "";
    QTest::newRow("cut in the section table")
        << false << truncateAt([](const Image &i) { return i.sectionTable + 20; }) << none << "";
    QTest::newRow("cut in the resource directory")
        << false << truncateAt([](const Image &i) { return i.typeDirectory + 4; }) << none << "";
    QTest::newRow("cut in the version data")
        << true << truncateAt([](const Image &i) { return i.versionData[0] + 100; }) << none << "";
    QTest::newRow("last byte missing")
        << false << truncateAt([](const Image &i) { return i.bytes.size() - 1; }) << none << "";
    QTest::newRow("no MZ") << false << Damage([](Image &i) { i.bytes[0] = 'Z'; }) << none << "";
    QTest::newRow("PE header offset huge")
        << false << set32([](const Image &) { return 0x3c; }, 0xfffffff0u) << none << "";
    // The PE offset points 2 bytes before the end, leaving no room for the 4-byte signature.
    QTest::newRow("PE header offset at the end") << false << Damage([](Image &i) {
        put32(i.bytes, 0x3c, std::uint32_t(i.bytes.size() - 2));
    }) << none << "";
    QTest::newRow("no PE signature")
        << false << Damage([](Image &i) { i.bytes[i.ntHeaders + 2] = 'X'; }) << none << "";
    // 0x107 is neither the PE32 nor the PE32+ optional-header magic.
    QTest::newRow("unknown optional header")
        << false << set16([](const Image &i) { return i.optionalHeader; }, 0x107) << none << "";
    // Offset 20 from the signature is SizeOfOptionalHeader, here set below what the header needs.
    QTest::newRow("optional header too short")
        << false << set16([](const Image &i) { return i.ntHeaders + 20; }, 100) << none << "";
    // Offset 92 of a PE32 optional header is the data-directory count; with 2, the resource
    // directory (index 2) is not listed.
    QTest::newRow("two data directories")
        << false << set32([](const Image &i) { return i.optionalHeader + 92; }, 2) << none << "";
    QTest::newRow("65535 sections")
        << false << set16([](const Image &i) { return i.ntHeaders + 6; }, 0xffff) << none << "";
    QTest::newRow("no resource directory")
        << false << set32([](const Image &i) { return i.resourceDirectoryEntry; }, 0) << none << "";
    QTest::newRow("resource directory outside every section")
        << true << set32([](const Image &i) { return i.resourceDirectoryEntry; }, 0x7ffffff0u)
        << none << "";
    // Offset 20 of the section header is the raw-data pointer, moved past any real file size.
    QTest::newRow("section data past the end of the file")
        << false << set32([](const Image &i) { return i.sectionTable + 20; }, 0xfffffe00u) << none
        << "";
    // Offsets 8 and 16 are the virtual and raw sizes; the expected full answer shows reads are
    // bounded by the file, not by these sizes.
    QTest::newRow("section size huge") << false << Damage([](Image &i) {
        put32(i.bytes, i.sectionTable + 8, 0xffffffffu);
        put32(i.bytes, i.sectionTable + 16, 0xffffffffu);
    }) << good << tarvel;
    // Offset 14 of a resource directory is its ID entry count and offset 12 its named count;
    // entries start at 16, each an ID followed by an offset.
    QTest::newRow("65535 entries at the root")
        << false << set16([](const Image &i) { return i.rootDirectory + 14; }, 0xffff) << none
        << "";
    QTest::newRow("65535 named entries at the root")
        << false << set16([](const Image &i) { return i.rootDirectory + 12; }, 0xffff) << none
        << "";
    // An offset without the high bit names a data entry, where a subdirectory is expected.
    QTest::newRow("type entry names data")
        << false << set32([](const Image &i) { return i.rootDirectory + 20; }, 16) << none << "";
    // Changing the root entry's ID means the version type is no longer found.
    QTest::newRow("no RT_VERSION")
        << false << set32([](const Image &i) { return i.rootDirectory + 16; }, 3) << none << "";
    QTest::newRow("version resource with ID 2")
        << false << set32([](const Image &i) { return i.typeDirectory + 16; }, 2) << none << "";
    // The high bit marks a subdirectory; pointing the entry back at its own directory makes a
    // cycle, and the reader must end with "none".
    QTest::newRow("type directory points at itself") << false << Damage([](Image &i) {
        put32(i.bytes, i.typeDirectory + 20,
              0x80000000u | std::uint32_t(i.typeDirectory - i.resources));
    }) << none << "";
    // 0x80000000 names a subdirectory at offset 0, which is the root, so the walk would loop.
    QTest::newRow("language directory points at the root")
        << false << set32([](const Image &i) { return i.nameDirectory + 20; }, 0x80000000u) << none
        << "";
    // Offset 14 of the name directory set to 0 leaves no language entry.
    QTest::newRow("no languages") << false
                                  << set16([](const Image &i) { return i.nameDirectory + 14; }, 0)
                                  << none << "";
    QTest::newRow("data entry past the section")
        << false << set32([](const Image &i) { return i.nameDirectory + 20; }, 0x7ffffff0u) << none
        << "";
    // The data entry starts with the data's RVA and has its size 4 bytes in.
    QTest::newRow("data outside every section")
        << false << set32([](const Image &i) { return i.dataEntries[0]; }, 0x90000000u) << none
        << "";
    QTest::newRow("data size huge")
        << false << set32([](const Image &i) { return i.dataEntries[0] + 4; }, 0xffffffffu) << none
        << "";
    QTest::newRow("data size zero")
        << false << set32([](const Image &i) { return i.dataEntries[0] + 4; }, 0) << none << "";
    // A root length beyond the data still gives the full answer, so lengths are clamped to the
    // data actually present.
    QTest::newRow("root block length past the data")
        << false << set16(version(0), 0xffff) << good << tarvel;
    // 4 is below the 6-byte block header of length, value length and type.
    QTest::newRow("root block length below its header")
        << false << set16(version(0), 4) << none << "";
    // A root length of 20 leaves 14 bytes, 7 characters, after the header, too few for the key and
    // its terminating zero.
    QTest::newRow("root key without its zero")
        << false << Damage([](Image &i) { put16(i.bytes, i.versionData[0], 20); }) << none << "";
    // Value length 40 is shorter than the 52-byte fixed block.
    QTest::newRow("fixed block too short") << false << set16(version(2), 40) << none << "";
    // The version is still read, but the children then fall outside the block, so ProductName is
    // lost.
    QTest::newRow("fixed block length huge") << false << set16(version(2), 0xffff) << good << "";
    // A zero-length child must end the walk rather than repeat forever; the fixed block still
    // answers.
    QTest::newRow("child block of length 0")
        << false << set16(version(stringFileInfo), 0) << good << "";
    // 0xfff0 is more than the parent holds; the child is clamped and the string still found.
    QTest::newRow("child block longer than its parent")
        << false << set16(version(stringTable), 0xfff0) << good << tarvel;
    // productName + 2 is the value length, measured in characters for strings.
    QTest::newRow("string length huge")
        << false << set16(version(productName + 2), 0xffff) << good << tarvel;
    // The value length becomes 6 characters and the zero after them, 12 bytes into the value,
    // becomes 'X'; the expected six-character name shows the reader stops at the declared length.
    QTest::newRow("string without its zero") << false << Damage([](Image &i) {
        // "Tarvel" is the last value: its zero and everything after it go.
        const int block = i.versionData[0] + 152; // ProductName; its value starts 32 bytes in
        put16(i.bytes, block + 2, 6);
        put16(i.bytes, block + 32 + 12, 'X');
    }) << good << "Tarvel";
    QTest::newRow("translation table too short") << false << Damage([](Image &i) {
        // The search starts at the version data so that only the Var block's key is found; 4 bytes
        // before the key is that block's value length.
        const int at = i.bytes.indexOf(QByteArray("T\0r\0a\0n\0s", 9), i.versionData[0]);
        // 2 bytes cannot hold one 4-byte language and code-page pair, and the expected empty
        // ProductName shows the string lookup goes through that table.
        put16(i.bytes, at - 4, 2);
    }) << good << "";
}

void TestPeResource::damagedImages()
{
    QFETCH(bool, pe32Plus);
    QFETCH(Damage, damage);
    QFETCH(QString, version);
    QFETCH(QString, productName);
    // 0x0409 is US English; pe32Plus picks the optional-header format for the row.
    Image img = image({{0x0409, versionResource()}}, pe32Plus);
    damage(img);
    const Answer answer = answerFor(img.bytes);
    QCOMPARE(answer.version, version);
    QCOMPARE(answer.productName, productName);
}

void TestPeResource::languageChoice_data()
{
    // Windows takes the neutral language first, then US English, then the
    // first one listed (on an English system).
    QTest::addColumn<QVector<std::uint16_t>>("languages");
    QTest::addColumn<QString>("version");
    QTest::newRow("only one") << QVector<std::uint16_t>{0x0419} << "1.0.0.0";
    QTest::newRow("English after Russian") << QVector<std::uint16_t>{0x0419, 0x0409} << "2.0.0.0";
    QTest::newRow("neutral among others")
        << QVector<std::uint16_t>{0x0419, 0x0409, 0x0000} << "3.0.0.0";
    QTest::newRow("neither: the first") << QVector<std::uint16_t>{0x0407, 0x0419} << "1.0.0.0";
}

void TestPeResource::languageChoice()
{
    QFETCH(QVector<std::uint16_t>, languages);
    QFETCH(QString, version);
    QVector<Language> list;
    for (int i = 0; i < languages.size(); ++i)
        list.append({languages[i], versionResource(std::uint32_t(i + 1) << 16, 0)});
    QCOMPARE(answerFor(image(list).bytes).version, version);
}

void TestPeResource::queryPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("length");
    // Lengths are the value length: 52 bytes of fixed block, 7 characters of ProductName including
    // its zero, and 4 bytes of translation.
    QTest::newRow("root") << "\\" << true << 52;
    QTest::newRow("empty path is the root") << "" << true << 52;
    QTest::newRow("string") << "\\StringFileInfo\\040904B0\\ProductName" << true << 7;
    QTest::newRow("any ASCII case") << "\\stringfileinfo\\040904b0\\PRODUCTNAME" << true << 7;
    QTest::newRow("doubled and trailing separators")
        << "\\\\StringFileInfo\\\\040904B0\\ProductName\\" << true << 7;
    QTest::newRow("no leading separator") << "VarFileInfo\\Translation" << true << 4;
    QTest::newRow("key cut short") << "\\StringFileInfo\\040904B0\\Product" << false << 0;
    QTest::newRow("key too long") << "\\StringFileInfo\\040904B0\\ProductNames" << false << 0;
    QTest::newRow("other table") << "\\StringFileInfo\\041904B0\\ProductName" << false << 0;
    QTest::newRow("below a leaf") << "\\VarFileInfo\\Translation\\x" << false << 0;
}

void TestPeResource::queryPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    QFETCH(int, length);
    const QByteArray resource = versionResource();
    VersionBlock::Value value;
    const auto *data = reinterpret_cast<const unsigned char *>(resource.constData());
    QCOMPARE(VersionBlock::query(data, std::size_t(resource.size()), path.toStdWString(), value),
             found);
    // This is compared even when the lookup fails, so a failed query must leave the length at 0.
    QCOMPARE(int(value.length), length);
    if (found) {
        QVERIFY(value.data >= data);
        // A found value must lie wholly inside the buffer that was passed in.
        QVERIFY(value.data + value.bytesAvailable <= data + resource.size());
    }
}

void TestPeResource::surrogatePairs()
{
    // U+1D517 is stored as a surrogate pair whose high half is 0xD835, the little-endian bytes
    // searched for below.
    const QString name = QStringLiteral("T\u00e4rvel ") + QString::fromUcs4(U"\U0001D517");
    Image img = image({{0x0409, versionResource(0x00010000, 0, name)}});
    QCOMPARE(answerFor(img.bytes).productName, name);
    // A lone high half is replaced, not passed on.
    const int at = img.bytes.indexOf(QByteArray("\x35\xd8", 2));
    QVERIFY(at > 0);
    // Overwriting the low half that follows with 'x' leaves a lone high half, which must become
    // U+FFFD.
    put16(img.bytes, at + 2, 'x');
    QCOMPARE(answerFor(img.bytes).productName, QStringLiteral("T\u00e4rvel \ufffdx"));
}

void TestPeResource::readsOnlyWhatIsNeeded()
{
    // An installed executable may be large: the reader asks for headers and
    // the resource only, never for the whole file.
    Image img = image();
    // 8 MiB of filler makes the file far larger than the 4096-byte limit checked below.
    const QByteArray tail(8 << 20, '\xcc');
    img.bytes.append(tail);
    std::size_t requested = 0;
    const PeResource::ReadAt read = [&](std::uint64_t offset, void *buffer, std::size_t size) {
        // Every request is counted, including ones that fail the bounds check.
        requested += size;
        // The check is written as size against bytes left so that offset plus size cannot
        // overflow.
        if (offset > std::uint64_t(img.bytes.size()) || size > img.bytes.size() - offset)
            return false;
        std::memcpy(buffer, img.bytes.constData() + offset, size);
        return true;
    };
    std::vector<unsigned char> resource;
    QVERIFY(PeResource::readVersionResource(read, std::uint64_t(img.bytes.size()), resource));
    // The resource returned must be exactly the one the builder wrote, no more and no less.
    QCOMPARE(int(resource.size()), versionResource().size());
    QVERIFY2(requested < 4096, QByteArray::number(qulonglong(requested)));
}

QTEST_GUILESS_MAIN(TestPeResource)
#include "tst_peresource.moc"
