// FileVersionInfo's system part on Windows: the system's version functions.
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

bool FileVersionInfo::readResource(const std::wstring &path)
{
    DWORD versionHandle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &versionHandle);
    handle = versionHandle;
    if (size == 0)
        return false;
    data.resize(size);
    return GetFileVersionInfoW(path.c_str(), handle, size, data.data()) != FALSE;
}

const unsigned char *FileVersionInfo::binaryValue(const wchar_t *subBlock,
                                                  std::size_t minimumBytes) const
{
    void *value = nullptr;
    UINT length = 0;
    // A short block would be read past its end: only a complete one counts.
    if (!VerQueryValueW(const_cast<unsigned char *>(data.data()), subBlock, &value, &length) ||
        value == nullptr || length < minimumBytes)
        return nullptr;
    return static_cast<const unsigned char *>(value);
}

std::wstring FileVersionInfo::textValue(const wchar_t *subBlock) const
{
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(const_cast<unsigned char *>(data.data()), subBlock, &value, &length) ||
        value == nullptr)
        return std::wstring();
    // Bounded by the stored length, so that a string without its zero does
    // not run on into the next block.
    const wchar_t *text = static_cast<const wchar_t *>(value);
    return std::wstring(text, wcsnlen(text, length));
}
