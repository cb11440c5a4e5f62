// Package: the files that the reference service offers, read at start (and
// again at each reload) from a folder with a package.json:
//   {"name": "Tarvel", "version": "3.1.0.7", "files": ["setup.exe", "docs/readme.txt"]}
// Each file's size and MD5 are computed while loading (streamed, never held in
// memory), and each file gets a fresh attachment id. The folder is resolved to
// its real path first, so a package loaded through a link keeps reading its
// own files after the link has been pointed at a newer version.
//
// The size and MD5 hold only while the files stay as they were loaded: each
// file's identity (fileidentity.h) is kept, and changes() tells whether any
// file has changed since.
#pragma once

#include "fileidentity.h"

#include <QString>
#include <QVector>

#include <array>
#include <cstdint>
#include <string>

struct PackageFile {
    std::string publicPath; // as listed in package.json, "/"-separated
    QString absolutePath;   // where the bytes are read from
    std::uint32_t size = 0;
    std::string md5;          // lower-case hex
    std::string attachmentId; // the DIME id of its attachment
    FileIdentity identity;    // as it was when size and md5 were computed
};

class Package
{
public:
    // Loads dir/package.json and the files it lists. On failure returns false
    // and sets errorString.
    bool load(const QString &dir);

    QString errorString() const { return error; }
    const std::string &name() const { return appName; }
    const std::array<std::uint32_t, 4> &version() const { return appVersion; }
    QString versionText() const;
    const QVector<PackageFile> &files() const { return packageFiles; }
    // Total of the file sizes: the download size of the part.
    std::uint32_t totalSize() const { return total; }
    // Whether any file name ends in ".exe" (in any case): the setup starts
    // the last such file and installs nothing without one.
    bool hasInstaller() const;
    // Empty while every file is still the one that was loaded; otherwise the
    // first file that is not, by name and path, and what changed
    // ("setup.exe (/srv/p/setup.exe): deleted").
    std::string changes() const;

private:
    bool fail(const QString &message);
    bool addFile(const QString &dir, const QString &publicPath);

    QString error;
    std::string appName;
    std::array<std::uint32_t, 4> appVersion{};
    QVector<PackageFile> packageFiles;
    std::uint32_t total = 0;
};
