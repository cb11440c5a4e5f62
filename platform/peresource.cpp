/*
 * Parses a PE image read through a callback, checking each range against the file size.
 * readHeaders finds the resource data directory and copies the section table; versionResource then
 * walks the resource tree by type, name and language to one data entry, mapping each RVA to a file
 * offset through those sections. An Image holds the callback only by reference, and
 * versionResource relies on a successful readHeaders. The in-memory overload wraps a buffer in a
 * callback and takes the same path.
 */
#include "peresource.h"

#include <algorithm>
#include <cstring>

namespace PeResource
{
namespace
{

constexpr std::uint32_t rtVersion = 16;
constexpr std::uint32_t versionInfoId = 1;
constexpr std::uint32_t langNeutral = 0x0000;
constexpr std::uint32_t langEnglishUs = 0x0409;
// In a directory entry, a set high bit in the name marks a string name, and in the offset a
// subdirectory rather than a data entry.
constexpr std::uint32_t highBit = 0x80000000u;
constexpr std::uint16_t pe32Magic = 0x10b;
constexpr std::uint16_t pe32PlusMagic = 0x20b;
// The resource table is the third of the optional header's data directories.
constexpr std::size_t resourceDirectoryIndex = 2;

std::uint16_t u16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Filled from the 40-byte section header: virtual address at 12, virtual size at 8, raw size at
// 16, raw offset at 20.
struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

struct DirectoryEntry {
    std::uint32_t name;
    std::uint32_t offset;
};

class Image
{
public:
    Image(const ReadAt &read, std::uint64_t fileSize)
        : read(read)
        , fileSize(fileSize)
    {
    }

    bool readHeaders();
    bool versionResource(std::vector<unsigned char> &resource) const;

private:
    bool readFile(std::uint64_t offset, void *buffer, std::size_t size) const;
    bool readRva(std::uint64_t rva, void *buffer, std::size_t size) const;
    bool readDirectory(std::uint32_t offset, std::vector<DirectoryEntry> &entries,
                       std::size_t &namedCount) const;
    bool subdirectoryById(std::uint32_t directory, std::uint32_t id, std::uint32_t &found) const;

