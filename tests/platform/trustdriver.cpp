// Runs the Win32 publisher check against the signed-installer fixtures (their
// root trusted in the machine's Root store beforehand): the installers, an
// expected publisher without organization, and the package's other code,
// judged a PE image by its content whatever its name (a DLL copied to an
// upper-case name in a subfolder and to ".bin"); and checks that a file
// cannot be written, renamed or deleted while the check holds it, but can
// still be started.
// Prints one line per case; exit status 0 when all held.
//
// Usage: trustdriver.exe FIXTURE_FOLDER
#include "elevatedlaunch.h"
#include "installertrust.h"
#include "signedinstallercases.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
// Counts the failed reports; main returns 1 when any failed.
int failures = 0;

// Prints one PASS or FAIL line per check and adds to the count only on FAIL.
void report(bool passed, const char *what)
{
    std::printf("%s: %s\n", passed ? "PASS" : "FAIL", what);
    failures += passed ? 0 : 1;
}

// Widens each char to a wchar_t unchanged, with no code page conversion; the fixture names in the
// shared tables are plain ASCII.
std::wstring widen(const char *text)
{
    return std::wstring(text, text + std::char_traits<char>::length(text));
}
} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fputs("usage: trustdriver FIXTURE_FOLDER\n", stderr);
        return 2;
    }
    // The trailing backslash lets each fixture name be appended directly.
    const std::wstring folder = std::wstring(argv[1]) + L"\\";
    const InstallerPublisher publisher{SignedInstallerCases::commonName,
                                       SignedInstallerCases::organization, std::string()};

    // A case passes only when both the verdict and the failure reason match; the line shows the
    // expected reason and the reason actually returned.
    for (const auto &c : SignedInstallerCases::cases) {
        const std::wstring file = folder + widen(c.name) + L".exe";
        InstallerTrust trust;
        const bool trusted = trust.verify(file.c_str(), publisher);
        const std::string what = std::string(c.name) + (c.trusted ? " accepted" : " refused") +
                                 ", " + trustFailureName(c.failure) + " (got " +
                                 trustFailureName(trust.failure()) + ")";
        report(trusted == c.trusted && trust.failure() == c.failure, what.c_str());
    }

    // Same publisher with an empty organization; only the verdict is compared here, not the
    // reason.
    InstallerPublisher withoutOrganization = publisher;
    withoutOrganization.organization.clear();
    for (const auto &c : SignedInstallerCases::casesWithoutOrganization) {
        const std::wstring file = folder + widen(c.name) + L".exe";
        InstallerTrust trust;
        const bool trusted = trust.verify(file.c_str(), withoutOrganization);
        const std::string what = std::string("no organization expected: ") + c.name +
                                 (c.trusted ? " accepted" : " refused");
        report(trusted == c.trusted, what.c_str());
    }

    for (const auto &f : SignedInstallerCases::packageFiles) {
        const std::wstring file = folder + widen(f.name);
        InstallerTrust trust;
        // If hold fails, both reports below fail, because each one tests held first.
        const bool held = trust.hold(file.c_str());
        const std::string name(f.name);
        report(held && trust.holdsPeImage() == f.peImage,
               (name + (f.peImage ? " is a PE image" : " is data")).c_str());
        report(held && trust.verifyHeld(publisher) == f.trusted,
               (name + (f.trusted ? " accepted" : " refused")).c_str());
    }
    // The content decides, not the name.
    const std::wstring subfolder = folder + L"package\\bin";
    // Return values are ignored, so a folder left by an earlier run does not stop the test; a real
    // failure shows up as a failed copy below.
    CreateDirectoryW((folder + L"package").c_str(), nullptr);
    CreateDirectoryW(subfolder.c_str(), nullptr);
    const std::wstring renamed[] = {subfolder + L"\\VERSION.DLL", folder + L"package\\payload.bin"};
    for (const std::wstring &copy : renamed) {
        // FALSE as the last argument lets the copy overwrite a file left from an earlier run.
        const bool copied =
            CopyFileW((folder + L"unsignedlibrary.dll").c_str(), copy.c_str(), FALSE) != FALSE;
        InstallerTrust trust;
        const bool refused = copied && trust.hold(copy.c_str()) && trust.holdsPeImage() &&
                             !trust.verifyHeld(publisher);
        // Each wchar_t is narrowed back to char, and the fixture folder prefix is cut off, so the
        // line shows for example package\bin\VERSION.DLL.
        const std::string what = std::string(copy.begin(), copy.end()).substr(folder.size());
        report(refused, ("unsigned DLL as " + what + ": a PE image, refused").c_str());
    }

    const std::wstring expected = folder + L"expected.exe";
    {
        // The trust object lives only until the closing brace; the check after the block shows
        // that its destruction releases the file.
        InstallerTrust trust;
        report(trust.verify(expected.c_str(), publisher), "held: expected accepted");
        // The share flags allow other readers and writers, so this open can fail only because the
        // handle held by the check refuses write sharing.
        const HANDLE writer =
            CreateFileW(expected.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        report(writer == INVALID_HANDLE_VALUE, "held: cannot be opened for writing");
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        const std::wstring moved = folder + L"moved.exe";
        const bool renamed = MoveFileW(expected.c_str(), moved.c_str()) != FALSE;
        report(!renamed, "held: cannot be renamed");
        // A rename that wrongly succeeded is undone, so the steps below still find expected.exe.
        if (renamed)
            MoveFileW(moved.c_str(), expected.c_str());
        report(DeleteFileW(expected.c_str()) == FALSE, "held: cannot be deleted");
        // FILE_SHARE_READ alone fails if any open handle has write access, so success here also
        // shows that the hold does not write.
        const HANDLE reader = CreateFileW(expected.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        report(reader != INVALID_HANDLE_VALUE, "held: can still be read");
        report(trust.isStillHeld(expected.c_str()), "held: the path still names the held file");
        if (reader != INVALID_HANDLE_VALUE)
            CloseHandle(reader);
        unsigned long exitCode = 0;
        // The report expects exit status 7 for the argument "7", which shows that the program
        // really ran with its parameter.
        const bool started =
            executeAndWait(nullptr, nullptr, expected.c_str(), L"7", nullptr, &exitCode);
        report(started && exitCode == 7, "held: can be started");
    }
    // Share mode 0 asks for exclusive access, which succeeds only once no other handle to the file
    // is open.
    const HANDLE writer = CreateFileW(expected.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    report(writer != INVALID_HANDLE_VALUE, "released: can be opened for writing again");
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);

    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
