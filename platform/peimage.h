// Whether a file is code that Windows would load: a PE image, judged by its
// content alone, whatever its name, extension, case or folder. The one
// decision of that question: the publisher check of a package asks it of
// every file (installertrust.h reads the held file through it).
//
// A PE image starts with "MZ" and holds, at the 32-bit offset found at 0x3C,
// the signature "PE\0\0"; that is what the loader looks for before anything
// else. A file that only starts with "MZ" is data.
#pragma once

#include "peresource.h"

#include <cstdint>

namespace PeImage
{
bool isPeImage(const PeResource::ReadAt &read, std::uint64_t fileSize);
} // namespace PeImage
