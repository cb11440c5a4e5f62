// The user's temporary directory, where the working folders and the setup
// logs go. Empty when there is none that can be used: Qt gives an empty path
// for a temporary directory that does not exist, and an empty (or relative)
// path would mean the current directory, where nothing may ever be written.
#pragma once

#include <QString>

QString usableTemporaryDirectory();