    const ReadAt &read;
    std::uint64_t fileSize;
    std::vector<Section> sections;
    std::uint32_t resourceRva = 0;
};

// Testing offset first keeps the subtraction from wrapping: with fileSize 100, offset 90 and size
// 20, 20 > 10 refuses the read.
bool Image::readFile(std::uint64_t offset, void *buffer, std::size_t size) const
{
    if (offset > fileSize || size > fileSize - offset)
        return false;
    return read(offset, buffer, size);
}

// Only bytes that the file really holds are read: a range that runs past a
// section's raw data (or its virtual size) is refused rather than zero-filled.
bool Image::readRva(std::uint64_t rva, void *buffer, std::size_t size) const
{
    // The first section in table order whose range holds rva answers. Example: virtual address
    // 0x2000, virtual size 0x300, raw size 0x400, raw offset 0x600; rva 0x2100 gives inSection
    // 0x100 and limit 0x300, so it reads at file offset 0x700, and a size above 0x200 fails.
    for (const Section &section : sections) {
        if (rva < section.virtualAddress)
            continue;
        const std::uint64_t inSection = rva - section.virtualAddress;
        std::uint64_t limit = section.rawSize;
        if (section.virtualSize != 0)
            limit = std::min<std::uint64_t>(limit, section.virtualSize);
        if (inSection >= limit)
            continue;
        if (size > limit - inSection)
            return false;
        return readFile(section.rawOffset + inSection, buffer, size);
    }
    return false;
}

bool Image::readHeaders()
{
    unsigned char dos[64];
    if (!readFile(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    const std::uint64_t ntHeaders = u32(dos + 0x3c);

    // The signature, then the 20-byte COFF header with the section count at its offset 2 and the
    // optional header size at 16.
    unsigned char coff[24];
    if (!readFile(ntHeaders, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0)
        return false;
    const std::uint16_t sectionCount = u16(coff + 6);
    const std::uint16_t optionalSize = u16(coff + 20);

    std::vector<unsigned char> optional(optionalSize);
    if (optionalSize < 2 || !readFile(ntHeaders + sizeof coff, optional.data(), optionalSize))
        return false;
    // countAt is where the data directory count sits; the 8-byte directories follow it. For PE32,
    // directoryAt is 92 + 4 + 2 × 8 = 112, so the optional header needs 120 bytes and a count of
    // at least 3.
    std::size_t countAt = 0;
    switch (u16(optional.data())) {
    case pe32Magic:
        countAt = 92;
        break;
    case pe32PlusMagic:
        countAt = 108;
        break;
    default:
        return false;
    }
    const std::size_t directoryAt = countAt + 4 + resourceDirectoryIndex * 8;
    if (optionalSize < directoryAt + 8 || u32(&optional[countAt]) <= resourceDirectoryIndex)
        return false;
    resourceRva = u32(&optional[directoryAt]);
    // A zero RVA means the image has no resources.
    if (resourceRva == 0)
        return false;

    std::vector<unsigned char> table(std::size_t(sectionCount) * 40);
    if (!readFile(ntHeaders + sizeof coff + optionalSize, table.data(), table.size()))
        return false;
    sections.reserve(sectionCount);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const unsigned char *s = &table[i * 40];
        sections.push_back({u32(s + 12), u32(s + 8), u32(s + 16), u32(s + 20)});
    }
    return true;
}

// offset counts from the resource directory's start; the 16-byte header stores the named count at
// 12 and the ID count at 14, named entries first.
bool Image::readDirectory(std::uint32_t offset, std::vector<DirectoryEntry> &entries,
                          std::size_t &namedCount) const
{
    unsigned char header[16];
    if (!readRva(std::uint64_t(resourceRva) + offset, header, sizeof header))
        return false;
    namedCount = u16(header + 12);
    const std::size_t count = namedCount + u16(header + 14);
    // At most 2 x 65535 entries of 8 bytes; readRva refuses more than the
    // section holds before anything is copied.
    std::vector<unsigned char> raw(count * 8);
    if (!readRva(std::uint64_t(resourceRva) + offset + sizeof header, raw.data(), raw.size()))
        return false;
    entries.clear();
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back({u32(&raw[i * 8]), u32(&raw[i * 8 + 4])});
    return true;
}

// Only the ID entries, after the named ones, are searched, and the first matching id decides: if
// it points at data rather than a subdirectory, the lookup fails; found gets the offset without
// its high bit.
bool Image::subdirectoryById(std::uint32_t directory, std::uint32_t id, std::uint32_t &found) const
{
    std::vector<DirectoryEntry> entries;
    std::size_t namedCount = 0;
    if (!readDirectory(directory, entries, namedCount))
        return false;
    for (std::size_t i = namedCount; i < entries.size(); ++i) {
        if ((entries[i].name & highBit) == 0 && entries[i].name == id) {
            if ((entries[i].offset & highBit) == 0)
                return false;
            found = entries[i].offset & ~highBit;
            return true;
        }
    }
    return false;
}

bool Image::versionResource(std::vector<unsigned char> &resource) const
{
    std::uint32_t types = 0;
    std::uint32_t names = 0;
    if (!subdirectoryById(0, rtVersion, types) || !subdirectoryById(types, versionInfoId, names))
        return false;

    std::vector<DirectoryEntry> languages;
    std::size_t namedCount = 0;
    if (!readDirectory(names, languages, namedCount) || languages.empty())
        return false;
    // Each wanted language is searched in turn and a later match overwrites an earlier one, so
    // neutral beats US English, which beats the directory's first entry, named or not.
    const DirectoryEntry *chosen = &languages.front();
    for (std::uint32_t wanted : {langEnglishUs, langNeutral}) {
        for (std::size_t i = namedCount; i < languages.size(); ++i) {
            if (languages[i].name == wanted) {
                chosen = &languages[i];
                break;
            }
        }
    }
    // The third level must name data, not yet another directory.
    if (chosen->offset & highBit)
        return false;

    // A data entry holds the data's RVA at 0 and its size at 4; that RVA counts from the image
    // base, so resourceRva is not added.
    unsigned char dataEntry[16];
    if (!readRva(std::uint64_t(resourceRva) + chosen->offset, dataEntry, sizeof dataEntry))
        return false;
    // A declared size of 0x20000 copies only 0x10000 bytes.
    const std::size_t size = std::min<std::size_t>(u32(dataEntry + 4), maxVersionResourceSize);
    if (size == 0)
        return false;
    resource.resize(size);
    if (!readRva(u32(dataEntry), resource.data(), size)) {
        resource.clear();
        return false;
    }
    return true;
}

} // namespace

// Clearing first leaves resource empty on every failure, including one in readHeaders.
bool readVersionResource(const ReadAt &read, std::uint64_t fileSize,
                         std::vector<unsigned char> &resource)
{
    resource.clear();
    Image image(read, fileSize);
    return image.readHeaders() && image.versionResource(resource);
}

bool readVersionResource(const unsigned char *image, std::size_t size,
                         std::vector<unsigned char> &resource)
{
    // Offset is tested before the subtraction so it cannot wrap; a zero count copies nothing and
    // succeeds.
    const ReadAt fromMemory = [image, size](std::uint64_t offset, void *buffer, std::size_t count) {
        if (offset > size || count > size - offset)
            return false;
        if (count != 0)
            std::memcpy(buffer, image + offset, count);
        return true;
    };
    return readVersionResource(fromMemory, size, resource);
}

} // namespace PeResource
