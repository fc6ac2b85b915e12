#pragma once
// File-system operations. On Linux a name resolves case-insensitively within
// each directory (an existing entry whose name differs only in case is that
// entry) and "\" in names is taken as "/".
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
constexpr char OS_PATH_DELIMITER = '\\';
#else
constexpr char OS_PATH_DELIMITER = '/';
#endif

// Calendar time as the system keeps it; DayOfWeek 0 = Sunday.
struct OsSystemTime {
  uint16_t Year = 0, Month = 0, DayOfWeek = 0, Day = 0;
  uint16_t Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

struct OsFileInfo {
  std::string Name;  // without directory (listing) or as asked (OsGetFileInfo)
  bool IsDirectory = false;
  bool ReadOnly = false;
  bool Hidden = false;
  uint64_t Size = 0;
  int64_t LastWriteTime = 0;  // 100-ns units since 1601-01-01 UTC
};

// The name as this system reaches it: "\" → "/" and case resolved on Linux;
// unchanged on Windows.
std::string OsResolvePath(const std::string& name);

bool OsFileExists(const std::string& name);  // a file; directories don't count
// For a name this process made itself, in the letter case it made it: no search of the folder
// for another spelling, which on Linux costs a listing of the folder whenever the name is missing.
bool OsFileExistsExact(const std::string& name);
bool OsDirectoryExists(const std::string& name);
bool OsGetFileInfo(const std::string& name, OsFileInfo& info);
// Read-only as the system shows it (the write bits of the mode on Linux).
bool OsSetReadOnly(const std::string& name, bool readOnly);

bool OsDeleteFile(const std::string& name);
// Refuses an existing target with OS_ERROR_ALREADY_EXISTS.
bool OsRenameFile(const std::string& oldName, const std::string& newName);
// The folder's entries (files created, renamed or deleted in it) reach the disk. The fault seam
// is asked with OsFileOp::Flush and the folder's name. Windows keeps them with the files' own
// flushes: nothing to do there.
bool OsSyncDirectory(const std::string& name);
bool OsCreateDirectory(const std::string& name);  // one level
bool OsRemoveDirectory(const std::string& name);  // must be empty

// Every entry of the folder of `pattern` whose name matches its last part
// ("*" any run, "?" one character, letter case ignored; "*.*" is everything).
// "." and ".." are left out. False only when the folder can't be read.
bool OsListFolder(const std::string& pattern, std::vector<OsFileInfo>& entries);
bool OsMatchFileName(const std::string& name, const std::string& pattern);
// Names equal when letter case is ignored (Windows-1252 letters).
bool OsSameFileName(const std::string& a, const std::string& b);

// Folders end with the path delimiter only when they are a root ("/", "C:\"),
// except the temporary folder, which always ends with it.
std::string OsGetCurrentDirectory();
bool OsSetCurrentDirectory(const std::string& name);
std::string OsGetTempDirectory();
bool OsGetDiskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes);

bool OsFileTimeToSystemTime(int64_t fileTime, bool local, OsSystemTime& time);
