// The lookups of FileVersionInfo, shared by every system: which values are
// read, how the translation pair is decoded and how a string's key is made.
// Reading the resource and finding a value in it are the system's part.
#include "fileversioninfo.h"

#include <cwchar>

FileVersionInfo::FileVersionInfo(const std::wstring &path)
{
    if (!readResource(path)) {
        data.clear();
        return;
    }
    // Values are 4-byte aligned from the start of the resource, and the
    // buffer's own start is suitably aligned for any type.
    if (const unsigned char *value = binaryValue(L"\\", sizeof(FixedFileInfo)))
        fixed = reinterpret_cast<const FixedFileInfo *>(value);
    // Two little-endian 16-bit words: the language, then the code page.
    if (const unsigned char *p = binaryValue(L"\\VarFileInfo\\Translation", 4)) {
        const std::uint32_t language = p[0] | (p[1] << 8);
        const std::uint32_t codePage = p[2] | (p[3] << 8);
        languageCodePage = (language << 16) | codePage;
        translationFound = true;
    }
}

std::wstring FileVersionInfo::stringValue(const std::wstring &name) const
{
    if (data.empty() || !translationFound)
        return std::wstring();
    wchar_t key[512];
    if (std::swprintf(key, 512, L"\\StringFileInfo\\%08lX\\%ls",
                      static_cast<unsigned long>(languageCodePage), name.c_str()) < 0)
        return std::wstring();
    return textValue(key);
}
