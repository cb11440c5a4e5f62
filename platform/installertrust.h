// Whether a downloaded installer (or any other code of its package) comes
// from the expected publisher, checked before anything is started elevated.
//
// hold() opens the file and keeps it open until the object is destroyed or
// another file is held; on Windows without write or delete sharing, so that
// the checked file cannot be replaced or changed before it is started. On
// POSIX, which has no such share modes, isStillHeld() compares the path with
// the held descriptor right before the start instead.
//
// verifyHeld() is true only when the held file carries a valid Authenticode
// signature that chains to a trusted root, whose signer certificate is valid
// for code signing, and whose subject's common name and organization equal
// the expected ones exactly; an empty expected organization means a subject
// without any organization.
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

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// Why verify() refused a file, for the setup log.
enum class TrustFailure {
    None,            // accepted
    CannotCheck,     // no file, no expected publisher, or no way to check
    NoSignature,     // the file carries no Authenticode signature
    BrokenSignature, // the file was changed after signing, or the signature is malformed
    UntrustedChain,  // the signer does not chain to a trusted root
    Expired,         // a certificate of the chain is expired or not yet valid
    NoCodeSigning,   // the signer's certificate is not for code signing
    SubjectDiffers,  // a valid signature of another publisher
};

inline const char *trustFailureName(TrustFailure failure)
{
    switch (failure) {
    case TrustFailure::None:
        return "accepted";
    case TrustFailure::CannotCheck:
        return "could not be checked";
    case TrustFailure::NoSignature:
        return "no signature";
    case TrustFailure::BrokenSignature:
        return "signature broken";
    case TrustFailure::UntrustedChain:
        return "chain not trusted";
    case TrustFailure::Expired:
        return "expired";
    case TrustFailure::NoCodeSigning:
        return "no code-signing usage";
    case TrustFailure::SubjectDiffers:
        return "subject differs";
    }
    return "could not be checked";
}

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

    // Opens and holds `file` as described above, releasing what was held
    // before; false when it cannot be opened.
    bool hold(const wchar_t *file);
    // Whether the held file is a PE image (peimage.h), read through the held
    // handle; false when nothing is held.
    bool holdsPeImage() const;
    // The signature check of the held file; false when nothing is held.
    bool verifyHeld(const InstallerPublisher &publisher);
    // hold() and then verifyHeld().
    bool verify(const wchar_t *file, const InstallerPublisher &publisher);
    // Whether `file` still names the held file, unchanged since it was held:
    // POSIX compares the path's device and inode with the held descriptor's,
    // and the descriptor's size, modification and change times (a rename or
    // a write changes the latter) with those at hold(); Windows compares the
    // path's volume and file index with the held handle's. Asked right before
    // the file is started.
    bool isStillHeld(const wchar_t *file) const;

    // About the last verify(): why it refused the file, and the signer's
    // subject as "CN=..., O=..." when a signature named one (empty otherwise).
    // Neither is secret; both go into the setup log.
    TrustFailure failure() const { return lastFailure; }
    const std::wstring &foundSubject() const { return lastSubject; }

    void watchStop(std::function<bool()> stopRequested) { stopped = std::move(stopRequested); }

private:
    void release();
    bool refuse(TrustFailure failure)
    {
        lastFailure = failure;
        return false;
    }

    // The identity and state of the held file when it was opened (POSIX).
    struct Snapshot {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0; // ns
        std::int64_t changed = 0;  // ns
    };

    std::function<bool()> stopped;
    void *handle = nullptr; // Windows: the open file
    int descriptor = -1;    // POSIX: the open file
    std::wstring heldFile;
    Snapshot heldSnapshot;
    TrustFailure lastFailure = TrustFailure::CannotCheck;
    std::wstring lastSubject;
};
