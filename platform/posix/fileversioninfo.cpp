#include "fileversioninfo.h"

#include "localpath.h"
#include "peresource.h"
#include "versionblock.h"

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace
{

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

bool readFileVersionResource(const std::wstring &path, std::vector<unsigned char> &resource)
{
    const std::string name = localPath(path.c_str());
    if (name.empty())
        return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    struct stat info {
    };
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const PeResource::ReadAt read = [&file](std::uint64_t offset, void *buffer, std::size_t size) {
        return fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(buffer, 1, size, file.get()) == size;
    };
    return PeResource::readVersionResource(read, static_cast<std::uint64_t>(info.st_size),
                                           resource);
}

} // namespace

FileVersionInfo::FileVersionInfo(const std::wstring &path)
{
    if (!readFileVersionResource(path, data))
        return;

    VersionBlock::Value value;
    if (VersionBlock::query(data.data(), data.size(), L"\\", value) &&
        value.length >= sizeof(FixedFileInfo) && value.bytesAvailable >= sizeof(FixedFileInfo)) {
        // Values are 4-byte aligned from the start of the resource, and the
        // buffer's own start is suitably aligned for any type.
        fixed = reinterpret_cast<const FixedFileInfo *>(value.data);
    }
    if (VersionBlock::query(data.data(), data.size(), L"\\VarFileInfo\\Translation", value) &&
        value.length >= 4 && value.bytesAvailable >= 4) {
        const unsigned char *p = value.data;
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
    VersionBlock::Value value;
    if (!VersionBlock::query(data.data(), data.size(), key, value))
        return std::wstring();
    return VersionBlock::text(value);
}
