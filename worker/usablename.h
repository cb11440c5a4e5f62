// Names that come from the update service (attachment ids, published file
// paths) may only name something inside the working folder. A usable name is
// not empty, not absolute (no leading "/" or "\", no drive letter, no UNC
// prefix) and has no ".." component, whichever of "/" and "\" separates them:
// the same answer on every system, since the package is meant for Windows.
#pragma once

#include <QString>

bool isUsableName(const QString &name);
