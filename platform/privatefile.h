// Files of the current user in a folder that other users may share (the
// temporary directory): made private from the first moment, and told apart
// from what others put there.
#pragma once

#include <QFile>
#include <QString>

// Creates `path` as a new file that only the current user can read and write,
// whatever the process's umask (POSIX: mode 0600; Windows: a DACL granting the
// user alone), and opens `file` on it for writing. Never opens an existing
// file and never follows a link. False, with `file` closed, when it cannot.
bool createPrivateFile(const QString &path, QFile &file);

// Whether `path` itself, not what a link there points at, is a regular file
// of the current user's.
bool isOwnRegularFile(const QString &path);
