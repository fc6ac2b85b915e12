#pragma once
// Clocks, process and machine facts, identifiers and child processes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/OsFileSystem.h"

uint32_t OsGetTickCount();    // milliseconds, wraps after 49.7 days
uint64_t OsGetTickCount64();  // milliseconds, monotonic
OsSystemTime OsGetLocalTime();
OsSystemTime OsGetUtcTime();
void OsSleep(uint32_t milliseconds);

uint32_t OsGetProcessId();
uint32_t OsGetThreadId();
// Lowers the calling thread's scheduling priority one step below normal (background work).
bool OsLowerCurrentThreadPriority();
// Hands the heap's free pages back to the system. The allocator keeps freed memory for reuse,
// also between blocks still in use, so a process that freed much would go on holding it.
void OsReleaseFreeMemory();
// The process's resident memory in bytes (its working set on Windows); 0 when the system can't tell.
uint64_t OsGetResidentMemory();
// Memory of a mapping of its own, aligned to large pages, in small pages: only what is touched
// costs a fault (Win32: committed plain pages).
// bytes: a positive multiple of OsLargePageBytes (nullptr otherwise, or when the system refuses).
inline constexpr size_t OsLargePageBytes = size_t(2) << 20;
void* OsMapLargePages(size_t bytes);
void OsUnmapLargePages(void* block, size_t bytes);
// Faults in the pages of [block, block + bytes) of such a mapping, or of the heap, at once, for a
// caller about to write them all: one call costs a fraction of a fault per page. False where the
// system can't (Win32, older kernels): the pages then come as they are touched.
bool OsPrefaultPages(void* block, size_t bytes);
std::string OsGetComputerName();
std::string OsGetUserName();

// A random GUID in the system's in-memory layout (first three fields little-endian).
void OsNewGuid(uint8_t guid[16]);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string OsGuidToText(const uint8_t guid[16]);
std::string OsNewGuidText();

bool OsGetEnvironmentVariable(const std::string& name, std::string& value);
bool OsSetEnvironmentVariable(const std::string& name, const std::string& value);
bool OsUnsetEnvironmentVariable(const std::string& name);
std::string OsGetExecutablePath();

// A child process running `path` with `arguments` (each passed as one
// argument), inheriting the environment and the standard handles.
class OsProcess {
 public:
  OsProcess() = default;
  ~OsProcess();  // forgets the child; does not end it
  OsProcess(const OsProcess&) = delete;
  OsProcess& operator=(const OsProcess&) = delete;

  bool Start(const std::string& path, const std::vector<std::string>& arguments);
  // True when the child ended within the time-out (negative: no limit).
  bool Wait(int timeoutMs, int& exitCode);
  bool Kill();
  bool IsRunning() const { return FHandle != 0; }
  // The process id on POSIX, the process handle on Windows; 0 when none.
  intptr_t GetHandle() const { return FHandle; }

 private:
  intptr_t FHandle = 0;  // process id or handle; 0 when none
};
