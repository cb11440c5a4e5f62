#include "fileversioninfo.h"

#include <windows.h>

#include <cstddef>
#include <cwchar>

static_assert(sizeof(FixedFileInfo) == sizeof(VS_FIXEDFILEINFO), "fixed block layout");
static_assert(offsetof(FixedFileInfo, dwFileVersionMS) ==
                  offsetof(VS_FIXEDFILEINFO, dwFileVersionMS),
              "fixed block layout");
static_assert(offsetof(FixedFileInfo, dwFileDateLS) == offsetof(VS_FIXEDFILEINFO, dwFileDateLS),
              "fixed block layout");

FileVersionInfo::FileVersionInfo(const std::wstring &path)
{
    DWORD versionHandle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &versionHandle);
    handle = versionHandle;
    if (size == 0)
        return;
    data.resize(size);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, data.data())) {
        data.clear();
        return;
    }

    void *value = nullptr;
    UINT length = 0;
    // A short block would be read past its end: only a complete one counts.
    if (VerQueryValueW(data.data(), L"\\", &value, &length) && value != nullptr &&
        length >= sizeof(VS_FIXEDFILEINFO))
        fixed = static_cast<const FixedFileInfo *>(value);

    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
        value != nullptr && length >= 2 * sizeof(WORD)) {
        const WORD *pair = static_cast<const WORD *>(value);
        languageCodePage = (static_cast<std::uint32_t>(pair[0]) << 16) | pair[1];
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
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(const_cast<unsigned char *>(data.data()), key, &value, &length) ||
        value == nullptr)
        return std::wstring();
    // Bounded by the stored length, so that a string without its zero does
    // not run on into the next block.
    const wchar_t *text = static_cast<const wchar_t *>(value);
    return std::wstring(text, wcsnlen(text, length));
}
