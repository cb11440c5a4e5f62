// Test driver for the Win32 platform layer, cross-compiled with mingw-w64 and
// run under Wine. Usage: windriver FIXTURE_DIR (a Windows path). Prints one
// line per check and exits with the number of failed checks.
#include "dllsearch.h"
#include "elevatedlaunch.h"
#include "fileversioninfo.h"
#include "wow64.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    if (!ok)
        ++failures;
}

struct Expected {
    const wchar_t *file;
    bool fixed;
    std::uint32_t fileMS, fileLS, productMS, productLS;
    bool translation;
    std::uint32_t languageCodePage;
    const wchar_t *productName;
};

void checkVersion(const std::wstring &folder, const Expected &want)
{
    const FileVersionInfo info(folder + L"\\" + want.file);
    char what[200];
    std::snprintf(what, sizeof what, "FileVersionInfo %ls", want.file);
    const FixedFileInfo *fixed = info.fixedInfo();
    bool ok = (fixed != nullptr) == want.fixed;
    if (ok && fixed) {
        ok = fixed->dwSignature == 0xfeef04bd && fixed->dwFileVersionMS == want.fileMS &&
             fixed->dwFileVersionLS == want.fileLS && fixed->dwProductVersionMS == want.productMS &&
             fixed->dwProductVersionLS == want.productLS;
    }
    ok = ok && info.hasTranslation() == want.translation &&
         (!want.translation || info.translation() == want.languageCodePage) &&
         info.stringValue(L"ProductName") == want.productName;
    check(ok, what);
}

// The executable's own resources, linked in from app/tarvelwebsetup.rc.
void checkAppResources()
{
    HRSRC group = FindResourceW(nullptr, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    bool iconOk = false;
    if (group) {
        const auto *dir =
            static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, group)));
        const DWORD size = SizeofResource(nullptr, group);
        // GRPICONDIR: reserved, type 1, count; then 14-byte entries, width 0 meaning 256.
        if (dir && size >= 6 && dir[2] == 1) {
            const unsigned count = dir[4] | (dir[5] << 8);
            bool has256 = false;
            for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i)
                has256 = has256 || dir[6 + 14 * i] == 0;
            iconOk = count == 5 && has256;
        }
    }
    check(iconOk, "icon group IDI_ICON1 with five images, one of 256 pixels");

    HRSRC manifest =
        FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    bool manifestOk = false;
    if (manifest) {
        const char *text = static_cast<const char *>(LockResource(LoadResource(nullptr, manifest)));
        const std::string xml(text, SizeofResource(nullptr, manifest));
        manifestOk = xml.find("level=\"asInvoker\"") != std::string::npos &&
                     xml.find("uiAccess=\"false\"") != std::string::npos;
    }
    check(manifestOk, "manifest asks for asInvoker without uiAccess");

    // The driver carries the program's manifest, so Windows (here Wine) made
    // it per-monitor DPI aware before it ran: the toolkit finds the awareness
    // it would set itself and a change of monitor re-lays the window out.
    using ThreadContext = HANDLE(WINAPI *)();
    using AwarenessOf = int(WINAPI *)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto threadContext = reinterpret_cast<ThreadContext>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awarenessOf = reinterpret_cast<AwarenessOf>(
        reinterpret_cast<void *>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    const int perMonitorAware = 2; // DPI_AWARENESS_PER_MONITOR_AWARE
    check(threadContext && awarenessOf && awarenessOf(threadContext()) == perMonitorAware,
          "the manifest makes the process per-monitor DPI aware");
}

void checkDllSearch()
{
    // planted.dll lies next to the driver, as a planted DLL would next to a
    // downloaded setup program.
    HMODULE before = LoadLibraryExW(L"planted.dll", nullptr, 0x00000200); // SEARCH_APPLICATION_DIR
    check(before != nullptr, "planted.dll can be found in the program's folder");
    if (before)
        FreeLibrary(before);
    restrictDllSearchPath();
    HMODULE after = LoadLibraryW(L"planted.dll");
    check(after == nullptr, "after restrictDllSearchPath it is not loaded");
    HMODULE system = LoadLibraryW(L"version.dll");
    check(system != nullptr, "system DLLs still load");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::printf("usage: windriver FIXTURE_DIR\n");
        return 100;
    }
    const std::string narrow(argv[1]);
    const std::wstring folder(narrow.begin(), narrow.end());

    checkDllSearch();
    checkAppResources();
    check(!isWow64(), "isWow64 is false for a 64-bit process");

    const Expected files[] = {
        {L"tarvel64.exe", true, 0x00020001, 0x00000011, 0x00090008, 0x00070006, true, 0x040904b0,
         L"Tarvel"},
        {L"tarvel32.exe", true, 0x00020001, 0x00000011, 0x00090008, 0x00070006, true, 0x040904b0,
         L"Tarvel"},
        {L"russian.exe", true, 0x00050004, 0x00030002, 0x00050004, 0x00030002, true, 0x041904b0,
         L"\x0422\x0430\x0440\x0432\x0435\x043b \xd835\xdd17"},
        {L"fixedonly.exe", true, 0xffff0000, 0x000afffe, 0x00010000, 0, false, 0, L""},
        {L"notranslation.exe", true, 0x00010002, 0x00030004, 0x00010002, 0x00030004, false, 0, L""},
        {L"noversion.exe", false, 0, 0, 0, 0, false, 0, L""},
        {L"norsrc.exe", false, 0, 0, 0, 0, false, 0, L""},
        {L"missing.exe", false, 0, 0, 0, 0, false, 0, L""},
    };
    for (const Expected &want : files)
        checkVersion(folder, want);

    const std::wstring program = folder + L"\\tarvel64.exe";
    unsigned long code = 0;
    bool ok = executeAndWait(nullptr, nullptr, program.c_str(), L"7", nullptr, &code);
    check(ok && code == 7, "executeAndWait reports the exit code 7");
    code = 0;
    ok = executeAndWait(nullptr, L"open", program.c_str(), nullptr, folder.c_str(), &code);
    check(ok && code == 42, "executeAndWait with a verb and a folder reports the exit code 42");
    code = 0;
    check(runElevated(nullptr, program.c_str(), nullptr, nullptr, &code) && code == 42,
          "runElevated starts the program and reports its exit code 42");

    const DWORD start = GetTickCount();
    code = 12345;
    check(!executeAndWait(nullptr, nullptr, L"", nullptr, nullptr, &code) && code == 12345,
          "an empty path fails without touching the exit code");
    check(!runElevated(nullptr, nullptr, nullptr, nullptr), "a null path fails");
    check(!runElevated(nullptr, (folder + L"\\missing.exe").c_str(), nullptr, nullptr),
          "a missing file fails");
    check(GetTickCount() - start < 5000, "the failures return at once");

    std::printf("%d failed\n", failures);
    return failures;
}
