// Facts about a downloaded file that verification compares with what the
// update service announced.
#pragma once

#include <QString>

#include <functional>

// MD5 of the file's content as 32 lower-case hexadecimal digits, read in
// 16384-byte blocks with one buffer. For a file that cannot be read the result
// is "unreadable", which never equals a digest. `stopped`, when given, is
// asked before every block; once it is true the reading ends and the result
// is empty.
QString fileMd5(const QString &path, const std::function<bool()> &stopped = {});

// The file's size in bytes; 0 when no file exists at the path.
qint64 fileSize(const QString &path);
