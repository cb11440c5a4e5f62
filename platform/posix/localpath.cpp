/*
 * Encodes wide text as UTF-8 one code point at a time, turning values above U+10FFFF and lone
 * surrogate values into U+FFFD; a null pointer gives an empty string. For example, U+00E9 takes
 * the two-byte branch: 0xc0 | (0xe9 >> 6) = 0xc3, then 0x80 | (0xe9 & 0x3f) = 0xa9.
 */
#include "localpath.h"

#include <cstdint>

std::string localPath(const wchar_t *path)
{
    std::string out;
    if (path == nullptr)
        return out;
    for (; *path; ++path) {
        auto c = static_cast<std::uint32_t>(*path);
        if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            c = 0xfffd;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}
