/*
 * Carries out file, folder, disk-space and file-time requests on POSIX for callers whose names may
 * use backslashes or differ in letter case from what is on disk. Most names first pass through
 * OsResolvePath, directly or by way of detail::StatResolved, which tries the spelling given before
 * it searches folders. The system call then works on the resolved path. Operations that fail
 * return false, or an empty string, after recording a last error, while the existence checks just
 * answer false.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/os/OsError.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/posix/PosixInternal.h"

namespace {

constexpr int64_t kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in 100-ns units since 1601

// An empty dir stands for the current folder and adds no slash, so a relative path stays relative.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A path that ends in a slash has an empty base name: "a/b/" gives "".
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// listed: whether the folder could be read at all.
bool FindCaseInsensitive(const std::string& dir, const std::string& name, std::string& found,
                         bool* listed = nullptr) {
  OsCountCall(detail::OsCall::Listing);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  // Set before the early return, so a caller can tell an unreadable folder from one without a
  // match.
  if (listed != nullptr) *listed = d != nullptr;
  if (!d) return false;
  bool ok = false;
  while (dirent* e = ::readdir(d)) {
    // The first match in readdir order wins, and that order is unspecified when several entries
    // differ only in case.
    if (OsSameFileName(e->d_name, name)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

void FillInfo(const struct stat& st, const std::string& name, OsFileInfo& info) {
  info.Name = name;
  info.IsDirectory = S_ISDIR(st.st_mode);
  // Read-only means that nobody has a write bit: 0444 counts, 0644 does not. Whether this process
  // may write is not considered.
  info.ReadOnly = (st.st_mode & 0222) == 0;
  std::string base = BaseName(name);
  info.Hidden = !base.empty() && base[0] == '.' && base != "." && base != "..";
  info.Size = info.IsDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  // A time 1 s and 500 ns after 1970 adds 10000000 + 5 ticks to the epoch constant.
  info.LastWriteTime = kUnixEpochTicks + static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000LL +
                       st.st_mtim.tv_nsec / 100;
}

}  // namespace

// Has no failure result: whatever can't be matched comes back as given, with slashes converted.
// Callers learn that a name is missing from their own system call afterwards.
std::string OsResolvePath(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  struct stat st;
  // The link itself is queried, so a dangling link counts as present and keeps its spelling.
  if (path.empty() || detail::LstatPath(path.c_str(), &st) == 0) return path;
  // Mostly only the last name is missing (a journal looked for beside its table): its folder,
  // found as given, is searched alone, without a look at every folder above it.
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash + 1 < path.size()) {
    // For "/name" the substring would be empty, which FindCaseInsensitive reads as the current
    // folder, so the root is named outright.
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string last = path.substr(slash + 1);
    if (last != "." && last != "..") {
      std::string found;
      bool listed = false;
      if (FindCaseInsensitive(folder, last, found, &listed)) return Join(folder, found);
      // The folder was readable and holds no match, so a walk from the top could add nothing. Only
      // an unreadable folder, perhaps one given in the wrong case, goes on to the walk.
      if (listed) return path;
    }
  }
  // Walks part by part, correcting each against the disk. With "/data/orders.db" on disk,
  // "/Data/ORDERS.DB" starts at "/", finds "data" there, then finds "orders.db" inside "/data".
  std::string result;
  size_t i = 0;
  if (path[0] == '/') {
    result = "/";
    i = 1;
  }
  while (i < path.size()) {
    size_t next = path.find('/', i);
    std::string part = path.substr(i, next == std::string::npos ? std::string::npos : next - i);
    i = next == std::string::npos ? path.size() : next + 1;
    if (part.empty()) continue;
    std::string candidate = Join(result, part);
    // An exact spelling wins over a match in another case, and a folder is listed only when the
    // exact name is missing.
    if (part != "." && part != ".." && detail::LstatPath(candidate.c_str(), &st) != 0) {
      std::string found;
      if (!FindCaseInsensitive(result, part, found)) {
        // Nothing to resolve from here on: the rest keeps the case it was given.
        std::string rest = i < path.size() ? path.substr(i) : std::string();
        return rest.empty() ? candidate : Join(candidate, rest);
      }
      candidate = Join(result, found);
    }
    result = candidate;
  }
  // Splitting into parts loses a final slash, so it is put back.
  if (path.back() == '/' && !result.empty() && result.back() != '/') result += '/';
  return result;
}

namespace detail {

bool StatResolved(const std::string& name, std::string& path, struct stat& st, bool followLink) {
  const auto query = followLink ? StatPath : LstatPath;
  // Filled in even on failure, because callers pass path on to SetErrnoError.
  path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (query(path.c_str(), &st) == 0) return true;
  // Only a missing name is worth a search; other errors, such as denied access, go back with errno
  // untouched.
  if (errno != ENOENT) return false;
  std::string resolved = OsResolvePath(name);
  if (resolved == path) {
    // The search made system calls of its own that may have changed errno, so the original reason
    // is restored.
    errno = ENOENT;
    return false;
  }
  path = std::move(resolved);
  return query(path.c_str(), &st) == 0;
}

}  // namespace detail

bool OsFileExists(const std::string& name) {
  std::string path;
  struct stat st;
  return detail::StatResolved(name, path, st) && !S_ISDIR(st.st_mode);
}

// Converts slashes but does no search by case, unlike OsFileExists.
bool OsFileExistsExact(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  struct stat st;
  return detail::StatPath(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool OsDirectoryExists(const std::string& name) {
  std::string path;
  struct stat st;
  return detail::StatResolved(name, path, st) && S_ISDIR(st.st_mode);
}

bool OsGetFileInfo(const std::string& name, OsFileInfo& info) {
  std::string path;
  struct stat st;
  if (!detail::StatResolved(name, path, st)) {
    detail::SetErrnoError(errno, path);
    return false;
  }
  FillInfo(st, name, info);
  return true;
}

bool OsSetReadOnly(const std::string& name, bool readOnly) {
  std::string path;
  struct stat st;
  if (!detail::StatResolved(name, path, st)) {
    detail::SetErrnoError(errno, path);
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  // Setting clears every write bit, clearing gives back the owner's alone: 0664 becomes 0444, then
  // 0644.
  mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | 0200);
  if (::chmod(path.c_str(), mode) != 0) {
    detail::SetErrnoError(errno, path);
    return false;
  }
  return true;
}

bool OsDeleteFile(const std::string& name) {
  std::string path;
  struct stat st;
  // Links are not followed, so deleting a link removes the link and leaves its target.
  if (!detail::StatResolved(name, path, st, false)) {
    detail::SetErrnoError(errno, path);
    return false;
  }
  // A folder or a read-only file can't be deleted as a file.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (st.st_mode & 0222) == 0)) {
    OsSetLastError(OS_ERROR_ACCESS_DENIED);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    detail::SetErrnoError(errno, path);
    return false;
  }
  // Uses the device and inode read before the unlink, since the name can no longer be queried. A
  // link's inode is its own, not that of the file it points to.
  if (!S_ISLNK(st.st_mode)) detail::DropParkedView(st.st_dev, st.st_ino);
  return true;
}

bool detail::SysSyncDirectory(const std::string& name) {
  const std::string path = OsResolvePath(name.empty() ? std::string(".") : name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    detail::SetErrnoError(errno, path);
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  // Saved before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (!synced) detail::SetErrnoError(error, path);
  return synced;
}

bool OsRenameFile(const std::string& oldName, const std::string& newName) {
  std::string source;
  struct stat sourceStat, targetStat;
  if (!detail::StatResolved(oldName, source, sourceStat, false)) {
    detail::SetErrnoError(errno, source);
    return false;
  }
  std::string target = OsResolvePath(newName);
  if (detail::LstatPath(target.c_str(), &targetStat) == 0) {
    // The same device and inode mean that the search by case led back to the source itself.
    bool sameEntry = sourceStat.st_dev == targetStat.st_dev && sourceStat.st_ino == targetStat.st_ino;
    if (!sameEntry) {
      OsSetLastError(OS_ERROR_ALREADY_EXISTS);
      return false;
    }
    // Only the letter case changes: the new name keeps the case it was given.
    std::string normalised = newName;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    // Renaming "data/Orders.db" to "data/ORDERS.DB" resolves the target to the existing
    // "data/Orders.db"; joining its parent with the requested last name restores "data/ORDERS.DB".
    target = Join(detail::ParentOf(target), BaseName(normalised));
    // With identical spellings there is nothing to do, and the no-replace rename below would fail
    // with EEXIST.
    if (target == source) return true;
  }
  // The kernel checks and renames in one step, so a target created since the query above is not
  // overwritten.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  int error = errno;
  if (error == EEXIST) {
    OsSetLastError(OS_ERROR_ALREADY_EXISTS);
    return false;
  }
  if (error == EINVAL || error == ENOSYS) {
    // File systems without the no-replace flag: the check above has to do.
    if (::rename(source.c_str(), target.c_str()) == 0) return true;
    error = errno;
  }
  detail::SetErrnoError(error, target);
  return false;
}

bool OsCreateDirectory(const std::string& name) {
  // Resolving first makes "Data" collide with an existing "data" instead of creating a second
  // folder beside it.
  std::string path = OsResolvePath(name);
  if (::mkdir(path.c_str(), 0777) != 0) {
    if (errno == EEXIST)
      OsSetLastError(OS_ERROR_ALREADY_EXISTS);
    else
      detail::SetErrnoError(errno, path);
    return false;
  }
  return true;
}

bool OsRemoveDirectory(const std::string& name) {
  std::string path = OsResolvePath(name);
  if (::rmdir(path.c_str()) != 0) {
    // From rmdir, EEXIST means that the folder still has entries, not that a name is taken as with
    // mkdir.
    if (errno == ENOTDIR)
      OsSetLastError(OS_ERROR_DIRECTORY);
    else if (errno == EEXIST)
      OsSetLastError(OS_ERROR_DIR_NOT_EMPTY);
    else
      detail::SetErrnoError(errno, path);
    return false;
  }
  return true;
}

bool OsListFolder(const std::string& pattern, std::vector<OsFileInfo>& entries) {
  entries.clear();
  std::string normalised = pattern;
  std::replace(normalised.begin(), normalised.end(), '\\', '/');
  size_t slash = normalised.find_last_of('/');
  // Keeps the slash, so the root stays "/": "data\*.db" splits into "data/" and "*.db". Without a
  // slash dir is empty and the current folder is listed.
  std::string dir = slash == std::string::npos ? std::string() : normalised.substr(0, slash + 1);
  std::string mask = slash == std::string::npos ? normalised : normalised.substr(slash + 1);
  if (!dir.empty()) dir = OsResolvePath(dir);
  OsCountCall(detail::OsCall::Listing);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    int error = errno;
    OsSetLastError(error == ENOENT || error == ENOTDIR ? OS_ERROR_PATH_NOT_FOUND
                                                       : detail::MapErrno(error));
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !OsMatchFileName(name, mask)) continue;
    struct stat st;
    if (detail::StatPath(Join(dir, name).c_str(), &st) != 0) continue;  // dangling link, or gone meanwhile
    OsFileInfo info;
    FillInfo(st, name, info);
    entries.push_back(std::move(info));
  }
  ::closedir(d);
  // readdir promises no order. This one compares bytes, so "B" comes before "a". No match at all
  // still returns true with an empty list.
  std::sort(entries.begin(), entries.end(),
            [](const OsFileInfo& a, const OsFileInfo& b) { return a.Name < b.Name; });
  return true;
}

std::string OsGetCurrentDirectory() {
  // A path that does not fit with its terminator makes getcwd fail, and the result is empty.
  std::string buffer(4096, '\0');
  if (!::getcwd(buffer.data(), buffer.size())) {
    detail::SetErrnoError(errno);
    return std::string();
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

bool OsSetCurrentDirectory(const std::string& name) {
  std::string path = OsResolvePath(name);
  if (::chdir(path.c_str()) != 0) {
    // A missing folder is reported like a name that is not a folder.
    detail::SetErrnoError(errno == ENOENT ? ENOTDIR : errno, path);
    return false;
  }
  return true;
}

std::string OsGetTempDirectory() {
  std::string dir;
  if (!detail::ReadEnvironment("TMPDIR", dir) || dir.empty()) dir = "/tmp";
  // The result always ends in a slash, so a file name can be appended directly.
  if (dir.back() != '/') dir += '/';
  return dir;
}

bool OsGetDiskFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) {
  std::string resolved = OsResolvePath(path.empty() ? std::string(".") : path);
  struct statvfs vfs;
  if (::statvfs(resolved.c_str(), &vfs) != 0) {
    detail::SetErrnoError(errno, resolved);
    return false;
  }
  // Counts the blocks open to unprivileged users, in f_frsize units; widening first keeps the
  // product in 64 bits.
  freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  return true;
}

bool OsFileTimeToSystemTime(int64_t fileTime, bool local, OsSystemTime& time) {
  int64_t sinceEpoch = fileTime - kUnixEpochTicks;
  int64_t seconds = sinceEpoch / 10000000LL;
  int64_t rest = sinceEpoch % 10000000LL;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 tick gives 0 s and rest
  // -1, corrected to -1 s and 9999999, which is 23:59:59.999 UTC on 31 December 1969.
  if (rest < 0) {
    rest += 10000000LL;
    --seconds;
  }
  time_t t = static_cast<time_t>(seconds);
  struct tm parts;
  if (!(local ? ::localtime_r(&t, &parts) : ::gmtime_r(&t, &parts))) {
    OsSetLastError(OS_ERROR_INVALID_PARAMETER);
    return false;
  }
  time.Year = static_cast<uint16_t>(parts.tm_year + 1900);
  time.Month = static_cast<uint16_t>(parts.tm_mon + 1);
  time.DayOfWeek = static_cast<uint16_t>(parts.tm_wday);
  time.Day = static_cast<uint16_t>(parts.tm_mday);
  time.Hour = static_cast<uint16_t>(parts.tm_hour);
  time.Minute = static_cast<uint16_t>(parts.tm_min);
  time.Second = static_cast<uint16_t>(parts.tm_sec);
  time.Milliseconds = static_cast<uint16_t>(rest / 10000);
  return true;
}
