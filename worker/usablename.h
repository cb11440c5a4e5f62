// Names that come from the update service (attachment ids, published file
// paths) may only name something inside the working folder. A usable name is
// not empty, not absolute (no leading "/" or "\", no drive letter, no UNC
// prefix) and has no ".." component, whichever of "/" and "\" separates them.
// Nor may it name what Windows would open instead of a file: no component may
// be a device (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also with an
// extension such as "nul.txt", in any case), and no colon may name a stream
// ("a:b"). The same answer on every system, since the package is meant for
// Windows.
#pragma once

#include <QString>

bool isUsableName(const QString &name);
