// Whether this process is a 32-bit program running on 64-bit Windows (WOW64).
// False when the system cannot tell, and always false outside Windows.
#pragma once

bool isWow64();
