// Files on Windows: the system's own share modes and byte-range locks
// already have the semantics the rest of the system expects.
#include <windows.h>

#include <climits>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/win32/Win32Internal.h"

namespace detail {
struct OsFileState {
  HANDLE Handle = INVALID_HANDLE_VALUE;
  HANDLE Section = nullptr;  // the mapping object behind the view, when there is one
};
}  // namespace detail

namespace {

constexpr DWORD kChunk = 1u << 30;

}  // namespace

bool OsFile::Open(const std::string& name, OsOpenMode mode, OsAccess access, OsShare share,
                  uint32_t flags) {
  Close();
  DWORD desired = GENERIC_READ | (access == OsAccess::ReadWrite ? GENERIC_WRITE : 0);
  DWORD shareMode = share == OsShare::Exclusive ? 0
                    : share == OsShare::DenyWrite ? FILE_SHARE_READ
                                                  : FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  switch (mode) {
    case OsOpenMode::OpenExisting: disposition = OPEN_EXISTING; break;
    case OsOpenMode::CreateAlways: disposition = CREATE_ALWAYS; break;
    case OsOpenMode::CreateNew: disposition = CREATE_NEW; break;
    case OsOpenMode::OpenAlways: disposition = OPEN_ALWAYS; break;
  }
  DWORD attributes = 0;
  if (flags & OS_FILE_TEMPORARY) attributes |= FILE_ATTRIBUTE_TEMPORARY;
  if (flags & OS_FILE_HIDDEN) attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  if (flags & OS_FILE_SEQUENTIAL) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;

  // Refused by the system too; checked first so that every file system agrees.
  DWORD existing = GetFileAttributesA(name.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && mode != OsOpenMode::CreateNew &&
      ((existing & FILE_ATTRIBUTE_DIRECTORY) ||
       ((existing & FILE_ATTRIBUTE_READONLY) &&
        (access == OsAccess::ReadWrite || mode == OsOpenMode::CreateAlways)))) {
    OsSetLastError(OS_ERROR_ACCESS_DENIED);
    return false;
  }
  HANDLE h = CreateFileA(name.c_str(), desired, shareMode, nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    detail::SetFromSystem();
    return false;
  }
  FState = new detail::OsFileState;
  FState->Handle = h;
  FName = name;
  FAccess = access;
  FPosition = 0;
  return true;
}

// Opens here never share deletion, so an open file's name can't be removed or replaced.
bool OsFile::StillAtName() const { return FState != nullptr; }

bool OsFile::Close() {
  if (!FState) return true;
  Unmap();
  FViewFaulted = false;
  bool ok = CloseHandle(FState->Handle) != 0;
  if (!ok) detail::SetFromSystem();
  delete FState;
  FState = nullptr;
  FPosition = 0;
  return ok;
}

int64_t OsFile::SysReadAt(uint64_t position, void* buffer, size_t count) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(position);
  ov.OffsetHigh = static_cast<DWORD>(position >> 32);
  const DWORD want = count > kChunk ? kChunk : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(FState->Handle, buffer, want, &got, &ov)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    detail::SetFromSystem();
    return -1;
  }
  return got;
}

int64_t OsFile::SysWriteAt(uint64_t position, const void* buffer, size_t count) {
  OVERLAPPED ov = {};
  ov.Offset = static_cast<DWORD>(position);
  ov.OffsetHigh = static_cast<DWORD>(position >> 32);
  const DWORD want = count > kChunk ? kChunk : static_cast<DWORD>(count);
  DWORD put = 0;
  if (!WriteFile(FState->Handle, buffer, want, &put, &ov)) {
    detail::SetFromSystem();
    return -1;
  }
  return put;
}

int64_t OsFile::SysGetSize() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FState->Handle, &size)) {
    detail::SetFromSystem();
    return -1;
  }
  return size.QuadPart;
}

bool OsFile::SysSetSize(uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(FState->Handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(FState->Handle)) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

namespace {

// A view of a file on another machine need not show what WriteFile wrote: such files keep ReadFile.
bool IsRemoteFile(const std::string& name) {
  char volume[MAX_PATH + 1];
  if (!GetVolumePathNameA(name.c_str(), volume, sizeof volume)) return true;  // unknown: the safe side
  return GetDriveTypeA(volume) == DRIVE_REMOTE;
}

}  // namespace

bool OsFile::SysMap(uint64_t size) {
  // A mapping object has a fixed size: a larger view needs a new one.
  SysUnmap();
  FView = nullptr;
  if (IsRemoteFile(FName)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    detail::SetFromSystem();
    return false;
  }
  HANDLE section = CreateFileMappingA(FState->Handle, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                                      static_cast<DWORD>(size), nullptr);
  if (section == nullptr) {
    detail::SetFromSystem();
    return false;
  }
  void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
  if (view == nullptr) {
    detail::SetFromSystem();
    CloseHandle(section);
    return false;
  }
  FState->Section = section;
  FView = static_cast<const uint8_t*>(view);
  return true;
}

// Setting the end of a file with a view anywhere fails (ERROR_USER_MAPPED_FILE): another
// process's rollback could not cut its appended bytes away.
bool OsFile::ViewsLetOthersCut() { return false; }

void OsFile::SysUnmap() {
  if (FView != nullptr) UnmapViewOfFile(FView);
  FView = nullptr;
  if (FState->Section != nullptr) CloseHandle(FState->Section);
  FState->Section = nullptr;
}

void OsFile::SysFlushAll(OsFile* const* files, size_t count, bool* flushed) {
  for (size_t i = 0; i < count; ++i) flushed[i] = files[i]->SysFlush();
}

bool OsFile::SysFlush() {
  if (FAccess == OsAccess::Read) return true;  // nothing of ours to write back
  if (!FlushFileBuffers(FState->Handle)) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

bool OsFile::SysLock(uint64_t offset, uint64_t length) {
  if (!LockFile(FState->Handle, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                static_cast<DWORD>(length), static_cast<DWORD>(length >> 32))) {
    detail::SetFromSystem();
    return false;
  }
  return true;
}

bool OsFile::SysUnlock(uint64_t offset, uint64_t length) {
  if (!UnlockFile(FState->Handle, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                  static_cast<DWORD>(length), static_cast<DWORD>(length >> 32))) {
    // Some systems report a range this handle doesn't hold as a conflict.
    DWORD error = GetLastError();
    OsSetLastError(error == ERROR_LOCK_VIOLATION ? OS_ERROR_NOT_LOCKED : error);
    return false;
  }
  return true;
}
