#include "elevatedlaunch.h"

#include <windows.h>

#include <shellapi.h>

bool executeAndWait(WindowHandle parent, const wchar_t *verb, const wchar_t *file,
                    const wchar_t *parameters, const wchar_t *directory, unsigned long *exitCode)
{
    // An empty file would make the shell open a folder window instead of
    // failing: refuse it before asking the shell.
    if (file == nullptr || *file == L'\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }

    SHELLEXECUTEINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = static_cast<HWND>(parent);
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = SW_SHOWNORMAL;

    const BOOL started = ShellExecuteExW(&info);
    // The shell may succeed without a process to wait for (the file was
    // handed to a program that was already running).
    if (started && info.hProcess != nullptr) {
        WaitForSingleObject(info.hProcess, INFINITE);
        if (exitCode != nullptr) {
            DWORD code = 0;
            if (GetExitCodeProcess(info.hProcess, &code))
                *exitCode = code;
        }
        CloseHandle(info.hProcess);
    }
    return started != FALSE;
}

bool runElevated(WindowHandle parent, const wchar_t *file, const wchar_t *parameters,
                 const wchar_t *directory, unsigned long *exitCode)
{
    return executeAndWait(parent, L"runas", file, parameters, directory, exitCode);
}
