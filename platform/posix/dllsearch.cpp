#include "dllsearch.h"

// The dynamic loader here does not search the program's folder on its own.
void restrictDllSearchPath() {}
