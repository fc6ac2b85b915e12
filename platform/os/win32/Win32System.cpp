/*
 * Wraps the Win32 calls for time, memory, identity, environment and child processes in plain
 * types, so callers see OsSystemTime, std::string and bool instead of Windows structures. The text
 * queries give an empty string on failure, while the environment and process calls return false
 * and leave the reason in the last-error state. An OsProcess owns one process handle: Start fills
 * it, Kill uses it, and a successful Wait or the destructor closes it.
 */
#include <windows.h>
#include <objbase.h>
#include <psapi.h>

#include <vector>

#include "platform/os/MemoryPolicy.h"
#include "platform/os/OsError.h"
#include "platform/os/OsSystem.h"
#include "platform/os/win32/Win32Internal.h"

namespace {

// The numbering stays that of SYSTEMTIME: months count from 1 and DayOfWeek from 0 for Sunday.
OsSystemTime FromSystemTime(const SYSTEMTIME& st) {
  OsSystemTime t;
  t.Year = st.wYear;
  t.Month = st.wMonth;
  t.DayOfWeek = st.wDayOfWeek;
  t.Day = st.wDay;
  t.Hour = st.wHour;
  t.Minute = st.wMinute;
  t.Second = st.wSecond;
  t.Milliseconds = st.wMilliseconds;
  return t;
}

// One argument as the C runtime's command-line parser reads it back.
std::string QuoteArgument(const std::string& arg) {
  // An empty argument has to be quoted, or it would vanish between two spaces and shift the ones
  // after it.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
      backslashes = 0;
    } else {
      // Backslashes are literal unless a quote follows them, so any other character ends the run.
      backslashes = 0;
    }
    out += c;
  }
  out.append(backslashes, '\\');
  out += '"';
  return out;
}

}  // namespace

// Wraps to 0 after about 49.7 days; compare by unsigned difference, or use the 64-bit count.
uint32_t OsGetTickCount() { return GetTickCount(); }
uint64_t OsGetTickCount64() { return GetTickCount64(); }

OsSystemTime OsGetLocalTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return FromSystemTime(st);
}

OsSystemTime OsGetUtcTime() {
  SYSTEMTIME st;
  GetSystemTime(&st);
  return FromSystemTime(st);
}

void OsSleep(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t OsGetProcessId() { return GetCurrentProcessId(); }
uint32_t OsGetThreadId() { return GetCurrentThreadId(); }

bool OsLowerCurrentThreadPriority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

// The working set in bytes, or 0 when the query fails.
uint64_t OsGetResidentMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

void OsReleaseFreeMemory() { HeapCompact(GetProcessHeap(), 0); }

// The process heap keeps what it can reuse by its own measure.
void OsApplyMemoryPolicy(const TMemoryPolicy&) {}

// Large pages need a privilege the process seldom has: plain pages, in a block of their own.
void* OsMapLargePages(size_t bytes) {
  if (bytes == 0 || bytes % OsLargePageBytes != 0) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// MEM_RELEASE demands a size of 0 and frees the whole reservation, so block must be the address
// OsMapLargePages returned.
void OsUnmapLargePages(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

bool OsPrefaultPages(void*, size_t) { return false; }

std::string OsGetComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof name;
  if (!GetComputerNameA(name, &size)) return std::string();
  // On success size leaves out the terminator here, whereas GetUserNameA below counts it, hence
  // the size - 1 there.
  return std::string(name, size);
}

std::string OsGetUserName() {
  char name[257];
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size) || size == 0) return std::string();
  return std::string(name, size - 1);
}

