/*
 * Recognises a PE image by reading just two small ranges through the callback, each checked
 * against fileSize before it is read.
 */
#include "peimage.h"

namespace PeImage
{

bool isPeImage(const PeResource::ReadAt &read, std::uint64_t fileSize)
{
    unsigned char dos[0x40];
    if (fileSize < sizeof dos || !read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return false;
    const std::uint64_t header = std::uint64_t(dos[0x3C]) | (std::uint64_t(dos[0x3D]) << 8) |
                                 (std::uint64_t(dos[0x3E]) << 16) |
                                 (std::uint64_t(dos[0x3F]) << 24);
    unsigned char signature[4];
    // The 64-bit sum cannot wrap, so an offset near 0xFFFFFFFF simply fails the size test.
    return header + sizeof signature <= fileSize && read(header, signature, sizeof signature) &&
           signature[0] == 'P' && signature[1] == 'E' && signature[2] == 0 && signature[3] == 0;
}

} // namespace PeImage
