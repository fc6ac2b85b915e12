#include "engine/core/file/PhysicalFile.h"

#include <algorithm>

#include "engine/core/DataEngine.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFileSystem.h"

namespace detail {
namespace {

uint32_t CreationFlags(bool temporary, bool hidden) {
  uint32_t flags = OS_FILE_SEQUENTIAL;
  if (temporary) flags |= OS_FILE_TEMPORARY;
  if (hidden) flags |= OS_FILE_HIDDEN;
  return flags;
}

}  // namespace
}  // namespace detail

TPhysicalFile::TPhysicalFile(TDataEngine* engine, const String& name) : TBaseFile(engine, name) {}

TPhysicalFile::~TPhysicalFile() = default;

Integer TPhysicalFile::OsFailure() {
  const Cardinal error = OsGetLastError();
  return -Integer(engine != nullptr ? engine->RecordOSError(error) : OsErrorToEngineError(error));
}

Int64 TPhysicalFile::GetSize() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen()) return 0;
  const Int64 size = FFile.GetSize();
  return size < 0 ? 0 : size;
}

Integer TPhysicalFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  FFile.Close();
  if (!FFile.Open(FName, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive,
                  detail::CreationFlags(Temporary, Hidden)))
    return OsFailure();
  FMapRefused = false;
  ReadOnly = false;
  ForcedReadOnly = false;
  const Integer id = TBaseFile::CreateFile();
  if (id < 0) FFile.Close();
  return id;
}

Integer TPhysicalFile::OpenFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FHandles.empty() && FFile.IsOpen()) return TBaseFile::OpenFile();
  ForcedReadOnly = false;
  const Integer attribute = GetReadOnlyAttribute(FName);
  if (attribute < 0) return OsFailure();
  if (attribute == 1) {
    ReadOnly = true;
    ForcedReadOnly = true;
  }
  const OsShare share = Exclusive ? OsShare::Exclusive : OsShare::DenyNone;
  const uint32_t flags = detail::CreationFlags(Temporary, Hidden);
  if (!FFile.Open(FName, OsOpenMode::OpenExisting, ReadOnly ? OsAccess::Read : OsAccess::ReadWrite, share, flags)) {
    if (ReadOnly) return OsFailure();
    if (!FFile.Open(FName, OsOpenMode::OpenExisting, OsAccess::Read, share, flags)) return OsFailure();
    ReadOnly = true;
  }
  FMapRefused = false;
  const Integer id = TBaseFile::OpenFile();
  if (id < 0) FFile.Close();
  return id;
}

void TPhysicalFile::Close(Integer handle) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  TBaseFile::Close(handle);
  if (FHandles.empty()) FFile.Close();
}

Integer TPhysicalFile::Rename(const String& newName) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!OsRenameFile(FName, newName)) return OsFailure();
  return TBaseFile::Rename(newName);
}

Integer TPhysicalFile::Delete() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!OsDeleteFile(FName)) return OsFailure();
  return 0;
}

Integer TPhysicalFile::Read(Integer handle, void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || FindHandle(handle) == nullptr) return -1;
  if (count <= 0) return 0;
  return Integer(FFile.Read(buffer, size_t(count)));
}

Integer TPhysicalFile::Write(Integer handle, const void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || FindHandle(handle) == nullptr) return -1;
  if (count == 0) return FFile.Truncate() ? 0 : -1;
  if (count < 0) return 0;
  return Integer(FFile.Write(buffer, size_t(count)));
}

bool TPhysicalFile::Flush() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  return FFile.IsOpen() && FFile.Flush();
}

Int64 TPhysicalFile::Seek(Integer handle, Word origin, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || FindHandle(handle) == nullptr) return 0;
  return FFile.Seek(offset, origin);
}

bool TPhysicalFile::LockRegion(Int64 length, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(RegionsLock);
  return FFile.IsOpen() && FFile.Lock(uint64_t(offset), uint64_t(length));
}

bool TPhysicalFile::UnlockRegion(Int64 length, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(RegionsLock);
  return FFile.IsOpen() && FFile.Unlock(uint64_t(offset), uint64_t(length));
}

namespace {

// Every new view costs system calls (and on some systems its page faults again), so a file
// that grew by less than this since its view keeps system reads for its tail.
constexpr Int64 MinViewGrowth = 64 * 1024;

}  // namespace

bool TPhysicalFile::MapReads(Int64 end, Int64 vouched) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || !Exclusive || FMapRefused) return false;
  const Int64 mapped = Int64(FFile.GetMappedSize());
  if (end <= mapped) return true;
  if (end > vouched) return false;
  if (mapped > 0 && vouched - mapped < std::max(mapped / 8, MinViewGrowth)) return false;
  // Buffers appended in a cache may not have reached the file yet.
  const Int64 size = std::min(vouched, Int64(FFile.GetSize()));
  if (size < end) return false;
  if (!FFile.Map(uint64_t(size))) {
    FMapRefused = true;
    return false;
  }
  return true;
}

Int64 TPhysicalFile::GetMappedSize() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  return !FFile.IsOpen() ? 0 : Int64(FFile.GetMappedSize());
}

bool TPhysicalFile::AccessIsReadOnly() const { return FFile.IsOpen() && FFile.IsReadOnly(); }
