/*
 * Answers questions about files and folders and changes them through the ANSI calls of Win32.
 * Calls that report failure by returning false first keep the system's error through
 * detail::SetFromSystem or OsSetLastError, while the existence checks only answer no. Single
 * lookups and folder listings both build their OsFileInfo in FillInfo, so the two agree on what
 * counts as hidden and on sizes and times.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/os/OsCallCounts.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/win32/Win32Internal.h"

namespace {

// Joins the two 32-bit halves into one count of 100-nanosecond ticks since 1601: high 1 and low 5
// give 4294967301. OsFileTimeToSystemTime splits it again.
int64_t TicksOf(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

void FillInfo(DWORD attributes, uint64_t size, const FILETIME& written, const std::string& name,
              OsFileInfo& info) {
  info.Name = name;
  info.IsDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.ReadOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // A system file counts as hidden even without the hidden attribute.
  info.Hidden = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
  info.Size = info.IsDirectory ? 0 : size;
  info.LastWriteTime = TicksOf(written);
}

}  // namespace

// Makes no system call; the true it returns says nothing about what is on the disk.
bool detail::SysSyncDirectory(const std::string& name) {
  (void)name;
  return true;
}

std::string OsResolvePath(const std::string& name) { return name; }

// A failed lookup of whatever kind reads as "no such file", and the last error is not passed on.
bool OsFileExists(const std::string& name) {
  DWORD a = GetFileAttributesA(name.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The system finds a name whatever its case.
bool OsFileExistsExact(const std::string& name) { return OsFileExists(name); }

bool OsDirectoryExists(const std::string& name) {
  DWORD a = GetFileAttributesA(name.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so without the first
  // test a missing name would pass for a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// On failure info is left as it was. Name becomes the name as passed in, path included, whereas
// OsListFolder gives the bare entry name.
bool OsGetFileInfo(const std::string& name, OsFileInfo& info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) {
    detail::SetFromSystem();
    return false;
  }
  uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  FillInfo(data.dwFileAttributes, size, data.ftLastWriteTime, name, info);
  return true;
}

bool OsSetReadOnly(const std::string& name, bool readOnly) {
  DWORD a = GetFileAttributesA(name.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    detail::SetFromSystem();
    return false;
  }
  a = readOnly ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  // Clearing the only attribute leaves 0, and FILE_ATTRIBUTE_NORMAL is how the system spells
  // "none".
  if (!SetFileAttributesA(name.c_str(), a == 0 ? FILE_ATTRIBUTE_NORMAL : a)) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

// The system refuses to delete a read-only file, so a caller clears that mark with OsSetReadOnly
// first, as the test folder's cleanup does.
bool OsDeleteFile(const std::string& name) {
  if (!DeleteFileA(name.c_str())) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

// MoveFileA does not replace an existing file: a taken new name makes the rename fail.
bool OsRenameFile(const std::string& oldName, const std::string& newName) {
  if (oldName != newName && OsSameFileName(oldName, newName)) {
    // Only the letter case changes; some file systems take that for "no
    // change", so the file goes through a passing name.
    std::string passing = oldName + ".~" + std::to_string(GetCurrentProcessId());
    if (!MoveFileA(oldName.c_str(), passing.c_str())) {
      detail::SetFromSystem();
      return false;
    }
    if (MoveFileA(passing.c_str(), newName.c_str())) return true;
    // Keep the error before moving the file back, since that second move can overwrite the
    // system's last error.
    detail::SetFromSystem();
    MoveFileA(passing.c_str(), oldName.c_str());
    return false;
  }
  if (!MoveFileA(oldName.c_str(), newName.c_str())) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

bool OsCreateDirectory(const std::string& name) {
  if (!CreateDirectoryA(name.c_str(), nullptr)) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

// Only an empty folder can be removed; the caller deletes the contents first.
bool OsRemoveDirectory(const std::string& name) {
  if (!RemoveDirectoryA(name.c_str())) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

bool OsListFolder(const std::string& pattern, std::vector<OsFileInfo>& entries) {
  entries.clear();
  // "C:\data\*.dat" splits into "C:\data\" and "*.dat", and "C:*.dat" into "C:" and "*.dat".
  // Without a separator the whole pattern is the mask and the current folder is listed.
  size_t slash = pattern.find_last_of("\\/:");
  std::string dir = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // Every entry, matched here: the system's own matching also looks at
  // short names, which the other build doesn't have.
  WIN32_FIND_DATAA data;
  OsCountCall(detail::OsCall::Listing);
  HANDLE find = FindFirstFileA((dir + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // Nothing found is an empty list and a success; other errors, such as a missing folder, fail.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return true;
    OsSetLastError(error);
    return false;
  }
  do {
    std::string name = data.cFileName;
    // In a do-while loop, continue still evaluates the condition, so a skipped entry moves on to
    // the next one.
    if (name == "." || name == ".." || !OsMatchFileName(name, mask)) continue;
    OsFileInfo info;
    uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    FillInfo(data.dwFileAttributes, size, data.ftLastWriteTime, name, info);
    entries.push_back(std::move(info));
  } while (FindNextFileA(find, &data));
  FindClose(find);
  // File systems differ in the order they list entries. Sorting by bytes makes it the same
  // everywhere, with "B" before "a".
  std::sort(entries.begin(), entries.end(),
            [](const OsFileInfo& a, const OsFileInfo& b) { return a.Name < b.Name; });
  return true;
}

std::string OsGetCurrentDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  // For a buffer that is too small the call returns the size it needs, hence the upper check.
  if (n == 0 || n >= sizeof buffer) {
    detail::SetFromSystem();
    return std::string();
  }
  return std::string(buffer, n);
}

bool OsSetCurrentDirectory(const std::string& name) {
  if (!SetCurrentDirectoryA(name.c_str())) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

std::string OsGetTempDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  if (n == 0 || n >= sizeof buffer) return ".\\";
  std::string dir(buffer, n);
  // Callers append a file name directly, so the result must end in a backslash.
  if (dir.back() != '\\') dir += '\\';
  return dir;
}

bool OsGetDiskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) {
  ULARGE_INTEGER available, total, totalFree;
  // The first figure is what the calling user may still use, which a quota can make smaller than
  // the disk's free space. An empty path asks about the current folder's disk.
  if (!GetDiskFreeSpaceExA(path.empty() ? nullptr : path.c_str(), &available, &total, &totalFree)) {
    detail::SetFromSystem();
    return false;
  }
  freeBytes = available.QuadPart;
  totalBytes = total.QuadPart;
  return true;
}

// Writes time only once the conversions have succeeded. A negative fileTime has the top bit set,
// which the system rejects, so it returns false.
bool OsFileTimeToSystemTime(int64_t fileTime, bool local, OsSystemTime& time) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime));
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(fileTime) >> 32);
  SYSTEMTIME utc, st;
  if (!FileTimeToSystemTime(&ft, &utc)) {
    detail::SetFromSystem();
    return false;
  }
  st = utc;
  if (local && !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &st)) {
    detail::SetFromSystem();
    return false;
  }
  time.Year = st.wYear;
  time.Month = st.wMonth;
  time.DayOfWeek = st.wDayOfWeek;
  time.Day = st.wDay;
  time.Hour = st.wHour;
  time.Minute = st.wMinute;
  time.Second = st.wSecond;
  time.Milliseconds = st.wMilliseconds;
  return true;
}
