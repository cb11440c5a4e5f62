// The signed-installer fixtures of make-signed-installers.sh and whether the
// publisher check must accept them, for the expected publisher below; shared
// by the POSIX test and the Windows driver run under Wine.
#pragma once

namespace SignedInstallerCases
{
inline constexpr const wchar_t commonName[] = L"Tarvel Test Publisher";
inline constexpr const wchar_t organization[] = L"Orvexa Test";

struct Case {
    const char *name; // <name>.exe in the fixture folder
    bool trusted;
};

inline constexpr Case cases[] = {
    {"expected", true},
    {"otherpublisher", false},    // another publisher of the same root
    {"otherorganization", false}, // the expected CN with another O
    {"untrustedca", false},       // a CA that only shares the root's subject
    {"unsigned", false},
    {"byteflipped", false}, // one byte of the code changed after signing
    {"wrongusage", false},  // certified for TLS servers, not for code signing
    {"expired", false},     // the signer's certificate expired, no timestamp
};
} // namespace SignedInstallerCases
