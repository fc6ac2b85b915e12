#pragma once
// Helpers shared by the Win32 implementation files.
#include <windows.h>

#include <string>

#include "platform/os/OsError.h"

namespace detail {
// Sets the last error from the system's.
inline void SetFromSystem() { OsSetLastError(GetLastError()); }
// The system half of OsSyncDirectory.
bool SysSyncDirectory(const std::string& name);
}  // namespace detail
