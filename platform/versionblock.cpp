/*
 * Walks a version resource held in memory without the system's version functions. parseBlock reads
 * one block's header and key and works out where its value and children start. findChild steps
 * through a parent's children in order to find a key, and query follows a backslash path from the
 * root down to its last block. A block's end is clamped to its parent's, and query clamps the
 * value's start, so a bad length stops the walk instead of reading past the buffer; text turns a
 * found value into wide text.
 */
#include "versionblock.h"

#include <algorithm>
#include <cstdint>

namespace VersionBlock
{
namespace
{

std::uint16_t u16(const unsigned char *p)
{
    // Little-endian whatever the host: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::size_t align4(std::size_t offset)
{
    // Rounds up to a multiple of 4: 13 gives 16, 16 stays 16.
    return (offset + 3) & ~std::size_t(3);
}

// One block: [offset, end) is its extent, clamped to its parent's.
struct Block {
    std::size_t offset = 0;
    std::size_t end = 0;
    std::size_t keyUnits = 0;
    std::size_t valueOffset = 0;
    std::size_t valueLength = 0;
    bool isText = false;
    std::size_t childrenOffset = 0;
};

bool parseBlock(const unsigned char *r, std::size_t offset, std::size_t limit, Block &block)
{
    // Six bytes hold the length, value length and type; offset is tested against limit first so
    // the subtraction cannot wrap.
    if (offset > limit || limit - offset < 6)
        return false;
    const std::size_t length = u16(r + offset);
    if (length < 6)
        return false;
    block.offset = offset;
    // A stored length longer than what remains is cut to the parent's end rather than refused.
    block.end = std::min(offset + length, limit);
    block.valueLength = u16(r + offset + 2);
    // Any nonzero type marks text, whose value length counts UTF-16 units rather than bytes.
    block.isText = u16(r + offset + 4) != 0;

    const std::size_t keyAt = offset + 6;
    std::size_t at = keyAt;
    while (true) {
        if (block.end - at < 2)
            return false; // the key has no terminating zero inside the block
        if (u16(r + at) == 0)
            break;
        at += 2;
    }
    block.keyUnits = (at - keyAt) / 2;
    block.valueOffset = align4(at + 2);
    // Example: a block at 0 with key "A" ends its key at 8, so keyUnits is 1 and the value starts
    // at align4(10) = 12; a text value of 5 units ends at 22, putting the children at 24.
    block.childrenOffset = align4(block.valueOffset + block.valueLength * (block.isText ? 2 : 1));
    return true;
}

wchar_t foldAscii(std::uint32_t c)
{
    return static_cast<wchar_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

bool keyMatches(const unsigned char *r, const Block &block, const wchar_t *key,
                std::size_t keyUnits)
{
    if (block.keyUnits != keyUnits)
        return false;
    for (std::size_t i = 0; i < keyUnits; ++i) {
        const std::uint32_t wanted = static_cast<std::uint32_t>(key[i]);
        // A key character above 0xffff cannot occur in a UTF-16 key, so it never matches; only a
        // to z fold, every other unit must be equal.
        if (wanted > 0xffff || foldAscii(u16(r + block.offset + 6 + 2 * i)) != foldAscii(wanted))
            return false;
    }
    return true;
}

bool findChild(const unsigned char *r, const Block &parent, const wchar_t *key,
               std::size_t keyUnits, Block &found)
{
    std::size_t at = parent.childrenOffset;
    while (at < parent.end) {
        Block child;
        if (!parseBlock(r, at, parent.end, child))
            return false;
        if (keyMatches(r, child, key, keyUnits)) {
            found = child;
            return true;
        }
        // The next sibling starts at the 4-aligned end of this child's stored, unclamped length.
        at = align4(child.offset + u16(r + child.offset)); // length >= 6: always moves on
    }
    return false;
}

} // namespace

bool query(const unsigned char *resource, std::size_t size, const std::wstring &subBlock,
           Value &value)
{
    value = Value();
    Block block;
    if (resource == nullptr || !parseBlock(resource, 0, size, block))
        return false;

    std::size_t at = 0;
    // Each part between backslashes descends one level; leading, doubled and trailing backslashes
    // are skipped, so "\" or an empty path leaves the root's own value.
    while (at < subBlock.size()) {
        if (subBlock[at] == L'\\') {
            ++at;
            continue;
        }
        std::size_t next = subBlock.find(L'\\', at);
        if (next == std::wstring::npos)
            next = subBlock.size();
        Block child;
        if (!findChild(resource, block, subBlock.data() + at, next - at, child))
            return false;
        block = child;
        at = next;
    }

    // When the value would start past the block's end, data is held at the end and bytesAvailable
    // becomes 0.
    value.data = resource + std::min(block.valueOffset, block.end);
    value.length = block.valueLength;
    value.isText = block.isText;
    value.bytesAvailable = block.valueOffset < block.end ? block.end - block.valueOffset : 0;
    return true;
}

std::wstring text(const Value &value)
{
    // Text lengths are already in units; binary byte lengths are halved, and either is capped by
    // what the resource really holds.
    std::size_t units = value.isText ? value.length : value.length / 2;
    units = std::min(units, value.bytesAvailable / 2);
    std::wstring result;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t c = u16(value.data + 2 * i);
        if (c == 0)
            break;
        // Only where wchar_t is 32 bits; with 16-bit wchar_t, surrogate halves are copied as they
        // are.
        if (sizeof(wchar_t) >= 4 && c >= 0xd800 && c <= 0xdfff) {
            // Join a surrogate pair into one code point; a lone half becomes U+FFFD.
            const std::uint32_t low = i + 1 < units ? u16(value.data + 2 * (i + 1)) : 0;
            if (c <= 0xdbff && low >= 0xdc00 && low <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            } else {
                c = 0xfffd;
            }
        }
        result.push_back(static_cast<wchar_t>(c));
    }
    return result;
}

} // namespace VersionBlock
