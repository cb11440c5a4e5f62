// The package of a DownloadUpdate answer: the file list of the first
// application part of the first entry, the only one the worker looks at.
#pragma once

#include <vector>

class xUpdateServiceNS2__ApplicationPartFile;
struct __xUpdateServiceNS1__DownloadUpdateResponse;

// The file entries, or null when any link on the way is missing or the list
// is empty.
const std::vector<xUpdateServiceNS2__ApplicationPartFile *> *
packageFiles(const __xUpdateServiceNS1__DownloadUpdateResponse &answer);
