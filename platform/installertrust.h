// Whether a downloaded installer comes from the expected publisher, checked
// before it is started elevated.
//
// verify() opens the file and keeps it open until the object is destroyed or
// verify() is called again; on Windows without write or delete sharing, so
// that the checked file cannot be replaced or changed before it is started.
// It is true only when the file carries a valid Authenticode signature that
// chains to a trusted root, whose signer certificate is valid for code
// signing, and whose subject's common name and organization equal the
// expected ones exactly.
//
// Windows: WinVerifyTrust (no revocation check), and then the signer's chain
// without any error and the code-signing usage in the signer certificate,
// which some WinVerifyTrust implementations do not insist on.
//
// POSIX (a stand-in): `osslsigncode verify` with the PEM bundle trustAnchors,
// run without a shell, from the path found when the program was built; the
// check fails when osslsigncode or the bundle is missing.
//
// A stop: the check asks the function given to watchStop() while it waits
// and, once it is true, ends at once with false (POSIX: osslsigncode is
// killed). The Windows check is local and short and does not ask.
#pragma once

#include <functional>
#include <string>
#include <utility>

struct InstallerPublisher {
    std::wstring commonName;
    std::wstring organization;
    std::string trustAnchors; // POSIX only: PEM file of trusted roots
};

class InstallerTrust
{
public:
    InstallerTrust() = default;
    ~InstallerTrust();
    InstallerTrust(const InstallerTrust &) = delete;
    InstallerTrust &operator=(const InstallerTrust &) = delete;

    bool verify(const wchar_t *file, const InstallerPublisher &publisher);
    void watchStop(std::function<bool()> stopRequested) { stopped = std::move(stopRequested); }

private:
    void release();

    std::function<bool()> stopped;
    void *handle = nullptr; // Windows: the open file
    int descriptor = -1;    // POSIX: the open file
};
