// Looks a value up in a version resource as VerQueryValueW does: the path is a
// list of block keys separated by backslashes (empty parts are skipped, keys
// compare without regard to ASCII case), "\" alone names the root's value (the
// fixed block). Blocks are the 32-bit layout: length, value length, type,
// UTF-16 key, value and children, each aligned to 4 bytes from the start of the
// resource. Every block must lie inside its parent and inside the buffer;
// anything else ends the search with false.
#pragma once

#include <cstddef>
#include <string>

namespace VersionBlock
{

struct Value {
    const unsigned char *data = nullptr; // the value's first byte, inside the resource
    std::size_t length = 0;              // as stored: UTF-16 units for text, bytes for binary
    std::size_t bytesAvailable = 0;      // what the resource really holds from data on
    bool isText = false;
};

bool query(const unsigned char *resource, std::size_t size, const std::wstring &subBlock,
           Value &value);

// A text value as wide text, up to its terminating zero or its end; UTF-16
// pairs are joined where wchar_t holds whole code points.
std::wstring text(const Value &value);

} // namespace VersionBlock
