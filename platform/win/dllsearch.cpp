#include "dllsearch.h"

#include <windows.h>

void restrictDllSearchPath()
{
    // SetDefaultDllDirectories exists from Windows 8 on (and on Windows 7 with
    // KB2533623); looked up by name so that the program still starts without
    // it. Without it, at least the current folder leaves the search order.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI *)(DWORD);
    constexpr DWORD searchSystem32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32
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
