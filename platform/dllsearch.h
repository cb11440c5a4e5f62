// Restricts where the process loads DLLs from to the system directory, so that
// a DLL planted next to the setup program (typically in a Downloads folder) is
// never loaded into it, nor, through it, into an elevated process. main calls
// it before anything else. Nothing to do outside Windows.
#pragma once

void restrictDllSearchPath();
