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
#pragma once

#include <string>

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

    bool verify(const wchar_t *file, const InstallerPublisher &publisher);

    // About the last verify(): why it refused the file, and the signer's
    // subject as "CN=..., O=..." when a signature named one (empty otherwise).
    // Neither is secret; both go into the setup log.
    TrustFailure failure() const { return lastFailure; }
    const std::wstring &foundSubject() const { return lastSubject; }

private:
    void release();
    bool refuse(TrustFailure failure)
    {
        lastFailure = failure;
        return false;
    }

    void *handle = nullptr; // Windows: the open file
    int descriptor = -1;    // POSIX: the open file
    TrustFailure lastFailure = TrustFailure::CannotCheck;
    std::wstring lastSubject;
};
