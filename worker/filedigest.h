// Facts about a downloaded file that verification compares with what the
// update service announced.
#pragma once

#include <QString>

// MD5 of the file's content as 32 lower-case hexadecimal digits, read in
// 16384-byte blocks with one buffer. For a file that cannot be read the result
// is "unreadable", which never equals a digest.
QString fileMd5(const QString &path);

// The file's size in bytes; 0 when no file exists at the path.
qint64 fileSize(const QString &path);
