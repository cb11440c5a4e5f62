// Restricts where the process loads DLLs from to the system directory, so that
// a DLL planted next to the setup program (typically in a Downloads folder) is
// never loaded into it, nor, through it, into an elevated process. main calls
// it before anything else. Nothing to do outside Windows.
//
// On Windows the same file holds the delay-load hook: every system DLL that
// is not a KnownDLL is delay-loaded (cmake/TarvelDelayLoad.cmake), and the
// hook loads it by its full path in the system folder, also before main.
#pragma once

void restrictDllSearchPath();
