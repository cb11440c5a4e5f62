// FileVersionInfo: reads the version resource of one executable file and
// answers two questions about it: its fixed block (file and product version)
// and the value of a string in the language of its first translation pair.
// Built for one path and discarded after use. A file that is missing, is no
// PE image or has no version resource gives a null fixedInfo() and empty
// strings; nothing is reported otherwise.
//
// On Windows the answers come from the system's version functions; elsewhere
// the resource is read out of the PE file itself, with the same lookup rules,
// so that one file gives the same answers on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fixed block of a version resource, member for member as Windows lays it
// out (VS_FIXEDFILEINFO).
struct FixedFileInfo {
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};

class FileVersionInfo
{
public:
    explicit FileVersionInfo(const std::wstring &path);
    FileVersionInfo(const FileVersionInfo &) = delete;
    FileVersionInfo &operator=(const FileVersionInfo &) = delete;

    // Points into the resource held by this object, or null when the file has
    // no (complete) fixed block.
    const FixedFileInfo *fixedInfo() const { return fixed; }

    // Language in the high 16 bits, code page in the low 16 bits, from the
    // first pair of the translation table; false when there is no table.
    bool hasTranslation() const { return translationFound; }
    std::uint32_t translation() const { return languageCodePage; }

    // The string "\StringFileInfo\<language and code page>\<name>", up to its
    // terminating zero; empty when there is no such string.
    std::wstring stringValue(const std::wstring &name) const;

private:
    // The system's part (platform/win, platform/posix): reading the resource
    // into data, and looking one value up in it. The lookups that use them,
    // and what counts as a complete value, are the same everywhere.
    bool readResource(const std::wstring &path);
    // The value's first byte when it holds at least minimumBytes; null otherwise.
    const unsigned char *binaryValue(const wchar_t *subBlock, std::size_t minimumBytes) const;
    // A text value up to its terminating zero or its stored end; empty when missing.
    std::wstring textValue(const wchar_t *subBlock) const;

    std::vector<unsigned char> data;
    std::uint32_t handle = 0;
    std::uint32_t languageCodePage = 0;
    bool translationFound = false;
    const FixedFileInfo *fixed = nullptr;
};
