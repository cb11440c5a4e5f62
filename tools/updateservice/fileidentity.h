// FileIdentity: what the reference service announced about a package file,
// in a form it can cheaply compare again later: the file's device and inode
// (another file renamed over it), its size, and its modification and status
// change times (a rewrite in place, even of the same size and with the old
// modification time set back). Any difference means that the size and MD5
// announced for the file may no longer hold.
#pragma once

#include <cstdint>
#include <string>

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modified = 0; // nanoseconds since the epoch
    std::int64_t changed = 0;  // status change, nanoseconds since the epoch
    std::uint64_t links = 1;   // 0: deleted while open

    // The identity of the file at path (following links), or of the open
    // descriptor fd. On failure returns false with the system's reason in
    // error.
    static bool ofPath(const std::string &path, FileIdentity &identity, std::string &error);
    static bool ofDescriptor(int fd, FileIdentity &identity, std::string &error);

    // Empty when now is the same file as this one; otherwise what changed,
    // for the log ("size 1000 -> 500 bytes", "replaced by another file",
    // "deleted").
    std::string differences(const FileIdentity &now) const;
};
