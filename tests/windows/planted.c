/* A DLL planted beside the setup programs under the name of a system DLL that
 * they use and that is not a KnownDLL (userenv.dll; not version.dll, which
 * Wine's own user32 imports). When it is loaded, it leaves a marker file
 * "planted-dll-loaded" in its folder. It offers the function the programs
 * import from userenv.dll, failing, so that a program importing it at load
 * time starts with it, as it would on Windows. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        WCHAR path[MAX_PATH + 32];
        DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
        while (length > 0 && path[length - 1] != L'\\')
            --length;
        if (length > 0 && length < MAX_PATH) {
            lstrcpyW(path + length, L"planted-dll-loaded");
            HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, NULL);
            if (marker != INVALID_HANDLE_VALUE)
                CloseHandle(marker);
        }
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI
    GetUserProfileDirectoryW(HANDLE token, LPWSTR directory, LPDWORD size)
{
    (void)token;
    (void)directory;
    (void)size;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
