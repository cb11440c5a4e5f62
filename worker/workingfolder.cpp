#include "workingfolder.h"

#include "temporarydirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

QDir workingFolder{QString()};

bool hasWorkingFolder()
{
    return workingFolder.path() != QLatin1String(".");
}

bool prepareWorkingFolder()
{
    removeWorkingFolder();
    const QString name = QUuid::createUuid().toString();
    // Only inside an existing temporary directory, never the current one.
    const QString tempPath = usableTemporaryDirectory();
    if (tempPath.isEmpty())
        return true;
    const QDir temp(tempPath);
    // mkdir fails when the name exists already, so the folder is always ours.
    // Private to the user: the temporary directory is shared on POSIX systems.
    if (temp.mkdir(name)) {
        const QString path = temp.filePath(name);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
        workingFolder = QDir(path);
    }
    return true;
}

bool removeWorkingFolder()
{
    if (!hasWorkingFolder())
        return false;
    removeDirectoryTree(workingFolder.absolutePath());
    // Reset even after a partial removal: the leftover is not tried again.
    workingFolder = QDir(QString());
    return true;
}

bool removeDirectoryTree(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &entry : entries) {
        // A link to a directory is removed as a link, never followed.
        const bool ok = entry.isDir() && !entry.isSymLink()
                            ? removeDirectoryTree(entry.absoluteFilePath())
                            : QFile::remove(entry.absoluteFilePath());
        if (!ok)
            return false;
    }
    return dir.rmdir(dir.absolutePath());
}
