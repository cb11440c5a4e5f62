// libFuzzer target: any bytes as a PE file, then the lookups that the version
// reader makes on whatever resource comes out. Built with AddressSanitizer
// and UBSan; a crash, an out-of-bounds read or a hang is a failure.
#include "peresource.h"
#include "versionblock.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<unsigned char> resource;
    if (!PeResource::readVersionResource(data, size, resource)) {
        // The input may also be a bare version resource.
        resource.assign(data, data + size);
    }
    static const wchar_t *const paths[] = {
        L"\\", L"\\VarFileInfo\\Translation", L"\\StringFileInfo\\040904B0\\ProductName",
        L"\\StringFileInfo\\040904b0\\CompanyName\\", L"StringFileInfo"};
    for (const wchar_t *path : paths) {
        VersionBlock::Value value;
        if (VersionBlock::query(resource.data(), resource.size(), path, value)) {
            volatile std::size_t length = VersionBlock::text(value).size();
            (void)length;
        }
    }
    return 0;
}
