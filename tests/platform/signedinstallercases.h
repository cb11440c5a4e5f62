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
};
} // namespace SignedInstallerCases
