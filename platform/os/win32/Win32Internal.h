#pragma once
// Helpers shared by the Win32 implementation files.
#include <windows.h>

#include "platform/os/OsError.h"

namespace detail {
// Sets the last error from the system's.
inline void SetFromSystem() { OsSetLastError(GetLastError()); }
}  // namespace detail