void OsNewGuid(uint8_t guid[16]) {
  GUID g;
  if (CoCreateGuid(&g) != S_OK) {
    // Never a constant: the time and counter still differ between calls.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    g.Data1 = static_cast<unsigned long>(counter.QuadPart) ^ GetCurrentProcessId();
    g.Data2 = static_cast<unsigned short>(counter.QuadPart >> 32);
    g.Data3 = 0x4000 | static_cast<unsigned short>(GetTickCount() & 0x0FFF);
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(counter.QuadPart >> (i * 5));
    g.Data4[0] = static_cast<unsigned char>((g.Data4[0] & 0x3F) | 0x80);
  }
  // The first three fields are stored low byte first whatever their source: Data1 0x11223344
  // becomes 44 33 22 11. Data4 is already a byte sequence and keeps its order.
  for (int i = 0; i < 4; ++i) guid[i] = static_cast<uint8_t>(g.Data1 >> (8 * i));
  guid[4] = static_cast<uint8_t>(g.Data2);
  guid[5] = static_cast<uint8_t>(g.Data2 >> 8);
  guid[6] = static_cast<uint8_t>(g.Data3);
  guid[7] = static_cast<uint8_t>(g.Data3 >> 8);
  for (int i = 0; i < 8; ++i) guid[8 + i] = g.Data4[i];
}

bool OsGetEnvironmentVariable(const std::string& name, std::string& value) {
  DWORD n = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  // Even an empty variable needs one byte for its terminator, so 0 means the lookup failed.
  if (n == 0) {
    detail::SetFromSystem();
    return false;
  }
  std::vector<char> buffer(n);
  // The first call counted the terminator and this one does not: for abc, n goes from 4 to 3.
  n = GetEnvironmentVariableA(name.c_str(), buffer.data(), n);
  value.assign(buffer.data(), n);
  return true;
}

bool OsSetEnvironmentVariable(const std::string& name, const std::string& value) {
  if (!SetEnvironmentVariableA(name.c_str(), value.c_str())) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

bool OsUnsetEnvironmentVariable(const std::string& name) {
  // A null value deletes the variable; an empty string would leave it defined.
  if (!SetEnvironmentVariableA(name.c_str(), nullptr)) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

std::string OsGetExecutablePath() {
  char path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result that fills the buffer means the path was cut, so nothing is returned rather than a
  // wrong path.
  if (n == 0 || n >= sizeof path) return std::string();
  return std::string(path, n);
}

OsProcess::~OsProcess() {
  // Closing the handle does not stop the child, which runs on unobserved.
  if (FHandle != 0) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

bool OsProcess::Start(const std::string& path, const std::vector<std::string>& arguments) {
  std::string commandLine = QuoteArgument(path);
  for (const std::string& a : arguments) commandLine += " " + QuoteArgument(a);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi)) {
    detail::SetFromSystem();
    return false;
  }
  CloseHandle(pi.hThread);
  // The old handle is given up only once the new process exists, so a failed Start leaves the
  // earlier one open to Wait and Kill.
  if (FHandle != 0) CloseHandle(reinterpret_cast<HANDLE>(FHandle));
  FHandle = reinterpret_cast<intptr_t>(pi.hProcess);
  return true;
}

// A negative timeout waits without limit and 0 only polls. After a timeout the handle stays open,
// so Wait can be called again; after success it is closed, and a second Wait fails with
// OS_ERROR_INVALID_HANDLE. exitCode is written only on success.
bool OsProcess::Wait(int timeoutMs, int& exitCode) {
  if (FHandle == 0) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return false;
  }
  HANDLE h = reinterpret_cast<HANDLE>(FHandle);
  DWORD rc = WaitForSingleObject(h, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (rc == WAIT_TIMEOUT) {
    OsSetLastError(OS_ERROR_TIMEOUT);
    return false;
  }
  DWORD code = 0;
  if (rc != WAIT_OBJECT_0 || !GetExitCodeProcess(h, &code)) {
    detail::SetFromSystem();
    return false;
  }
  exitCode = static_cast<int>(code);
  CloseHandle(h);
  FHandle = 0;
  return true;
}

// The child gets exit code 1. Termination may still be under way on return, and the handle stays
// open, so Wait can follow to see the end.
bool OsProcess::Kill() {
  if (FHandle == 0 || !TerminateProcess(reinterpret_cast<HANDLE>(FHandle), 1)) {
    OsSetLastError(FHandle == 0 ? OS_ERROR_INVALID_HANDLE : GetLastError());
    return false;
  }
  return true;
}
