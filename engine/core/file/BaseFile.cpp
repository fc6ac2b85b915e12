/*
 * Tracks the handles open on one file, a position for each, together with the shared size and the
 * locked byte ranges. No bytes move here: a derived Read or Write can ask ReadSpan or WriteSpan
 * how far a transfer goes and does the copying itself. FileLock covers handles and size,
 * RegionsLock covers ranges and attachments. Both are recursive, so ReadAt can hold FileLock
 * across the virtual Read it calls.
 */
#include "engine/core/file/BaseFile.h"

#include <algorithm>
#include <atomic>

#include "engine/core/EngineErrorCodes.h"

namespace {
std::atomic<UInt64> lastSerial{0};
}  // namespace

// Serials start at 1. Relaxed order is enough, as the atomic add alone keeps two files from
// sharing a number.
TBaseFile::TBaseFile(TDataEngine* engine, const String& name)
    : engine(engine), FName(name), FSerial(lastSerial.fetch_add(1, std::memory_order_relaxed) + 1) {
  FRegions.reserve(64);
  FHandles.reserve(8);
}

TBaseFile::~TBaseFile() = default;

// Runs make under RegionsLock, so two threads asking for a new kind build it once. The reference
// outlives growth of the vector, which moves the owning pointers and not the attachments.
TFileAttachment& TBaseFile::GetAttachment(const void* kind,
                                          const std::function<std::unique_ptr<TFileAttachment>(TBaseFile&)>& make) {
  std::lock_guard<std::recursive_mutex> guard(RegionsLock);
  for (auto& [k, attachment] : FAttachments)
    if (k == kind) return *attachment;
  FAttachments.emplace_back(kind, make(*this));
  return *FAttachments.back().second;
}

TFileResult<Int64> TBaseFile::GetSize() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  return FSize;
}

TFileResult<Integer> TBaseFile::AddHandle() {
  if (FHandles.size() >= 0xFFFF) return TFileFailure{ZDB_OSEMFILE};
  // Ids come from a counter, not a slot: with 1 and 2 open and 1 closed, the next is 3.
  const Integer id = Integer(++FLastHandleId);
  FHandles.push_back({id, 0});
  return id;
}

// The pointer is good until FHandles next grows or loses an entry.
TBaseFile::THandleEntry* TBaseFile::FindHandle(Integer handle) {
  for (THandleEntry& entry : FHandles)
    if (entry.Id == handle) return &entry;
  return nullptr;
}

bool TBaseFile::HasHandle(Integer handle) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  return FindHandle(handle) != nullptr;
}

TFileResult<Integer> TBaseFile::CreateFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  TFileResult<Integer> id = AddHandle();
  if (id) FSize = 0;
  return id;
}

TFileResult<Integer> TBaseFile::OpenFile() {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  return AddHandle();
}

void TBaseFile::Close(Integer handle) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  auto it = std::find_if(FHandles.begin(), FHandles.end(), [handle](const THandleEntry& e) { return e.Id == handle; });
  if (it != FHandles.end()) FHandles.erase(it);
}

TFileResult<void> TBaseFile::Rename(const String& newName) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  FName = newName;
  return {};
}

TFileResult<void> TBaseFile::Delete() { return {}; }

// Takes no lock, so the caller must hold FileLock. With FSize 100 and the handle at 90, a count of
// 20 gives 10 and moves it to 100; the next read gives 0.
Integer TBaseFile::ReadSpan(Integer handle, Integer count, Int64& position) {
  THandleEntry* entry = FindHandle(handle);
  if (entry == nullptr || count <= 0 || entry->Position < 0 || entry->Position > FSize) return 0;
  position = entry->Position;
  const Integer n = Integer(std::min<Int64>(count, FSize - position));
  entry->Position += n;
  return n;
}

Integer TBaseFile::WriteSpan(Integer handle, Integer count) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  THandleEntry* entry = FindHandle(handle);
  if (entry == nullptr || count < 0 || entry->Position < 0) return 0;
  if (count == 0) {
    FSize = entry->Position;
    return 0;
  }
  // A write past the end moves the size too: FSize 100, position 150 and count 10 give 160.
  if (entry->Position + count > FSize) FSize = entry->Position + count;
  entry->Position += count;
  return count;
}

TFileResult<Integer> TBaseFile::ReadAt(Integer handle, Int64 offset, void* buffer, Integer count) {
  // The handle's position is everyone's: it comes back as it was.
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  THandleEntry* entry = FindHandle(handle);
  if (entry == nullptr || offset < 0) return TFileFailure{ZDB_READERR};
  const Int64 position = entry->Position;
  entry->Position = offset;
  TFileResult<Integer> got = Read(handle, buffer, count);
  // Looked up again because Read is virtual and may change FHandles, leaving entry dangling.
  if (THandleEntry* still = FindHandle(handle)) still->Position = position;
  return got;
}

TFileResult<void> TBaseFile::Flush() { return {}; }

TFileResult<Int64> TBaseFile::Seek(Integer handle, Word origin, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(FileLock);
  THandleEntry* entry = FindHandle(handle);
  if (entry == nullptr) return Int64(0);
  // The result isn't clamped: a negative position is kept, and the span methods then return 0.
  switch (origin) {
    case 0:
      entry->Position = offset;
      break;
    case 1:
      entry->Position += offset;
      break;
    case 2:
      entry->Position = FSize + offset;
      break;
    default:
      break;
  }
  return entry->Position;
}

TFileResult<void> TBaseFile::LockRegion(Int64 length, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(RegionsLock);
  // End is inclusive: length 10 at offset 10 covers 10 to 19. The list is sorted by start without
  // overlaps, so the neighbours on either side are enough to check.
  const Int64 end = offset + length - 1;
  auto at = std::lower_bound(FRegions.begin(), FRegions.end(), offset,
                             [](const TRegion& r, Int64 start) { return r.Start < start; });
  // A zero length makes end offset - 1, so the last test would miss an equal start.
  if (at != FRegions.end() && at->Start == offset) return TFileFailure{ZDB_LOCKED};
  if (at != FRegions.begin() && std::prev(at)->End >= offset) return TFileFailure{ZDB_LOCKED};
  if (at != FRegions.end() && at->Start <= end) return TFileFailure{ZDB_LOCKED};
  if (FRegions.size() == FRegions.capacity()) FRegions.reserve(FRegions.size() + 1024);
  // The reserve may have reallocated the vector and invalidated the iterator.
  at = std::lower_bound(FRegions.begin(), FRegions.end(), offset,
                        [](const TRegion& r, Int64 start) { return r.Start < start; });
  FRegions.insert(at, TRegion{offset, end, length});
  return {};
}

TFileResult<void> TBaseFile::UnlockRegion(Int64 length, Int64 offset) {
  std::lock_guard<std::recursive_mutex> guard(RegionsLock);
  auto at = std::lower_bound(FRegions.begin(), FRegions.end(), offset,
                             [](const TRegion& r, Int64 start) { return r.Start < start; });
  if (at == FRegions.end() || at->Start != offset) return TFileFailure{ZDB_UNLOCKFAILED};
  FRegions.erase(at);
  return {};
}
