/*
 * Answers false without asking the system, since WOW64 belongs to Windows.
 */
#include "wow64.h"

bool isWow64()
{
    return false;
}
