/* Stands in for the downloaded installer in the Wine tests. It appends its own
 * path to the file named by TARVEL_TEST_RECORD and, when TARVEL_TEST_HOLD is
 * set, waits (at most two minutes) until that file exists, so that the test
 * can look at the setup program while the installer runs. Exits with 7.
 * Built as a GUI program, as installers are: no console window. */
#include <windows.h>

#include <stdio.h>

int main(void)
{
    wchar_t self[MAX_PATH];
    wchar_t record[MAX_PATH];
    wchar_t hold[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    if (GetEnvironmentVariableW(L"TARVEL_TEST_RECORD", record, MAX_PATH)) {
        FILE *out = _wfopen(record, L"a");
        if (out) {
            fprintf(out, "ran %ls\n", self);
            fclose(out);
        }
    }
    if (GetEnvironmentVariableW(L"TARVEL_TEST_HOLD", hold, MAX_PATH)) {
        for (int i = 0; i < 1200 && GetFileAttributesW(hold) == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(100);
    }
    return 7;
}
