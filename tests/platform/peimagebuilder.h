// Builds small PE images with a version resource in memory, with the offsets
// of every structure recorded, so that a test can damage one field at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

namespace PeImageBuilder
{

inline void put16(QByteArray &bytes, int at, std::uint32_t value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char((value >> 8) & 0xff);
}

inline void put32(QByteArray &bytes, int at, std::uint32_t value)
{
    put16(bytes, at, value & 0xffff);
    put16(bytes, at + 2, value >> 16);
}

inline void padTo4(QByteArray &bytes)
{
    while (bytes.size() % 4)
        bytes.append('\0');
}

// One block of a version resource: header, key, value, children; the length
// field covers everything up to the end of the last child.
inline QByteArray block(const QString &key, const QByteArray &value, bool isText,
                        const QVector<QByteArray> &children = {})
{
    QByteArray out(6, '\0');
    for (QChar c : key + QChar(0)) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    padTo4(out);
    out.append(value);
    for (const QByteArray &child : children) {
        padTo4(out);
        out.append(child);
    }
    put16(out, 0, std::uint32_t(out.size()));
    put16(out, 2, std::uint32_t(isText ? value.size() / 2 : value.size()));
    put16(out, 4, isText ? 1 : 0);
    return out;
}

inline QByteArray text(const QString &value)
{
    QByteArray out;
    for (QChar c : value + QChar(0)) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

inline QByteArray fixedBlock(std::uint32_t fileMS, std::uint32_t fileLS)
{
    QByteArray out(52, '\0');
    put32(out, 0, 0xfeef04bd);
    put32(out, 4, 0x00010000);
    put32(out, 8, fileMS);
    put32(out, 12, fileLS);
    put32(out, 16, 0x00090008); // product version 9.8.7.6
    put32(out, 20, 0x00070006);
    return out;
}

// A complete version resource: the fixed block, one string table for the
// language and code page 040904B0 with ProductName, and the translation table.
inline QByteArray versionResource(std::uint32_t fileMS = 0x00020001,
                                  std::uint32_t fileLS = 0x00000011,
                                  const QString &productName = QStringLiteral("Tarvel"))
{
    QByteArray translation(4, '\0');
    put16(translation, 0, 0x0409);
    put16(translation, 2, 0x04b0);
    const QByteArray strings =
        block(QStringLiteral("StringFileInfo"), {}, true,
              {block(QStringLiteral("040904B0"), {}, true,
                     {block(QStringLiteral("ProductName"), text(productName), true)})});
    const QByteArray vars = block(QStringLiteral("VarFileInfo"), {}, true,
                                  {block(QStringLiteral("Translation"), translation, false)});
    return block(QStringLiteral("VS_VERSION_INFO"), fixedBlock(fileMS, fileLS), false,
                 {strings, vars});
}

struct Image {
    QByteArray bytes;
    int ntHeaders = 0; // "PE\0\0"
    int optionalHeader = 0;
    int resourceDirectoryEntry = 0; // RVA and size of the resource directory
    int sectionTable = 0;
    int resources = 0; // file offset of the .rsrc section (RVA 0x1000)
    int rootDirectory = 0, typeDirectory = 0, nameDirectory = 0; // file offsets
    QVector<int> dataEntries;                                    // one per language
    QVector<int> versionData;                                    // one per language
};

struct Language {
    std::uint16_t id;
    QByteArray resource;
};

// A PE32 (or PE32+) image whose only resource is RT_VERSION, ID 1, in the
// given languages, in this order.
inline Image image(const QVector<Language> &languages = {{0x0409, versionResource()}},
                   bool pe32Plus = false)
{
    const std::uint32_t sectionRva = 0x1000;
    Image img;
    QByteArray &b = img.bytes;
    b = QByteArray(64, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    img.ntHeaders = 64;
    put32(b, 0x3c, std::uint32_t(img.ntHeaders));

    const int optionalSize = pe32Plus ? 240 : 224;
    b.append(QByteArray(24 + optionalSize + 40, '\0'));
    b[img.ntHeaders] = 'P';
    b[img.ntHeaders + 1] = 'E';
    put16(b, img.ntHeaders + 4, pe32Plus ? 0x8664 : 0x014c);
    put16(b, img.ntHeaders + 6, 1);
    put16(b, img.ntHeaders + 20, std::uint32_t(optionalSize));
    img.optionalHeader = img.ntHeaders + 24;
    put16(b, img.optionalHeader, pe32Plus ? 0x20b : 0x10b);
    const int countAt = img.optionalHeader + (pe32Plus ? 108 : 92);
    put32(b, countAt, 16);
    img.resourceDirectoryEntry = countAt + 4 + 2 * 8;
    img.sectionTable = img.optionalHeader + optionalSize;
    while (b.size() % 0x200)
        b.append('\0');
    img.resources = b.size();

    // .rsrc: three directory levels, then data entries, then the data.
    QByteArray r;
    auto directory = [&r](int idCount) {
        const int at = r.size();
        r.append(QByteArray(16 + 8 * idCount, '\0'));
        put16(r, at + 14, std::uint32_t(idCount));
        return at;
    };
    const int root = directory(1);
    const int types = directory(1);
    const int names = directory(languages.size());
    put32(r, root + 16, 16); // RT_VERSION
    put32(r, root + 20, 0x80000000u | std::uint32_t(types));
    put32(r, types + 16, 1); // VS_VERSION_INFO
    put32(r, types + 20, 0x80000000u | std::uint32_t(names));
    QVector<int> entries;
    for (int i = 0; i < languages.size(); ++i) {
        entries.append(r.size());
        r.append(QByteArray(16, '\0'));
        put32(r, names + 16 + 8 * i, languages[i].id);
        put32(r, names + 20 + 8 * i, std::uint32_t(entries.last()));
    }
    for (int i = 0; i < languages.size(); ++i) {
        padTo4(r);
        put32(r, entries[i], sectionRva + std::uint32_t(r.size()));
        put32(r, entries[i] + 4, std::uint32_t(languages[i].resource.size()));
        img.versionData.append(img.resources + r.size());
        img.dataEntries.append(img.resources + entries[i]);
        r.append(languages[i].resource);
    }
    img.rootDirectory = img.resources + root;
    img.typeDirectory = img.resources + types;
    img.nameDirectory = img.resources + names;

    put32(b, img.resourceDirectoryEntry, sectionRva);
    put32(b, img.resourceDirectoryEntry + 4, std::uint32_t(r.size()));
    const int s = img.sectionTable;
    b.replace(s, 6, QByteArray(".rsrc\0", 6));
    put32(b, s + 8, std::uint32_t(r.size())); // VirtualSize
    put32(b, s + 12, sectionRva);
    put32(b, s + 16, std::uint32_t(r.size())); // SizeOfRawData
    put32(b, s + 20, std::uint32_t(img.resources));
    b.append(r);
    return img;
}

} // namespace PeImageBuilder
