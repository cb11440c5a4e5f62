// The working folder: each download attempt receives its files into a fresh
// folder named by a new GUID ("{xxxxxxxx-...}") directly inside the temporary
// directory. `workingFolder` names the current one, or "." when there is none;
// it only ever names a folder that prepareWorkingFolder created, so nothing is
// written into or removed from the temporary directory itself.
#pragma once

#include <QDir>
#include <QString>

extern QDir workingFolder;

// Removes the previous folder and creates a new empty one. If the folder cannot
// be created, `workingFolder` stays "." and the attempt's files fail. Always true.
bool prepareWorkingFolder();

// Removes the current folder with everything in it and resets `workingFolder`
// to "."; true when there was a folder to remove.
bool removeWorkingFolder();

// Deletes the directory and everything in it (hidden entries too). True when it
// is gone or never existed; false at the first entry that cannot be deleted.
bool removeDirectoryTree(const QString &path);

// True when `workingFolder` names a folder (not ".").
bool hasWorkingFolder();
