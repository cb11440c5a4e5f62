/*
 * Returns Qt's temporary path only when it is absolute and an existing directory.
 */
#include "temporarydirectory.h"

#include <QDir>
#include <QFileInfo>

QString usableTemporaryDirectory()
{
    const QString path = QDir::tempPath();
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isDir())
        return QString();
    return path;
}
