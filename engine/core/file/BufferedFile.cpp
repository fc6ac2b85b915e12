#include "engine/core/file/BufferedFile.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/file/SharedPageCache.h"
#include "engine/core/sys/FreedMemory.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The read and write buffers are filled whole before any byte of them is used: a kept one keeps
// its size and only growth is zeroed, instead of clearing every page of every run again.
void SizeWorkBuffer(TWorkVector<Byte>& buffer, size_t length) {
  if (buffer.size() < length) buffer.ResizeUninitialised(length);
}

template <class TVector>
void EndWorkBufferUse(TVector& buffer) {
  if (buffer.capacity() > KeptWorkBufferBytes) ReleaseWorkBuffer(buffer);
}

// Records changed here and there (a statement's updates or deletes over a share of a table) go
// out as one write of the stretch around them, the bytes between read first: at these sizes a
// system call costs more than the bytes it would save. Index pages keep a write per run.
constexpr Integer BridgedBufferBytes = 512;
constexpr Int64 BridgedGapBytes = 4096;
constexpr Int64 BridgedStretchBytes = 256 * 1024;
constexpr Integer BridgedMinRuns = 3;

// Each file's epochs start far from every other file's, so that a value taken from one file
// never matches a file made later at the same address.
UInt64 FirstChangeEpoch() {
  static std::atomic<UInt64> next{0};
  return (next.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

}  // namespace

TBufferedFile::TBufferedFile(TBufferedTable* table)
    : TEngineFile(), FTable(table ? table : &FOwnTable), FChangeEpoch(FirstChangeEpoch()) {}

TBufferedFile::TBufferedFile(TBufferedTable* table, TFileRegistry& registry)
    : TEngineFile(registry), FTable(table ? table : &FOwnTable), FChangeEpoch(FirstChangeEpoch()) {}

TBufferedFile::~TBufferedFile() {
  FreeAllBuffers();
  for (TBuffer* b : FOrphans) delete b;
}

// --- opening and naming ---------------------------------------------------------------

void TBufferedFile::Open() {
  if (FOpen) return;
  NoteContentsChanged();
  FDiskHeaderKnown = false;
  FBodyOnDisk = true;
  TEngineFile::Open();
}

void TBufferedFile::Close() {
  if (FOpen) FreeAllBuffers();
  FDiskHeaderKnown = false;
  TEngineFile::Close();
}

void TBufferedFile::CreateFile() {
  FreeAllBuffers();
  FDiskHeaderKnown = false;
  TEngineFile::CreateFile();
  FBodyOnDisk = false;
  FHeader.fill(0);
  FHeader[TableHeaderVersionOffset] = TableFormatVersion;
  const TMD5Digest& digest = FRegistry.GetEngine().GetOptions().SignatureDigest;
  std::memcpy(FHeader.data() + TableHeaderSignatureOffset, digest.data(), digest.size());
  StoreI32(FHeader.data() + TableHeaderNextNumberOffset, 1);
  FHeaderModified = true;
}

String TBufferedFile::GetFileName() const {
  const String name = FTable->GetTableName();
  return name.empty() ? FileName : name;
}

void TBufferedFile::RaiseFileError(Word code) {
  TEngineErrorContext context;
  context.Table = GetFileName();
  context.Database = FTable->GetDatabaseName();
  FRegistry.GetEngine().RaiseError(code, context);
}

void TBufferedFile::RaiseError(Word code) {
  RaiseFileError(code);
  std::abort();  // an override that returned
}

// --- table facts ----------------------------------------------------------------------------

bool TBufferedFile::GetEncrypted() const { return FTable->GetEncrypted(); }

void TBufferedFile::Encipher(Byte* data, Integer size) {
  if (!GetEncrypted() || size <= 0) return;
  TCryptoContext* cipher = FTable->GetCipher();
  // Clear bytes must never reach an enciphered file.
  if (cipher == nullptr) RaiseError(ZDB_NOTSUFFTABLERIGHTS);
  FRegistry.GetEngine().EncryptBuffer(*cipher, data, size);
}

void TBufferedFile::Decipher(Byte* data, Integer size) {
  if (!GetEncrypted() || size <= 0) return;
  TCryptoContext* cipher = FTable->GetCipher();
  if (cipher == nullptr) RaiseError(ZDB_NOTSUFFTABLERIGHTS);
  FRegistry.GetEngine().DecryptBuffer(*cipher, data, size);
}

bool TBufferedFile::GetStrictChangeDetection() const { return FTable->GetFileOptions().StrictChangeDetection; }

bool TBufferedFile::GetForceBufferFlush() const { return FTable->GetFileOptions().ForceBufferFlush; }

Int64 TBufferedFile::GetMaxFileSize() const {
  return FTable->GetLimits().GetMaxFileSize();
}

Integer TBufferedFile::GetMaxRecordCount() const {
  return FTable->GetLimits().GetMaxRecordCount();
}

// --- geometry defaults ----------------------------------------------------------------------

void TBufferedFile::CheckFileLimit() {
  if (GetEndOffset() > GetMaxFileSize()) RaiseError(ZDB_TABLEFULL);
}

void TBufferedFile::IncPhysicalCount() {
  Byte* next = FHeader.data() + TableHeaderNextNumberOffset;
  StoreU32(next, LoadU32(next) + 1);
  FHeaderModified = true;
}

Integer TBufferedFile::GetPhysicalCount() {
  const Integer next = LoadI32(FHeader.data() + TableHeaderNextNumberOffset);
  return next > 0 ? next - 1 : 0;
}

Integer TBufferedFile::GetChangeCount() { return LoadI32(FHeader.data() + TableHeaderChangeCountOffset); }

Integer TBufferedFile::GetReadAheadFor(TBufferCursor* cursor, Byte direction) {
  (void)cursor;
  (void)direction;
  return 1;
}

Integer TBufferedFile::CacheCountFor(Cardinal maxSize, Cardinal maxCount, Integer payload, Integer overhead) {
  UInt64 count = maxCount;
  if (payload > 0) count = std::min<UInt64>(maxSize / (UInt64(payload) + UInt64(std::max(overhead, 0))), maxCount);
  return Integer(std::clamp<UInt64>(count, 1, INT_MAX));
}

Int64 TBufferedFile::GetEndOffset() {
  return GetFirstBufferOffset() + Int64(GetPhysicalCount()) * GetDiskBufferSize();
}

Int64 TBufferedFile::BufferOffset(Integer number) {
  return GetFirstBufferOffset() + Int64(number - 1) * GetDiskBufferSize();
}

void TBufferedFile::CheckDiskBufferSize(Integer count) {
  // The sizes come from a header on disk.
  const Integer disk = GetDiskBufferSize();
  if (disk <= 0 || GetBufferDataSize() < 0 || GetFirstBufferOffset() < 0 || Int64(count) * disk > INT_MAX)
    RaiseCorruptError();
}

// --- header ---------------------------------------------------------------------------------------

void TBufferedFile::ResetCache() {
  NoteContentsChanged();
  FCapacity = GetMaxCacheCount();
  FReadAheadCount = std::max(GetReadAheadCount(), 1);
}

void TBufferedFile::ReloadHeader() {
  std::array<Byte, TableHeaderSize> image{};
  ReadAt(0, image.data(), TableHeaderSize);
  FDiskHeader = image;
  FDiskHeaderKnown = true;
  if (GetHeaderEnciphered()) Decipher(image.data(), TableHeaderSize);
  FHeader = image;
  FHeaderModified = false;
  NoteContentsChanged();
}

bool TBufferedFile::WriteHeader(bool force) {
  if (!force && !FHeaderModified) return false;
  Byte* counter = FHeader.data() + TableHeaderChangeCountOffset;
  StoreU32(counter, LoadU32(counter) + 1);
  BeforeHeaderWrite();
  const Integer flagOffset = GetHeaderModifiedOffset();
  if (flagOffset >= 0 && flagOffset < TableHeaderSize) FHeader[size_t(flagOffset)] = FHeaderModified ? 1 : 0;
  std::array<Byte, TableHeaderSize> image = FHeader;
  if (GetHeaderEnciphered()) Encipher(image.data(), TableHeaderSize);
  const std::array<Byte, TableHeaderSize> before = FDiskHeader;
  const bool knewBefore = FDiskHeaderKnown;
  {
    FWritingHeader = true;
    TScopeExit done([this] { FWritingHeader = false; });
    // A header that may be half written names no state the shared images belong to.
    TScopeExit failed([this] { HeaderWritten(nullptr, nullptr); });
    WriteAt(0, image.data(), TableHeaderSize);
    failed.Dismiss();
  }
  HeaderWritten(knewBefore ? before.data() : nullptr, image.data());
  FDiskHeader = image;
  FDiskHeaderKnown = true;
  FTable->SetWritten();
  FHeaderModified = false;
  return true;
}

void TBufferedFile::TouchHeader() {
  Byte* counter = FHeader.data() + TableHeaderChangeCountOffset;
  StoreU32(counter, LoadU32(counter) + 1);
  FHeaderModified = true;
  FTable->SetWritten();
}

void TBufferedFile::EmptyFile() {
  NoteContentsChanged();
  // A result table emptied for each run of its statement keeps a small result in its cache:
  // nothing on disk to cut.
  if (FBodyOnDisk || !FOpenOptions.Temporary) {
    WriteAt(GetFirstBufferOffset(), nullptr, 0);
    if (GetForceBufferFlush()) Flush();
  }
  FTable->SetWritten();
}

void TBufferedFile::ReadCompressed(const String& sourceName, Word progressStep, TSectionProgress progress,
                                   void* progressData) {
  FBodyOnDisk = true;
  TEngineFile::ReadCompressed(sourceName, progressStep, progress, progressData);
}

void TBufferedFile::BeforeWrite(Int64 offset, Integer count) {
  NoteContentsChanged();
  if (FPartsNoted) return;
  FTable->BeforeFileWrite(*this, offset, count);
  if (offset < TableHeaderSize) FDiskHeaderKnown = false;
  DropShared(offset, count);
  const Int64 body = GetFirstBufferOffset();
  if (count == 0)
    FBodyOnDisk = offset > body;
  else if (offset + count > body)
    FBodyOnDisk = true;
}

bool TBufferedFile::HeaderChanged() {
  const Integer before = GetChangeCount();
  ReloadHeader();
  return GetChangeCount() != before;
}

// --- recent list and buffer index ------------------------------------------------------------

void TBufferedFile::LinkAtHead(TBuffer* buffer) {
  // Linked twice, the list would loop.
  ZDB_ASSERT(buffer->FPrior == nullptr && buffer->FNext == nullptr && buffer != FHead);
  buffer->FPrior = nullptr;
  buffer->FNext = FHead;
  if (FHead != nullptr) FHead->FPrior = buffer;
  FHead = buffer;
  if (FTail == nullptr) FTail = buffer;
}

void TBufferedFile::Unlink(TBuffer* buffer) {
  if (buffer->FPrior != nullptr) buffer->FPrior->FNext = buffer->FNext;
  else FHead = buffer->FNext;
  if (buffer->FNext != nullptr) buffer->FNext->FPrior = buffer->FPrior;
  else FTail = buffer->FPrior;
  buffer->FNext = buffer->FPrior = nullptr;
}

void TBufferedFile::MoveToHead(TBuffer* buffer) {
  if (FHead == buffer) return;
  Unlink(buffer);
  LinkAtHead(buffer);
}

TBuffer* TBufferedFile::FindBuffer(Integer number) const {
  const auto it = FIndex.find(number);
  return it == FIndex.end() ? nullptr : it->second;
}

void TBufferedFile::NoteChanged(TBuffer* buffer) {
  ZDB_ASSERT(buffer->FOwner == this && buffer->FCached);
  NoteContentsChanged();
  FCollected = false;
  if (buffer->FChangedSlot >= 0) return;
  buffer->FChangedSlot = Integer(FChanged.size());
  FChanged.push_back(buffer);
}

bool TBufferedFile::HasChangedBuffers() {
  while (!FChanged.empty()) {
    TBuffer* last = FChanged.back();
    if (last->GetModified()) return true;
    last->FChangedSlot = -1;
    FChanged.pop_back();
  }
  return false;
}

void TBufferedFile::Uncache(TBuffer* buffer) {
  buffer->FCached = false;
  buffer->FModified.FEpoch = &buffer->FModified.FOwnEpoch;
  const Integer slot = buffer->FChangedSlot;
  if (slot < 0) return;
  ZDB_ASSERT(size_t(slot) < FChanged.size() && FChanged[size_t(slot)] == buffer);
  FChanged[size_t(slot)] = FChanged.back();
  FChanged[size_t(slot)]->FChangedSlot = slot;
  FChanged.pop_back();
  buffer->FChangedSlot = -1;
}

void TBufferedFile::RemoveFromIndex(TBuffer* buffer) {
  FCollected = false;
  const auto it = FIndex.find(buffer->GetNumber());
  if (it == FIndex.end() || it->second != buffer) RaiseCorruptError();
  FIndex.erase(it);
  Uncache(buffer);
}

void TBufferedFile::DiscardBuffer(TBuffer* buffer) {
  ZDB_ASSERT(buffer->GetPinCount() == 0);  // a holder would keep a freed buffer
  FCollected = false;
  if (buffer->GetModified()) NoteContentsChanged();
  const auto it = FIndex.find(buffer->GetNumber());
  if (it != FIndex.end() && it->second == buffer) FIndex.erase(it);
  Uncache(buffer);
  Unlink(buffer);
  delete buffer;
}

namespace {

// How far a miss looks for a clean buffer before it flushes instead.
constexpr Integer ReusableSearchLimit = 64;
// A descent's path and a read-ahead run: 64 sessions each filling their own index and record
// caches with images the shared cache holds once took most of the server's memory.
constexpr Integer SharedReadBuffers = 8;

// The least recent unpinned, unmodified buffer among the `limit` least recent (0: all).
TBuffer* LeastRecentReusable(TBuffer* tail, Integer limit) {
  for (TBuffer* b = tail; b != nullptr; b = b->GetPrior()) {
    if (b->GetPinCount() == 0 && !b->GetModified()) return b;
    if (limit > 0 && --limit == 0) break;
  }
  return nullptr;
}

}  // namespace

TBuffer* TBufferedFile::FindReusable() const { return LeastRecentReusable(FTail, 0); }

TBuffer* TBufferedFile::FindReusableKeepingChanges() {
  // A transaction's changed buffers stay until it ends; walked past on every miss they would
  // make each miss cost the whole transaction so far. Each one passed goes to the head and
  // makes room for one more buffer, so the next misses pay for this walk by not walking.
  TBuffer* firstMoved = nullptr;
  Integer moved = 0;
  for (TBuffer* b = FTail; b != nullptr && b != firstMoved;) {
    TBuffer* prior = b->GetPrior();
    if (b->GetPinCount() == 0) {
      if (!b->GetModified()) {
        FCapacity += moved;
        return b;
      }
      MoveToHead(b);
      if (firstMoved == nullptr) firstMoved = b;
      ++moved;
    }
    b = prior;
  }
  return nullptr;
}

TBuffer* TBufferedFile::ObtainBuffer(Byte kind, Integer number) {
  FCollected = false;
  ++FCacheAdmissions;
  const Integer room = FSharedRead ? std::min(FCapacity, SharedReadBuffers) : FCapacity;
  if (Integer(FIndex.size()) >= room) {
    // Where a flush may make room, a tail full of changed buffers is written out rather
    // than walked past on every miss.
    const bool mayFlush = !FTable->InTransaction();
    TBuffer* reused = mayFlush ? LeastRecentReusable(FTail, ReusableSearchLimit) : FindReusableKeepingChanges();
    if (reused == nullptr && mayFlush) {
      FlushBuffers(true);
      reused = FindReusable();
    }
    if (reused != nullptr) {
      // Clearing a changed or held buffer would lose a write or pull the data from under its holder.
      ZDB_ASSERT(reused->GetPinCount() == 0 && !reused->GetModified());  // enforced by LeastRecentReusable
      // The victim's hash node is re-keyed, not freed and allocated again.
      auto node = FIndex.extract(reused->GetNumber());
      if (node.empty() || node.mapped() != reused) RaiseCorruptError();
      MoveToHead(reused);
      reused->Clear(kind);
      reused->SetNumber(number);
      node.key() = number;
      if (!FIndex.insert(std::move(node)).inserted) {
        // Unindexed, it must not be found or reused under its old number.
        DiscardBuffer(reused);
        RaiseCorruptError();
      }
      return reused;
    }
    if (Integer(FIndex.size()) >= FCapacity) FCapacity += std::max(GetCacheGrowStep(), 1);
  }
  std::unique_ptr<TBuffer> created(CreateBuffer());
  created->Clear(kind);
  created->SetNumber(number);
  TBuffer* result = created.release();
  LinkAtHead(result);
  if (!FIndex.emplace(number, result).second) {
    DiscardBuffer(result);
    RaiseCorruptError();
  }
  result->FCached = true;
  result->FModified.FEpoch = &FChangeEpoch;
  return result;
}

// --- getting and releasing buffers -------------------------------------------------------------

bool TBufferedFile::GetBuffer(TBufferCursor* cursor, Byte kind, Integer number, bool readAhead, Byte direction,
                              TBuffer*& buffer) {
  buffer = nullptr;
  if (number <= 0) RaiseCorruptError();

  if (number == GetPhysicalCount() + 1) {
    CheckDiskBufferSize(1);
    CheckFileLimit();
    // A leftover of that number (another process shrank the file) must not shadow the new one.
    if (TBuffer* stale = FindBuffer(number)) {
      if (stale->GetPinCount() > 0 || stale->GetModified()) RaiseCorruptError();
      DiscardBuffer(stale);
    }
    TBuffer* appended = ObtainBuffer(kind, number);
    appended->Pin();
    IncPhysicalCount();
    buffer = appended;
    return true;
  }

  TBuffer* hit = nullptr;
  TBuffer* recent = FHead;
  for (Integer depth = GetRecentSearchDepth(); recent != nullptr && depth > 0; --depth, recent = recent->FNext)
    if (recent->GetNumber() == number) {
      hit = recent;
      break;
    }
  if (hit == nullptr) hit = FindBuffer(number);
  if (hit != nullptr) {
    ZDB_ASSERT(hit->GetNumber() == number && !hit->FOrphan);  // the index is keyed by number
    MoveToHead(hit);
    hit->Pin();
    buffer = hit;
    return true;
  }

  if (FPendingImages != nullptr) FPendingImages->WritePending();
  // The read lock a change check takes covers the read from disk too.
  TBufferCursor* checking = GetStrictChangeDetection() ? nullptr : cursor;
  TScopeExit readDone([checking] {
    if (checking != nullptr) checking->TableReadDone();
  });
  if (checking != nullptr && checking->CheckTableChanged()) return false;

  Integer count = 1;
  if (readAhead && direction != BufferDirectionNone) count = GetReadAheadFor(cursor, direction);
  // Misses that each fall right after the last one walk the file in its own order, whatever order
  // the caller came by (lookups of keys that came as their records were written): they read on a
  // page's worth in file order. A step told not to read ahead has its records served elsewhere.
  const bool mayReadOn = direction == BufferDirectionNone || (readAhead && direction == BufferDirectionForward);
  if (mayReadOn && number == FNextMiss) count = std::max(count, GetFileOrderReadAhead());
  count = Integer(std::min<Int64>(count, Int64(GetPhysicalCount()) + 1 - number));
  if (direction == BufferDirectionBackward) count = std::min(count, number);
  count = std::max(count, 1);
  FNextMiss = direction == BufferDirectionBackward ? 0 : number + count;
  TBuffer* result = ReadShared(kind, number, count, direction);
  if (result == nullptr) result = ReadBuffers(kind, number, count, direction);
  if (result == nullptr || result->GetNumber() != number) RaiseCorruptError();
  result->Pin();
  buffer = result;
  return true;
}

void TBufferedFile::ReleaseBuffer(TBuffer* buffer) {
  if (buffer == nullptr) return;
  // A held buffer stays in its own file's cache until its last release: enforced by FreeAllBuffers,
  // which orphans it, and by the reuse and discard paths, which take only unpinned ones.
  ZDB_ASSERT(buffer->GetOwner() == this);
  ZDB_ASSERT(buffer->FOrphan || FindBuffer(buffer->GetNumber()) == buffer);
  buffer->Unpin();
  if (buffer->FOrphan && buffer->GetPinCount() == 0) {
    FOrphans.erase(std::find(FOrphans.begin(), FOrphans.end(), buffer));
    delete buffer;
  }
}

void TBufferedFile::AdoptImage(Byte kind, Integer number, const Byte* image) {
  ZDB_ASSERT(!GetEncrypted());
  if (FPendingImages != nullptr || number < 1 || number > GetPhysicalCount() || FindBuffer(number) != nullptr) return;
  NoteContentsChanged();
  const Integer disk = GetDiskBufferSize();
  CheckDiskBufferSize(1);
  TBuffer* buffer = ObtainBuffer(kind, number);
  TScopeExit discard([&] { DiscardBuffer(buffer); });
  SizeWorkBuffer(FReadBuffer, size_t(disk));
  TScopeExit done([this] { EndWorkBufferUse(FReadBuffer); });
  std::memcpy(FReadBuffer.data(), image, size_t(disk));
  buffer->LoadFromDisk(FReadBuffer.data(), disk);
  discard.Dismiss();
}

Integer TBufferedFile::TakeNextNumber() {
  NoteContentsChanged();
  const Integer number = GetPhysicalCount() + 1;
  if (TBuffer* stale = FindBuffer(number)) {
    if (stale->GetPinCount() > 0 || stale->GetModified()) RaiseCorruptError();
    DiscardBuffer(stale);
  }
  IncPhysicalCount();
  return number;
}

void TBufferedFile::WriteImages(Integer first, Byte* images, Integer count) {
  if (count <= 0) return;
  CheckDiskBufferSize(count);
  const Integer disk = GetDiskBufferSize();
  if (GetEncrypted())
    for (Integer i = 0; i < count; ++i) Encipher(images + size_t(i) * size_t(disk), disk);
  WriteAt(BufferOffset(first), images, count * disk);
  FTable->SetWritten();
}

TBuffer* TBufferedFile::ReadBuffers(Byte kind, Integer number, Integer count, Byte direction) {
  CheckDiskBufferSize(count);
  const Integer disk = GetDiskBufferSize();
  const Integer first = direction == BufferDirectionBackward ? number - count + 1 : number;
  const Int64 offset = BufferOffset(first);
  const Integer length = count * disk;

  TScopeExit rangeGuard([this] {
    FReadOffset = 0;
    FReadLength = 0;
    EndWorkBufferUse(FReadBuffer);
  });
  FReadOffset = offset;
  FReadLength = length;
  // Only whole buffers that were read are handed on, so no byte needs clearing first.
  SizeWorkBuffer(FReadBuffer, size_t(length));

  // Deciphering costs far more than the system read a view would save.
  if (FFile != nullptr && !GetEncrypted() && FTable->GetLimits().MappedReads)
    FFile->MapReads(offset + length, GetEndOffset());
  const Integer got = ReadAt(offset, FReadBuffer.data(), length, true);
  if (got < length) {
    // Buffers appended in the cache of a table written since it was opened may not be on
    // disk yet; anywhere else a short read is a failure.
    const bool accepted = (FTable->GetExclusive() || FTable->InTransaction()) && FTable->GetWritten();
    if (!accepted) RaiseError(ZDB_READERR);
  }
  const Integer whole = std::clamp<Integer>(got, 0, length) / disk;

  TBuffer* wanted = nullptr;
  auto distribute = [&](Integer index) {
    const Integer n = first + index;
    Byte* slice = FReadBuffer.data() + size_t(index) * size_t(disk);
    // The caller looked for `number` just before; the read-ahead ones may be cached.
    TBuffer* cached = n == number ? nullptr : FindBuffer(n);
    if (cached != nullptr) {
      if (cached->GetPinCount() > 0 || cached->GetModified()) return;
    } else {
      cached = ObtainBuffer(kind, n);
    }
    // A buffer whose bytes did not load must not be found again.
    TScopeExit discard([&] { DiscardBuffer(cached); });
    cached->LoadFromDisk(slice, disk);
    discard.Dismiss();
    if (n == number) wanted = cached;
  };
  // The far end first, so that `number` is handled last.
  if (direction == BufferDirectionBackward)
    for (Integer i = 0; i < whole; ++i) distribute(i);
  else
    for (Integer i = whole - 1; i >= 0; --i) distribute(i);
  return wanted;
}

// --- the images the process's sessions share --------------------------------------------------

namespace {

// Small records are shared in runs of about this many bytes: one image per record would cost
// more in bookkeeping than in bytes.
constexpr Integer SharedChunkBytes = 4096;

Integer SharedChunk(Integer disk) { return std::max(SharedChunkBytes / disk, 1); }

constexpr Integer SharedReadAhead = 8;

}  // namespace

Integer TBufferedFile::GetReadAheadLimit() {
  const Integer most = std::max(FReadAheadCount, 1);
  Byte slot = 0;
  // A BLOB through the shared images is still read whole.
  if (FTable->GetSharedCache(*this, slot) == nullptr || slot == TSharedPageCache::BlobSlot ||
      FTable->GetSharedCacheStamp() == nullptr)
    return most;
  return std::min(most, SharedReadAhead);
}

TBuffer* TBufferedFile::ReadShared(Byte kind, Integer number, Integer count, Byte direction) {
  Byte slot = 0;
  TSharedPageCache* cache = FTable->GetSharedCache(*this, slot);
  if (cache == nullptr) return nullptr;
  const Byte* stamp = FTable->GetSharedCacheStamp();
  const Int64 budget = Int64(FTable->GetLimits().SharedPageCacheSize);
  const Integer physical = GetPhysicalCount();
  if (stamp == nullptr || number > physical) return nullptr;
  FSharedRead = true;
  TScopeExit sharedDone([this] { FSharedRead = false; });
  CheckDiskBufferSize(1);
  // Deciphered pages stay with the sessions that know the key.
  if (slot == TSharedPageCache::IndexSlot && !GetEncrypted())
    return ReadSharedPage(*cache, stamp, budget, kind, number);
  // Records come from the system then, and no further ahead than from the images; a lookup's record
  // alone: the run after it in key order would be taken into buffers for nothing. A read that
  // continues the last one is a walk's, and reads ahead. A BLOB is still read whole.
  if (slot != TSharedPageCache::IndexSlot && !FTable->GetLimits().SharedPageCacheRecords) {
    if (slot == TSharedPageCache::BlobSlot) return nullptr;
    const Integer ahead = number == FNextSharedRecordRead ? std::min(count, SharedReadAhead) : 1;
    FNextSharedRecordRead = direction == BufferDirectionBackward ? number - ahead : number + ahead;
    return ReadBuffers(kind, number, ahead, direction);
  }
  // A BLOB is read whole, many blocks at once; a record read ahead is mostly a lookup's.
  if (slot == TSharedPageCache::BlobSlot && count > 1) return nullptr;
  const Integer disk = GetDiskBufferSize();
  const Integer per = SharedChunk(disk);
  const Integer key = (number - 1) / per;
  const Integer first = key * per + 1;
  const Integer inChunk = std::min(per, physical - first + 1);
  CheckDiskBufferSize(inChunk);
  const Integer length = inChunk * disk;

  TScopeExit rangeGuard([this] {
    FReadOffset = 0;
    FReadLength = 0;
    EndWorkBufferUse(FReadBuffer);
  });
  FReadOffset = BufferOffset(first);
  FReadLength = length;
  SizeWorkBuffer(FReadBuffer, size_t(length));
  // A few buffers ahead within the chunk: the rest are a copy away, and a lookup that reads ahead
  // for a walk that never comes would pay for taking them all in.
  const bool backward = direction == BufferDirectionBackward;
  const Integer most = std::min(count, SharedReadAhead);
  const Integer far = backward ? std::max(first, number - most + 1) : std::min(first + inChunk - 1, number + most - 1);
  const Integer low = std::min(far, number);
  const Integer wanted = (std::max(far, number) - low + 1) * disk;
  Byte* images = FReadBuffer.data();
  const bool kept = cache->Visit(slot, UInt64(key), stamp, [&](const Byte* image, Integer size) {
    if (size != length) return false;
    std::memcpy(FReadBuffer.data(), image + size_t(low - first) * size_t(disk), size_t(wanted));
    return true;
  });
  if (!kept) {
    // Taking a run in would push another out of a full cache: most misses read past it.
    if (!cache->Admits(slot, length, budget)) return ReadBuffers(kind, number, most, direction);
    // Under the read lock the whole run is on disk: short is a failure.
    ReadAt(FReadOffset, FReadBuffer.data(), length);
    cache->Store(slot, UInt64(key), stamp, FReadBuffer.data(), length, budget);
    images += size_t(low - first) * size_t(disk);
  }
  // `number` last, so that taking room for the others can't reuse it.
  TBuffer* loaded = nullptr;
  for (Integer n = far;; n += backward ? 1 : -1) {
    if (n == number || FindBuffer(n) == nullptr) {
      TBuffer* buffer = ObtainBuffer(kind, n);
      // Neither this buffer nor the image may stay behind when the bytes don't decode.
      TScopeExit discard([&] {
        DiscardBuffer(buffer);
        cache->Drop(slot, UInt64(key), UInt64(key));
      });
      // Deciphered in place: the images are this session's copy.
      buffer->LoadFromDisk(images + size_t(n - low) * size_t(disk), disk);
      discard.Dismiss();
      if (n == number) loaded = buffer;
    }
    if (n == number) break;
  }
  return loaded;
}

TBuffer* TBufferedFile::ReadSharedPage(TSharedPageCache& cache, const Byte* stamp, Int64 budget, Byte kind,
                                       Integer number) {
  const Integer disk = GetDiskBufferSize();
  const UInt64 key = UInt64(number - 1);
  TBuffer* loaded = ObtainBuffer(kind, number);
  TScopeExit discard([&] { DiscardBuffer(loaded); });
  bool imported = false;
  cache.Visit(TSharedPageCache::PageSlot, key, stamp,
              [&](const Byte* state, Integer size) { return imported = loaded->ImportState(state, size); });
  if (!imported) {
    loaded->Clear(kind);
    TScopeExit rangeGuard([this] {
      FReadOffset = 0;
      FReadLength = 0;
      EndWorkBufferUse(FReadBuffer);
    });
    FReadOffset = BufferOffset(number);
    FReadLength = disk;
    SizeWorkBuffer(FReadBuffer, size_t(disk));
    ReadAt(FReadOffset, FReadBuffer.data(), disk);
    loaded->LoadFromDisk(FReadBuffer.data(), disk);
    thread_local std::vector<Byte> state;
    if (loaded->ExportState(state))
      cache.Store(TSharedPageCache::PageSlot, key, stamp, state.data(), Integer(state.size()), budget);
    ReleaseWorkBuffer(state);
  }
  discard.Dismiss();
  return loaded;
}

void TBufferedFile::DropShared(Int64 offset, Integer count) {
  Byte slot = 0;
  TSharedPageCache* cache = FTable->GetSharedCache(*this, slot);
  if (cache == nullptr) return;
  if (offset < TableHeaderSize) {
    // A data header put back other than by WriteHeader (a journal rolled back) names no state
    // the images are known to belong to.
    if (slot == TSharedPageCache::DataSlot && !FWritingHeader) cache->Invalidate();
    if (count > 0 && offset + count <= TableHeaderSize) return;
  }
  const Integer disk = GetDiskBufferSize();
  const Int64 start = GetFirstBufferOffset();
  if (count <= 0 || disk <= 0 || start < 0) {
    cache->Invalidate();
    return;
  }
  const Int64 last = offset + count - 1;
  if (last < start) return;
  const UInt64 firstNumber = UInt64((std::max(offset, start) - start) / disk);
  const UInt64 lastNumber = UInt64((last - start) / disk);
  const UInt64 per = UInt64(SharedChunk(disk));
  cache->Drop(slot, firstNumber / per, lastNumber / per);
  if (slot == TSharedPageCache::IndexSlot) cache->Drop(TSharedPageCache::PageSlot, firstNumber, lastNumber);
}

void TBufferedFile::HeaderWritten(const Byte* before, const Byte* after) {
  Byte slot = 0;
  TSharedPageCache* cache = FTable->GetSharedCache(*this, slot);
  if (cache == nullptr || slot != TSharedPageCache::DataSlot) return;
  // Under the write lock nobody else wrote since this session's last look at the header, and
  // every image it changed was dropped on the way.
  if (before != nullptr && after != nullptr && FTable->HoldsWriteLock()) cache->Restamp(before, after);
  else cache->Invalidate();
}

// --- writing ----------------------------------------------------------------------------------

bool TBufferedFile::MayWriteNow(const TBuffer* buffer, Integer disk) {
  const Int64 offset = GetFirstBufferOffset() + Int64(buffer->GetNumber() - 1) * disk;
  // Bytes just read must not be overtaken by a write that makes them stale.
  return !(FReadLength > 0 && offset < FReadOffset + FReadLength && offset + disk > FReadOffset);
}

void TBufferedFile::CollectOldest() {
  const Integer disk = GetDiskBufferSize();
  FCollected = false;
  FScratch.clear();
  // All but the most recent quarter: pages changed again and again (the upper levels of an index
  // filled at random) would otherwise go out at every miss that finds no clean buffer, and each
  // costs a write again soon after. Buffers changed in file order still go out in long runs.
  const Integer reach = std::max<Integer>(FCapacity - FCapacity / 4, 1);
  Integer walked = 0;
  for (TBuffer* b = FTail; b != nullptr && walked < reach; b = b->GetPrior(), ++walked)
    if (b->GetModified() && b->GetPinCount() == 0 && MayWriteNow(b, disk)) FScratch.push_back(b);
  const auto byNumber = [](const TBuffer* a, const TBuffer* b) { return a->GetNumber() < b->GetNumber(); };
  if (!std::is_sorted(FScratch.begin(), FScratch.end(), byNumber))
    std::sort(FScratch.begin(), FScratch.end(), byNumber);
}

void TBufferedFile::CollectModified(bool makingRoom) {
  const Integer disk = GetDiskBufferSize();
  FCollected = false;
  FScratch.clear();
  // Those clean again leave the list; the rest stay until a flush finds them clean.
  size_t kept = 0;
  bool pinned = false;
  for (TBuffer* b : FChanged) {
    if (!b->GetModified()) {
      b->FChangedSlot = -1;
      continue;
    }
    b->FChangedSlot = Integer(kept);
    FChanged[kept++] = b;
    if (b->GetPinCount() > 0) {
      pinned = true;
      continue;
    }
    if (MayWriteNow(b, disk)) FScratch.push_back(b);
  }
  FChanged.resize(kept);
  if (pinned && !makingRoom) RaiseCorruptError();
  // In file order, so that neighbours go out in one write. Appends change buffers in that order
  // already, and a check is cheaper than a sort.
  const auto byNumber = [](const TBuffer* a, const TBuffer* b) { return a->GetNumber() < b->GetNumber(); };
  if (!std::is_sorted(FScratch.begin(), FScratch.end(), byNumber))
    std::sort(FScratch.begin(), FScratch.end(), byNumber);
}

bool TBufferedFile::FlushBuffers(bool makingRoom) {
  const Integer disk = GetDiskBufferSize();
  // A full flush right after PendingWrites writes what that listed: the cache has not
  // changed in between.
  if (makingRoom) {
    CollectOldest();
    // Nothing old enough to write: every changed buffer is recent.
    if (FScratch.empty()) CollectModified(true);
  } else if (!FCollected) {
    CollectModified(false);
  }
  FCollected = false;
  if (FScratch.empty()) return false;
  if (disk <= 0) RaiseCorruptError();

  TScopeExit writeGuard([this] {
    EndWorkBufferUse(FWriteBuffer);
    FScratch.clear();
  });

  const size_t maxRun = size_t(std::max(INT_MAX / disk, 1));
  const bool bridging = disk <= BridgedBufferBytes;
  size_t i = 0;
  while (i < FScratch.size()) {
    size_t j = i;
    while (j + 1 < FScratch.size() && j + 1 - i < maxRun &&
           FScratch[j + 1]->GetNumber() == FScratch[j]->GetNumber() + 1)
      ++j;
    if (bridging) {
      // Short gaps joined while the stretch stays small; worth a read only for a few writes saved.
      size_t last = j;
      Integer runs = 1;
      while (last + 1 < FScratch.size()) {
        const Integer next = FScratch[last + 1]->GetNumber();
        const Integer gap = next - FScratch[last]->GetNumber() - 1;
        if (Int64(gap) * disk > BridgedGapBytes ||
            Int64(next - FScratch[i]->GetNumber() + 1) * disk > BridgedStretchBytes)
          break;
        if (gap > 0) ++runs;
        ++last;
      }
      if (runs >= BridgedMinRuns && WriteBridged(i, last, disk)) {
        i = last + 1;
        continue;
      }
    }
    const size_t runCount = j - i + 1;
    const Integer length = Integer(runCount) * disk;
    SizeWorkBuffer(FWriteBuffer, size_t(length));
    {
      // Not on disk: the buffers keep their changes.
      TScopeExit keep([&] {
        for (size_t k = 0; k < runCount; ++k) FScratch[i + k]->SetModified(true);
      });
      for (size_t k = 0; k < runCount; ++k)
        FScratch[i + k]->SaveToDisk(FWriteBuffer.data() + k * size_t(disk), disk);
      const Int64 offset = BufferOffset(FScratch[i]->GetNumber());
      WriteAt(offset, FWriteBuffer.data(), length);
      keep.Dismiss();
    }
    FTable->SetWritten();
    i = j + 1;
  }
  return true;
}

bool TBufferedFile::WriteBridged(size_t first, size_t last, Integer disk) {
  const Integer low = FScratch[first]->GetNumber();
  const Integer high = FScratch[last]->GetNumber();
  const Integer length = (high - low + 1) * disk;
  const Int64 offset = BufferOffset(low);
  SizeWorkBuffer(FWriteBuffer, size_t(length));
  Byte* image = FWriteBuffer.data();
  // Every gap lies before the last buffer: bytes past the file's end are only ever changed ones.
  const Integer got = ReadAt(offset, image, length, true);
  if (got < (high - low) * disk) return false;
  TScopeExit keep([&] {
    for (size_t k = first; k <= last; ++k) FScratch[k]->SetModified(true);
  });
  for (size_t k = first; k <= last; ++k)
    FScratch[k]->SaveToDisk(image + size_t(FScratch[k]->GetNumber() - low) * size_t(disk), disk);
  // Each changed run is journalled and announced as its own write would be; the bytes between
  // go back as they were read, so they need neither.
  for (size_t k = first; k <= last;) {
    size_t end = k;
    while (end + 1 <= last && FScratch[end + 1]->GetNumber() == FScratch[end]->GetNumber() + 1) ++end;
    BeforeWrite(BufferOffset(FScratch[k]->GetNumber()), Integer(end - k + 1) * disk);
    k = end + 1;
  }
  {
    FPartsNoted = true;
    TScopeExit noted([this] { FPartsNoted = false; });
    WriteAt(offset, image, length);
  }
  keep.Dismiss();
  FTable->SetWritten();
  return true;
}

void TBufferedFile::PendingWrites(std::vector<std::pair<Int64, Integer>>& out) {
  const Integer disk = GetDiskBufferSize();
  CollectModified(false);
  FCollected = true;
  for (size_t i = 0; i < FScratch.size(); ++i) {
    const Int64 offset = BufferOffset(FScratch[i]->GetNumber());
    // Neighbours make one range.
    if (i > 0 && FScratch[i]->GetNumber() == FScratch[i - 1]->GetNumber() + 1 &&
        out.back().first + out.back().second == offset && out.back().second <= INT_MAX - disk)
      out.back().second += disk;
    else
      out.emplace_back(offset, disk);
  }
}

// --- freeing ----------------------------------------------------------------------------------

void TBufferedFile::FreeAllBuffers() {
  NoteContentsChanged();
  Int64 freed = 0;
  TBuffer* b = FHead;
  while (b != nullptr) {
    TBuffer* next = b->FNext;
    // A holder still uses it (another process changed the table under a walk).
    if (b->GetPinCount() > 0) {
      b->FNext = b->FPrior = nullptr;
      b->FCached = false;
      b->FModified.FEpoch = &b->FModified.FOwnEpoch;
      b->FChangedSlot = -1;
      b->FOrphan = true;
      FOrphans.push_back(b);
    } else {
      freed += BufferBytes(*b);
      delete b;
    }
    b = next;
  }
  FHead = FTail = nullptr;
  FIndex.clear();
  FChanged.clear();
  FScratch.clear();
  FCollected = false;
  NoteFreedMemory(freed);
  ReleaseFreedMemory();
}

bool TBufferedFile::FreeOneBuffer() {
  TBuffer* victim = FindReusable();
  if (victim == nullptr) {
    FlushBuffers(true);
    victim = FindReusable();
  }
  if (victim == nullptr) return false;
  ZDB_ASSERT(victim->GetPinCount() == 0 && !victim->GetModified());  // enforced by FindReusable
  RemoveFromIndex(victim);
  Unlink(victim);
  NoteFreedMemory(BufferBytes(*victim));
  delete victim;
  return true;
}

void TBufferedFile::FreeCleanBuffers() {
  for (TBuffer* b = FHead; b != nullptr;) {
    TBuffer* next = b->FNext;
    if (b->GetPinCount() == 0 && !b->GetModified()) {
      RemoveFromIndex(b);
      Unlink(b);
      NoteFreedMemory(BufferBytes(*b));
      delete b;
    }
    b = next;
  }
  // A table of buckets sized for the build would outlive it.
  if (FIndex.empty()) std::unordered_map<Integer, TBuffer*>().swap(FIndex);
  FCapacity = std::max(GetCachedCount(), GetMaxCacheCount());
  ReleaseFreedMemory();
}

void TBufferedFile::TrimCache() {
  const Integer maximum = GetMaxCacheCount();
  while (GetCachedCount() > maximum)
    if (!FreeOneBuffer()) break;
  FCapacity = std::max(GetCachedCount(), maximum);
  ReleaseFreedMemory();
}
