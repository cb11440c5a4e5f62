// The signed-installer fixtures of make-signed-installers.sh and whether the
// publisher check must accept them, for the expected publisher below; shared
// by the POSIX test and the Windows driver run under Wine.
#pragma once

#include "installertrust.h"

namespace SignedInstallerCases
{
inline constexpr const wchar_t commonName[] = L"Tarvel Test Publisher";
inline constexpr const wchar_t organization[] = L"Orvexa Test";

struct Case {
    const char *name; // <name>.exe in the fixture folder
    bool trusted;
    TrustFailure failure; // the reason the setup log gives
};

inline constexpr Case cases[] = {
    {"expected", true, TrustFailure::None},
    // another publisher of the same root
    {"otherpublisher", false, TrustFailure::SubjectDiffers},
    // the expected CN with another O
    {"otherorganization", false, TrustFailure::SubjectDiffers},
    // a CA that only shares the root's subject
    {"untrustedca", false, TrustFailure::UntrustedChain},
    {"unsigned", false, TrustFailure::NoSignature},
    // one byte of the code changed after signing
    {"byteflipped", false, TrustFailure::BrokenSignature},
    // certified for TLS servers, not for code signing
    {"wrongusage", false, TrustFailure::NoCodeSigning},
    // the signer's certificate expired, no timestamp
    {"expired", false, TrustFailure::Expired},
    // the expected CN, no O at all
    {"noorganization", false, TrustFailure::SubjectDiffers},
};

// The same fixtures expected from a publisher without an organization (an
// empty O): only a subject without any O passes.
inline constexpr Case casesWithoutOrganization[] = {
    {"noorganization", true, TrustFailure::None},
    {"expected", false, TrustFailure::SubjectDiffers}, // the expected CN, but with an O
    {"unsigned", false, TrustFailure::NoSignature},
};

// Further code of a package beside the installer (<name> with its extension):
// whether it is a PE image by its content, and whether it passes the check.
struct PackageFile {
    const char *name;
    bool peImage;
    bool trusted;
};

inline constexpr PackageFile packageFiles[] = {
    {"library.dll", true, true},          // a DLL signed by the publisher
    {"unsignedlibrary.dll", true, false}, // a DLL without a signature
    {"root.pem", false, false},           // data: needs no signature
};
} // namespace SignedInstallerCases
