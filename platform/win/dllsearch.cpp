#include "dllsearch.h"

#include <windows.h>

#include <delayimp.h>

#include <cstring>

namespace
{
constexpr DWORD searchSystem32 = 0x00000800;   // LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD searchDllLoadDir = 0x00000100; // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR

// Loads a delay-loaded system DLL by its full path in the system folder, so
// that the executable's own folder is never searched for it, also when it is
// first needed before main has restricted the search path. Its own
// dependencies come from the system folder too.
HMODULE loadFromSystemFolder(const char *name)
{
    wchar_t path[MAX_PATH];
    const UINT folderLength = GetSystemDirectoryW(path, MAX_PATH);
    const std::size_t nameLength = std::strlen(name);
    if (folderLength == 0 || folderLength + 1 + nameLength >= MAX_PATH)
        return nullptr;
    std::size_t at = folderLength;
    path[at++] = L'\\';
    for (std::size_t i = 0; i < nameLength; ++i)
        path[at++] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    path[at] = L'\0';
    HMODULE module = LoadLibraryExW(path, nullptr, searchDllLoadDir | searchSystem32);
    // Windows 7 without KB2533623 knows neither flag: the altered search path
    // then starts in the DLL's own folder, the system folder.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

FARPROC WINAPI delayLoadHook(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    HMODULE module = loadFromSystemFolder(info->szDll);
    // Returning nothing would make the delay-load helper look for the DLL by
    // its bare name, in the program's folder first: end the process instead,
    // as a missing load-time import would have.
    if (module == nullptr)
        TerminateProcess(GetCurrentProcess(), ERROR_MOD_NOT_FOUND);
    return reinterpret_cast<FARPROC>(module);
}
} // namespace

// The delay-load helper of the C runtime calls this before it loads a DLL.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = delayLoadHook;
}

void restrictDllSearchPath()
{
    // SetDefaultDllDirectories exists from Windows 8 on (and on Windows 7 with
    // KB2533623); looked up by name so that the program still starts without
    // it. Without it, at least the current folder leaves the search order.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI *)(DWORD);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const FARPROC found = kernel32 ? GetProcAddress(kernel32, "SetDefaultDllDirectories") : nullptr;
    if (found) {
        auto setDefaultDllDirectories =
            reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found));
        if (setDefaultDllDirectories(searchSystem32))
            return;
    }
    SetDllDirectoryW(L"");
}
