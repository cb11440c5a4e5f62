/*
 * Reports WOW64 status: false when IsWow64Process fails or answers no.
 */
#include "wow64.h"

#include <windows.h>

bool isWow64()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}
