// Finds the version resource of a PE image (32- or 64-bit) the way Windows'
// version functions do: resource type RT_VERSION, name ID 1, and of its
// languages the neutral one, else US English, else the first. Every offset,
// size and count is checked against the file; the directory is walked exactly
// three levels deep, so a directory that points back at itself cannot loop.
// Works on any system; reads the file only through the given callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace PeResource
{

// Reads size bytes at offset into buffer; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, void *buffer, std::size_t size)>;

// The largest version resource copied: a version block's length is 16 bits.
constexpr std::size_t maxVersionResourceSize = 0x10000;

// Copies the version resource (at most maxVersionResourceSize bytes) into
// resource. False, with resource empty, when the image is malformed or has none.
bool readVersionResource(const ReadAt &read, std::uint64_t fileSize,
                         std::vector<unsigned char> &resource);

// The same over bytes in memory.
bool readVersionResource(const unsigned char *image, std::size_t size,
                         std::vector<unsigned char> &resource);

} // namespace PeResource
