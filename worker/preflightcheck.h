// The checks made when the user presses Start, before the worker runs. Shared
// by the setup dialog and the command-line checker; neither needs a window.
//
//   const QString refusal = incompatibleSystemLine();
//   if (!refusal.isEmpty()) { report(refusal); return; }      // nothing else happens
//   const QString found = detectInstalledCopy(version, name); // may fill both
//   if (!found.isEmpty()) report(found);
//   start the worker, which sends version to the update service
#pragma once

#include "installedversion.h"

#include <QString>

// The translated refusal line when this is 64-bit Windows, where the product
// cannot run; empty text otherwise.
QString incompatibleSystemLine();

// Looks for an installed copy: the "path" value of the machine-wide settings,
// then the version resource of bin\TARVEL.exe under it. With a non-empty
// path, installedProductName becomes the file's "ProductName" string (empty
// when the file or the string is missing), and installedVersion its file
// version when it has a fixed version block; otherwise both keep their
// values. Returns the translated line reporting the copy, or empty text when
// the version is 0.0.0.0 (nothing installed).
QString detectInstalledCopy(InstalledVersion &installedVersion, QString &installedProductName);

// The report line for a given name and version, or empty text for 0.0.0.0.
QString installedCopyLine(const QString &productName, const InstalledVersion &version);
