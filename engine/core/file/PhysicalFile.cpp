#include "engine/core/file/PhysicalFile.h"

#include <algorithm>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/os/OsError.h"
#include "platform/os/OsFileSystem.h"

namespace detail {
namespace {

uint32_t CreationFlags(const TBaseFile& file) {
  uint32_t flags = OS_FILE_SEQUENTIAL;
  if (file.Temporary) flags |= OS_FILE_TEMPORARY;
  if (file.Hidden) flags |= OS_FILE_HIDDEN;
  if (file.ExactName) flags |= OS_FILE_EXACT_NAME;
  return flags;
}

}  // namespace
}  // namespace detail

TPhysicalFile::TPhysicalFile(TDataEngine* engine, const String& name) : TBaseFile(engine, name) {}

TPhysicalFile::~TPhysicalFile() = default;

TFileFailure TPhysicalFile::OsFailure() {
  const Cardinal error = OsGetLastError();
  return {engine != nullptr ? engine->RecordOSError(error) : OsErrorToEngineError(error)};
}

TFileResult<Int64> TPhysicalFile::GetSize() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen()) return Int64(0);
  const Int64 size = FFile.GetSize();
  if (size < 0) return TFileFailure{ZDB_READERR};
  return size;
}

TFileResult<Integer> TPhysicalFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  std::unique_lock<TSharedMutex> state(FStateLock);
  FFile.Close();
  if (!FFile.Open(FName, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive,
                  detail::CreationFlags(*this)))
    return OsFailure();
  FMapRefused = false;
  FSystemReads.store(0, std::memory_order_relaxed);
  ReadOnly = false;
  ForcedReadOnly = false;
  TFileResult<Integer> id = TBaseFile::CreateFile();
  if (!id) FFile.Close();
  return id;
}

TFileResult<Integer> TPhysicalFile::OpenFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FHandles.empty() && FFile.IsOpen()) {
    // One more handle of an open file: the reads of the others go on meanwhile.
    std::unique_lock<TSharedMutex> handles(FHandlesLock);
    return TBaseFile::OpenFile();
  }
  std::unique_lock<TSharedMutex> state(FStateLock);
  ForcedReadOnly = false;
  const OsShare share = Exclusive ? OsShare::Exclusive : OsShare::DenyNone;
  const uint32_t flags = detail::CreationFlags(*this);
  // A writable file opened for writing, the usual case, needs no look first: the open refuses a
  // read-only one, and any refusal takes the way below.
  if (!ReadOnly && FFile.Open(FName, OsOpenMode::OpenExisting, OsAccess::ReadWrite, share, flags)) {
    FMapRefused = false;
    FSystemReads.store(0, std::memory_order_relaxed);
    TFileResult<Integer> id = TBaseFile::OpenFile();
    if (!id) FFile.Close();
    return id;
  }
  OsFileInfo info;
  if (!OsGetFileInfo(FName, info)) {
    // Only a name that is not there is a missing file; one the system can't look up is a read error.
    const uint32_t error = OsGetLastError();
    if (error != OS_ERROR_FILE_NOT_FOUND && error != OS_ERROR_PATH_NOT_FOUND) return TFileFailure{ZDB_READERR};
    return OsFailure();
  }
  if (info.ReadOnly) {
    ReadOnly = true;
    ForcedReadOnly = true;
  }
  if (!FFile.Open(FName, OsOpenMode::OpenExisting, ReadOnly ? OsAccess::Read : OsAccess::ReadWrite, share, flags)) {
    if (ReadOnly) return OsFailure();
    if (!FFile.Open(FName, OsOpenMode::OpenExisting, OsAccess::Read, share, flags)) return OsFailure();
    ReadOnly = true;
  }
  FMapRefused = false;
  FSystemReads.store(0, std::memory_order_relaxed);
  TFileResult<Integer> id = TBaseFile::OpenFile();
  if (!id) FFile.Close();
  return id;
}

void TPhysicalFile::Close(Integer handle) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (FHandles.size() > 1) {
    std::unique_lock<TSharedMutex> handles(FHandlesLock);
    TBaseFile::Close(handle);
    return;
  }
  std::unique_lock<TSharedMutex> state(FStateLock);
  TBaseFile::Close(handle);
  if (FHandles.empty()) FFile.Close();
}

TFileResult<void> TPhysicalFile::Rename(const String& newName) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!OsRenameFile(FName, newName)) return OsFailure();
  return TBaseFile::Rename(newName);
}

TFileResult<void> TPhysicalFile::Delete() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!OsDeleteFile(FName)) return OsFailure();
  return {};
}

TFileResult<Integer> TPhysicalFile::Read(Integer handle, void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || FindHandle(handle) == nullptr) return TFileFailure{ZDB_READERR};
  if (count <= 0) return 0;
  const int64_t got = FFile.Read(buffer, size_t(count));
  if (got < 0) return TFileFailure{ZDB_READERR};
  return Integer(got);
}

TFileResult<Integer> TPhysicalFile::Write(Integer handle, const void* buffer, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || FindHandle(handle) == nullptr) return TFileFailure{ZDB_WRITEERR};
  if (count == 0) {
    // Cutting the file ends its view.
    std::unique_lock<TSharedMutex> state(FStateLock);
    if (!FFile.Truncate()) return TFileFailure{ZDB_WRITEERR};
    return 0;
  }
  if (count < 0) return 0;
  const int64_t written = FFile.Write(buffer, size_t(count));
  if (written < 0) return TFileFailure{ZDB_WRITEERR};
  return Integer(written);
}

