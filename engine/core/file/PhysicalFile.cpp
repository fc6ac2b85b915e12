#include "engine/core/file/PhysicalFile.h"

#include <algorithm>

#include "engine/core/DataEngine.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"

TPhysicalFile::TPhysicalFile(TDataEngine* engine, const String& name) : TBaseFile(engine, name) {}

TPhysicalFile::~TPhysicalFile() {
  if (FHandle != INVALID_DISK_HANDLE) CloseDiskFile(FHandle);
}

Integer TPhysicalFile::OsFailure() {
  const Cardinal error = GetLastOsError();
  return -Integer(engine != nullptr ? engine->RecordOSError(error) : OsErrorToEngineError(error));
}

Int64 TPhysicalFile::GetSize() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (FHandle == INVALID_DISK_HANDLE) return 0;
  const Int64 size = FHandle->GetSize();
  return size < 0 ? 0 : size;
}

Integer TPhysicalFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (FHandle != INVALID_DISK_HANDLE) {
    CloseDiskFile(FHandle);
    FHandle = INVALID_DISK_HANDLE;
  }
  FHandle = CreateDiskFile(FName, Temporary, Hidden);
  if (FHandle == INVALID_DISK_HANDLE) return OsFailure();
  FMapRefused = false;
  ReadOnly = false;
  ForcedReadOnly = false;
  const Integer id = TBaseFile::CreateFile();
  if (id < 0) {
    CloseDiskFile(FHandle);
    FHandle = INVALID_DISK_HANDLE;
  }
  return id;
}

Integer TPhysicalFile::OpenFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FHandles.empty() && FHandle != INVALID_DISK_HANDLE) return TBaseFile::OpenFile();
  ForcedReadOnly = false;
  const Integer attribute = GetReadOnlyAttribute(FName);
  if (attribute < 0) return OsFailure();
  if (attribute == 1) {
    ReadOnly = true;
    ForcedReadOnly = true;
  }
  FHandle = OpenDiskFile(FName, ReadOnly, Exclusive, Temporary, Hidden);
  if (FHandle == INVALID_DISK_HANDLE) {
    if (ReadOnly) return OsFailure();
    FHandle = OpenDiskFile(FName, true, Exclusive, Temporary, Hidden);
    if (FHandle == INVALID_DISK_HANDLE) return OsFailure();
    ReadOnly = true;
  }
  FMapRefused = false;
  const Integer id = TBaseFile::OpenFile();
  if (id < 0) {
    CloseDiskFile(FHandle);
    FHandle = INVALID_DISK_HANDLE;
  }
  return id;
}

void TPhysicalFile::Close(Integer handle) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  TBaseFile::Close(handle);
  if (FHandles.empty() && FHandle != INVALID_DISK_HANDLE) {
    CloseDiskFile(FHandle);
    FHandle = INVALID_DISK_HANDLE;
  }
}

Integer TPhysicalFile::Rename(const String& newName) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!MoveDiskFile(FName, newName)) return OsFailure();
  return TBaseFile::Rename(newName);
}

Integer TPhysicalFile::Delete() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!DeleteDiskFile(FName)) return OsFailure();
  return 0;
}

Integer TPhysicalFile::Read(Integer handle, void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (FHandle == INVALID_DISK_HANDLE || FindHandle(handle) == nullptr) return -1;
  return ReadDiskFile(FHandle, buffer, count);
}

Integer TPhysicalFile::Write(Integer handle, const void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (FHandle == INVALID_DISK_HANDLE || FindHandle(handle) == nullptr) return -1;
  if (count == 0) return TruncateDiskFile(FHandle) ? 0 : -1;
  return WriteDiskFile(FHandle, buffer, count);
}

bool TPhysicalFile::Flush() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  return FHandle != INVALID_DISK_HANDLE && FlushDiskFile(FHandle);
}

Int64 TPhysicalFile::Seek(Integer handle, Word origin, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (FHandle == INVALID_DISK_HANDLE || FindHandle(handle) == nullptr) return 0;
  return SeekDiskFile(FHandle, origin, offset);
}

bool TPhysicalFile::LockRegion(Int64 length, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(RegionsLock);
  return FHandle != INVALID_DISK_HANDLE && LockDiskRegion(FHandle, offset, length);
}

bool TPhysicalFile::UnlockRegion(Int64 length, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(RegionsLock);
  return FHandle != INVALID_DISK_HANDLE && UnlockDiskRegion(FHandle, offset, length);
}

namespace {

// Every new view costs system calls (and on some systems its page faults again), so a file
// that grew by less than this since its view keeps system reads for its tail.
constexpr Int64 MinViewGrowth = 64 * 1024;

}  // namespace

bool TPhysicalFile::MapReads(Int64 end, Int64 vouched) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (FHandle == INVALID_DISK_HANDLE || !Exclusive || FMapRefused) return false;
  const Int64 mapped = Int64(FHandle->GetMappedSize());
  if (end <= mapped) return true;
  if (end > vouched) return false;
  if (mapped > 0 && vouched - mapped < std::max(mapped / 8, MinViewGrowth)) return false;
  // Buffers appended in a cache may not have reached the file yet.
  const Int64 size = std::min(vouched, Int64(FHandle->GetSize()));
  if (size < end) return false;
  if (!FHandle->Map(uint64_t(size))) {
    FMapRefused = true;
    return false;
  }
  return true;
}

Int64 TPhysicalFile::GetMappedSize() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  return FHandle == INVALID_DISK_HANDLE ? 0 : Int64(FHandle->GetMappedSize());
}

bool TPhysicalFile::AccessIsReadOnly() const { return FHandle != INVALID_DISK_HANDLE && FHandle->IsReadOnly(); }
