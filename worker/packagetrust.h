// PackageTrust: the publisher check of a whole package. The installer runs
// elevated from the working folder, which comes first in its DLL search
// order, so every piece of code there is checked as the installer is: the
// installer itself, and every other file that is a PE image by its content
// (InstallerTrust::holdsPeImage), whatever its name, case or folder. Other
// files are data and need no signature. Every checked file stays held until
// this object is destroyed, which the caller does only after the installer
// has been started.
#pragma once

#include "installertrust.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class PackageTrust
{
public:
    // Checks the files under `folder` (`installer` always, whether or not it
    // is a PE image). True when all passed; otherwise `refused` is the full
    // path of the first file that did not. An entry that is neither a file
    // nor a folder (a link, a device) is refused too, as is a file that cannot
    // be opened.
    bool verify(const QString &folder, const QString &installer,
                const InstallerPublisher &publisher, QString &refused);

    // Whether every held file is still what its path names, unchanged
    // (InstallerTrust::isStillHeld); otherwise `changed` names the first that
    // is not. Asked right before the installer is started.
    bool isUnchanged(QString &changed) const;

    // Asked while a signature is checked: once true, verify() ends at once
    // with false (InstallerTrust::watchStop).
    void watchStop(std::function<bool()> stopRequested) { stopped = std::move(stopRequested); }

    // About the file that verify() refused: why (InstallerTrust::failure(),
    // or CannotCheck for an entry that cannot be checked at all) and the
    // signer's subject that its signature named, if any.
    TrustFailure failure() const { return refusedFailure; }
    const std::wstring &foundSubject() const { return refusedSubject; }

private:
    bool check(const QString &path, bool always, const InstallerPublisher &publisher);

    struct Held {
        QString path;
        std::unique_ptr<InstallerTrust> trust;
    };
    std::vector<Held> held;
    std::function<bool()> stopped;
    TrustFailure refusedFailure = TrustFailure::None;
    std::wstring refusedSubject;
};
