/*
 * Reads a file's identity with stat or fstat and compares two identities for the log. Both lookups
 * share fromStat, which copies device, inode, size, link count and both times in nanoseconds. A
 * failed call leaves identity untouched and puts strerror(errno) in error. differences checks
 * device and inode first, then the link count, then size and times, so a replacement is reported
 * as such even if its size also differs.
 */
#include "fileidentity.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{

std::int64_t nanoseconds(const timespec &time)
{
    // Seconds are scaled, then the fraction is added: 2 s and 500 ns give 2000000500, so two
    // writes within one second still differ.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileIdentity fromStat(const struct stat &info)
{
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modified = nanoseconds(info.st_mtim);
    identity.changed = nanoseconds(info.st_ctim);
    identity.links = static_cast<std::uint64_t>(info.st_nlink);
    return identity;
}

} // namespace

bool FileIdentity::ofPath(const std::string &path, FileIdentity &identity, std::string &error)
{
    struct stat info {
    };
    if (::stat(path.c_str(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    identity = fromStat(info);
    return true;
}

bool FileIdentity::ofDescriptor(int fd, FileIdentity &identity, std::string &error)
{
    struct stat info {
    };
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    identity = fromStat(info);
    return true;
}

std::string FileIdentity::differences(const FileIdentity &now) const
{
    if (now.device != device || now.inode != inode)
        return "replaced by another file";
    if (now.links == 0)
        return "deleted";
    std::string what;
    if (now.size != size)
        what = "size " + std::to_string(size) + " -> " + std::to_string(now.size) + " bytes";
    if (now.modified != modified || now.changed != changed)
        what += what.empty() ? "rewritten" : ", rewritten";
    return what;
}
