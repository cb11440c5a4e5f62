// Wide text (UTF-32 on POSIX systems) as a UTF-8 file name, the encoding that
// Qt and the desktop use for file names here.
#pragma once

#include <string>

std::string localPath(const wchar_t *path);
