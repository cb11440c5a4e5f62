// FileVersionInfo's system part on POSIX: the version resource read out of
// the PE file by the bounds-checked parsers, looked up as Windows does.
#include "fileversioninfo.h"

#include "localpath.h"
#include "peresource.h"
#include "versionblock.h"

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace
{

// Closes the stream on every return from readFileVersionResource.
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
    // fstat on the opened stream gives the size that bounds every read of the parser, and the
    // regular-file test keeps directories and devices out.
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Each read seeks to an absolute offset, so the parser may read in any order; the callback is
    // used only during this call.
    const PeResource::ReadAt read = [&file](std::uint64_t offset, void *buffer, std::size_t size) {
        return fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
               std::fread(buffer, 1, size, file.get()) == size;
    };
    return PeResource::readVersionResource(read, static_cast<std::uint64_t>(info.st_size),
                                           resource);
}

} // namespace

bool FileVersionInfo::readResource(const std::wstring &path)
{
    return readFileVersionResource(path, data);
}

const unsigned char *FileVersionInfo::binaryValue(const wchar_t *subBlock,
                                                  std::size_t minimumBytes) const
{
    // Both the value's declared length and the bytes really present must reach minimumBytes; for
    // the translation pair that is 4.
    VersionBlock::Value value;
    if (!VersionBlock::query(data.data(), data.size(), subBlock, value) ||
        value.length < minimumBytes || value.bytesAvailable < minimumBytes)
        return nullptr;
    return value.data;
}

std::wstring FileVersionInfo::textValue(const wchar_t *subBlock) const
{
    // No minimum length here: any value found is returned as text, cut at its terminating zero or
    // stored end.
    VersionBlock::Value value;
    if (!VersionBlock::query(data.data(), data.size(), subBlock, value))
        return std::wstring();
    return VersionBlock::text(value);
}
