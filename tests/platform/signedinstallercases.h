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
    {"byteflipped", false},    // one byte of the code changed after signing
    {"wrongusage", false},     // certified for TLS servers, not for code signing
    {"expired", false},        // the signer's certificate expired, no timestamp
    {"noorganization", false}, // the expected CN, no O at all
};

// The same fixtures expected from a publisher without an organization (an
// empty O): only a subject without any O passes.
inline constexpr Case casesWithoutOrganization[] = {
    {"noorganization", true},
    {"expected", false}, // the expected CN, but with an O
    {"unsigned", false},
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
