#pragma once
// Helpers shared by the POSIX implementation files.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/os/OsCallCounts.h"

namespace detail {
uint32_t MapErrno(int error);        // file-system errors
uint32_t MapSocketErrno(int error);  // socket errors
// Sets the last error from errno; for ENOENT tells a missing file from a
// missing folder on the way to it.
void SetErrnoError(int error, const std::string& path = std::string());
void SetSocketErrnoError(int error);
// The parent folder part of a path ("." for a bare name).
std::string ParentOf(const std::string& path);
// The environment is one unguarded block in the C library: every read and change of ours goes
// through this, and a read copies the value before the lock is let go. False when not set.
bool ReadEnvironment(const std::string& name, std::string& value);
// The system half of OsSyncDirectory.
bool SysSyncDirectory(const std::string& name);

// Status queries, counted for the audits of what a piece of work asks the system.
inline int StatPath(const char* path, struct stat* st) {
  OsCountCall(OsCall::Lookup);
  return ::stat(path, st);
}
inline int LstatPath(const char* path, struct stat* st) {
  OsCountCall(OsCall::Lookup);
  return ::lstat(path, st);
}
// The name as this system reaches it (OsResolvePath) and its status: one query when the name is
// there as given. False with errno set when it is not there at all. Without followLink a link
// is looked at itself.
bool StatResolved(const std::string& name, std::string& path, struct stat& st, bool followLink = true);
// Views of files no handle of this process reads any more, by file: a later open of the same
// file takes its view over instead of mapping again. A view parked over one of the same file
// keeps the longer; past a few files the oldest ends.
void ParkView(dev_t dev, ino_t ino, const uint8_t* base, uint64_t length);
bool TakeParkedView(dev_t dev, ino_t ino, const uint8_t*& base, uint64_t& length);
// Ends the file's parked view, if any: deleting the file frees its storage then.
void DropParkedView(dev_t dev, ino_t ino);
inline int StatHandle(int fd, struct stat* st) {
  OsCountCall(OsCall::Lookup);
  return ::fstat(fd, st);
}
}  // namespace detail
