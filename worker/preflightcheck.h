// The checks made when the user presses Start, before the worker runs. Shared
// by the setup dialog and the command-line checker; neither needs a window.
// Both run them through runPreflightChecks, which does, in this order:
//
//   const QString refusal = incompatibleSystemLine();
//   if (!refusal.isEmpty()) { report(refusal); log "refused: ..."; return false; }
//   const QString found = detectInstalledCopy(version, name); // may fill both
//   if (!found.isEmpty()) report(found);
//   return true: start the worker, which sends version to the update service
#pragma once

#include "installedversion.h"

#include <QString>

#include <functional>

class SetupLog;

// The whole sequence above. report receives each line for the user; log (may
// be null) receives the refusal. False when refused: the caller then does
// nothing else, and a second run repeats the line.
bool runPreflightChecks(const std::function<void(const QString &)> &report, SetupLog *log,
                        InstalledVersion &installedVersion, QString &installedProductName);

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
