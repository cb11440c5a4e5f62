// Prints what FileVersionInfo answers for each file named on the command line,
// one line per file:
//   NAME: file=A.B.C.D product=A.B.C.D translation=LLLLCCCC ProductName="..." CompanyName="..."
// with "none" for a missing fixed block or translation table. Plain C++ so that
// the same source builds for Linux and, with mingw-w64, for Windows; the two
// outputs for the same files must be identical.
#include "fileversioninfo.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

std::string utf8(const std::wstring &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint32_t>(text[i]);
        // wchar_t is UTF-16 on Windows: join the pairs there.
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.size()) {
            const auto low = static_cast<std::uint32_t>(text[i + 1]);
            if (low >= 0xdc00 && low <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::string version(std::uint32_t ms, std::uint32_t ls)
{
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xffff) + "." +
           std::to_string(ls >> 16) + "." + std::to_string(ls & 0xffff);
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // The paths given here are ASCII.
        const std::string path(argv[i]);
        const FileVersionInfo info(std::wstring(path.begin(), path.end()));
        std::string line = baseName(path) + ":";
        if (const FixedFileInfo *fixed = info.fixedInfo()) {
            line += " file=" + version(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
            line += " product=" + version(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
        } else {
            line += " file=none product=none";
        }
        if (info.hasTranslation()) {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(info.translation()));
            line += std::string(" translation=") + hex;
        } else {
            line += " translation=none";
        }
        line += " ProductName=\"" + utf8(info.stringValue(L"ProductName")) + "\"";
        line += " CompanyName=\"" + utf8(info.stringValue(L"CompanyName")) + "\"\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}