TFileResult<Integer> TPhysicalFile::ReadAt(Integer handle, Int64 offset, void* buffer, Integer count) {
  if (offset < 0) return TFileFailure{ZDB_READERR};
  {
    std::shared_lock<TSharedMutex> state(FStateLock);
    if (!FFile.IsOpen() || !KnowsHandle(handle)) return TFileFailure{ZDB_READERR};
    if (count <= 0) return 0;
    if (FFile.CopyFromView(uint64_t(offset), buffer, size_t(count))) return count;
    // A view is dropped by the read that finds it unreadable: that read goes on alone below.
    if (!InsideView(offset, count)) {
      FSystemReads.fetch_add(1, std::memory_order_relaxed);
      const int64_t got = FFile.ReadAt(uint64_t(offset), buffer, size_t(count));
      if (got < 0) return TFileFailure{ZDB_READERR};
      return Integer(got);
    }
  }
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  std::unique_lock<TSharedMutex> state(FStateLock);
  if (!FFile.IsOpen() || FindHandle(handle) == nullptr) return TFileFailure{ZDB_READERR};
  const int64_t got = FFile.ReadAt(uint64_t(offset), buffer, size_t(count));
  if (got < 0) return TFileFailure{ZDB_READERR};
  return Integer(got);
}

bool TPhysicalFile::InsideView(Int64 offset, Integer count) const {
  const uint64_t mapped = FFile.GetMappedSize();
  return uint64_t(offset) < mapped && uint64_t(count) <= mapped - uint64_t(offset);
}

bool TPhysicalFile::KnowsHandle(Integer handle) {
  std::shared_lock<TSharedMutex> handles(FHandlesLock);
  return FindHandle(handle) != nullptr;
}

TFileResult<void> TPhysicalFile::Flush() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || !FFile.Flush()) return TFileFailure{ZDB_WRITEERR};
  return {};
}

TFileResult<Int64> TPhysicalFile::Seek(Integer handle, Word origin, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  if (!FFile.IsOpen() || FindHandle(handle) == nullptr) return Int64(0);
  const int64_t position = FFile.Seek(offset, origin);
  if (position < 0) return TFileFailure{ZDB_READERR};
  return Int64(position);
}

// The system's table of ranges takes the calls of many threads at once: sessions locking ranges
// of one file wait on no lock of ours across the system call.
TFileResult<void> TPhysicalFile::LockRegion(Int64 length, Int64 offset) {
  std::shared_lock<TSharedMutex> state(FStateLock);
  if (!FFile.IsOpen() || !FFile.Lock(uint64_t(offset), uint64_t(length))) return TFileFailure{ZDB_LOCKED};
  return {};
}

TFileResult<void> TPhysicalFile::UnlockRegion(Int64 length, Int64 offset) {
  std::shared_lock<TSharedMutex> state(FStateLock);
  if (!FFile.IsOpen() || !FFile.Unlock(uint64_t(offset), uint64_t(length))) return TFileFailure{ZDB_UNLOCKFAILED};
  return {};
}

namespace {

// Every new view costs system calls (and on some systems its page faults again), so a file
// that grew by less than this since its view keeps system reads for its tail.
constexpr Int64 MinViewGrowth = 64 * 1024;

}  // namespace

std::atomic<Integer> TPhysicalFile::ViewAfterReads{256};

bool TPhysicalFile::ViewAllowed() const {
  if (!FFile.IsOpen() || FMapRefused) return false;
  // Shared: what others write reaches the view through the one page cache, and a file they cut
  // short fails the read that touches the lost pages, not the process.
  if (!Exclusive && !OsFile::ViewsLetOthersCut()) return false;
  // Many opens are a statement's, its result's or its tables', gone again soon; and a view's end
  // (a flush of every processor's address cache) costs hundreds of system reads on some hosts,
  // its first touch of each page about ten: a view waits for the reads that pay for it, unless
  // an earlier open of the file left its view to this one.
  return FFile.HoldsView() ||
         FSystemReads.load(std::memory_order_relaxed) >= ViewAfterReads.load(std::memory_order_relaxed);
}

// Another view is wanted when the reads go past this one and the header vouches for enough more.
bool TPhysicalFile::WantsNewView(Int64 end, Int64 vouched) const {
  const Int64 mapped = Int64(FFile.GetMappedSize());
  if (end <= mapped || end > vouched) return false;
  return mapped == 0 || vouched - mapped >= std::max(mapped / 8, MinViewGrowth);
}

bool TPhysicalFile::MapReads(Int64 end, Int64 vouched) {
  {
    // Most calls find the view as it should be: readers of the file go on meanwhile.
    std::shared_lock<TSharedMutex> state(FStateLock);
    if (!ViewAllowed()) return false;
    if (!WantsNewView(end, vouched)) return end <= Int64(FFile.GetMappedSize());
  }
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  std::unique_lock<TSharedMutex> state(FStateLock);
  if (!ViewAllowed()) return false;
  if (!WantsNewView(end, vouched)) return end <= Int64(FFile.GetMappedSize());
  // Buffers appended in a cache may not have reached the file yet; others may have cut it short.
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
