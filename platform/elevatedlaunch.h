// Starting a program through the system shell and waiting for it to end.
//
// Windows: ShellExecuteExW with the given verb; "runas" makes Windows ask the
// user for elevation. The call blocks until the started process has ended;
// there is no time limit. It returns the shell's success flag: false when
// nothing was started (empty path, missing file, elevation refused).
//
// POSIX (a stand-in; there is no elevation): the verb is ignored and the file
// runs with the caller's rights. A file starting with "#!" runs through its
// interpreter, a PE file through `wine` when that is on PATH; anything else,
// a missing file or an empty path fails at once. The path is handed to the
// program as an argument vector, never to a shell; parameters must be empty
// (nothing here splits a command line). exitCode gets the exit status, or
// 128 + the signal number when the program was killed.
#pragma once

using WindowHandle = void *;

bool executeAndWait(WindowHandle parent, const wchar_t *verb, const wchar_t *file,
                    const wchar_t *parameters, const wchar_t *directory, unsigned long *exitCode);

// executeAndWait with the verb "runas". exitCode, when given, gets the
// started program's exit code and is left as it was when there is none to
// fetch (nothing started, or the shell handed the file to a program that was
// already running). On POSIX it first gives the file owner-execute
// permission (a downloaded file has none).
bool runElevated(WindowHandle parent, const wchar_t *file, const wchar_t *parameters,
                 const wchar_t *directory, unsigned long *exitCode = nullptr);
