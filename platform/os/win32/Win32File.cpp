// Files on Windows: the system's own share modes and byte-range locks
// already have the semantics the rest of the system expects.
#include <windows.h>

#include <climits>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"

namespace detail {
struct OsFileState {
  HANDLE Handle = INVALID_HANDLE_VALUE;
};
}  // namespace detail

namespace {

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(LLONG_MAX);
constexpr DWORD kChunk = 1u << 30;

void SetFromSystem() { OsSetLastError(GetLastError()); }

}  // namespace

OsFile::OsFile() = default;

OsFile::~OsFile() { Close(); }

bool OsFile::IsOpen() const { return FState != nullptr; }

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
    SetFromSystem();
    return false;
  }
  FState = new detail::OsFileState;
  FState->Handle = h;
  FName = name;
  FAccess = access;
  FPosition = 0;
  return true;
}

bool OsFile::Close() {
  if (!FState) return true;
  bool ok = CloseHandle(FState->Handle) != 0;
  if (!ok) SetFromSystem();
  delete FState;
  FState = nullptr;
  FPosition = 0;
  return ok;
}

int64_t OsFile::ReadAt(uint64_t position, void* buffer, size_t count) {
  if (!FState) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return -1;
  }
  if (position > kMaxOffset) {
    OsSetLastError(OS_ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    uint64_t at = position + done;
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD want = count - done > kChunk ? kChunk : static_cast<DWORD>(count - done);
    DWORD got = 0;
    if (!ReadFile(FState->Handle, bytes + done, want, &got, &ov)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      SetFromSystem();
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

int64_t OsFile::WriteAt(uint64_t position, const void* buffer, size_t count) {
  if (!FState) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return -1;
  }
  if (FAccess != OsAccess::ReadWrite) {
    OsSetLastError(OS_ERROR_ACCESS_DENIED);
    return -1;
  }
  if (position > kMaxOffset || count > kMaxOffset - position) {
    OsSetLastError(OS_ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    uint64_t at = position + done;
    OVERLAPPED ov = {};
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD want = count - done > kChunk ? kChunk : static_cast<DWORD>(count - done);
    DWORD put = 0;
    const OsWriteSeam seam = OsGetWriteSeam();
    const int64_t stood = seam ? seam(want) : -1;
    if (stood >= 0) {
      put = static_cast<DWORD>(stood);
    } else if (!WriteFile(FState->Handle, bytes + done, want, &put, &ov)) {
      SetFromSystem();
      return -1;
    }
    // Nothing written and no error: asking again would loop for ever.
    if (put == 0) {
      OsSetLastError(OS_ERROR_WRITE_FAULT);
      return -1;
    }
    done += put;
  }
  return static_cast<int64_t>(done);
}

int64_t OsFile::GetSize() {
  if (!FState) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return -1;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(FState->Handle, &size)) {
    SetFromSystem();
    return -1;
  }
  return size.QuadPart;
}

bool OsFile::SetSize(uint64_t size) {
  if (!FState) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return false;
  }
  if (FAccess != OsAccess::ReadWrite) {
    OsSetLastError(OS_ERROR_ACCESS_DENIED);
    return false;
  }
  if (size > kMaxOffset) {
    OsSetLastError(OS_ERROR_INVALID_PARAMETER);
    return false;
  }
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(FState->Handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(FState->Handle)) {
    SetFromSystem();
    return false;
  }
  return true;
}

bool OsFile::Truncate() { return SetSize(static_cast<uint64_t>(FPosition)); }

bool OsFile::Flush() {
  if (!FState) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return false;
  }
  if (FAccess == OsAccess::Read) return true;  // nothing of ours to write back
  if (!FlushFileBuffers(FState->Handle)) {
    SetFromSystem();
    return false;
  }
  return true;
}

bool OsFile::Lock(uint64_t offset, uint64_t length) {
  if (!FState) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return false;
  }
  if (length == 0 || offset > UINT64_MAX - (length - 1)) {
    OsSetLastError(OS_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!LockFile(FState->Handle, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                static_cast<DWORD>(length), static_cast<DWORD>(length >> 32))) {
    SetFromSystem();
    return false;
  }
  return true;
}

bool OsFile::Unlock(uint64_t offset, uint64_t length) {
  if (!FState) {
    OsSetLastError(OS_ERROR_INVALID_HANDLE);
    return false;
  }
  if (!UnlockFile(FState->Handle, static_cast<DWORD>(offset), static_cast<DWORD>(offset >> 32),
                  static_cast<DWORD>(length), static_cast<DWORD>(length >> 32))) {
    // Some systems report a range this handle doesn't hold as a conflict.
    DWORD error = GetLastError();
    OsSetLastError(error == ERROR_LOCK_VIOLATION ? OS_ERROR_NOT_LOCKED : error);
    return false;
  }
  return true;
}
