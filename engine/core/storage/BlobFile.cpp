/*
 * Manages the blocks of a table's BLOB file: checks the header on opening, hands blocks out and
 * takes them back. Allocation and freeing meet in the free head of the shared header image, which
 * starts a chain linked through the free blocks themselves. The block size comes from the data
 * file, so that one must know its own geometry before ReadHeader runs. Fetched and allocated
 * blocks come back pinned, and the caller releases them.
 */
#include "engine/core/storage/BlobFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/FileVerify.h"
#include "platform/rtl/ScopeExit.h"

// Only a reference to the data file is held, so the data file must outlive this object.
TBlobFile::TBlobFile(TBufferedTable* table, TDataFile& dataFile) : TBufferedFile(table), FDataFile(dataFile) {}

TBlobFile::TBlobFile(TBufferedTable* table, TDataFile& dataFile, TFileRegistry& registry)
    : TBufferedFile(table, registry), FDataFile(dataFile) {}

TEngineErrorContext TBlobFile::ErrorContext() const {
  TEngineErrorContext context;
  context.Database = GetTable().GetDatabaseName();
  context.Table = GetFileName();
  return context;
}

void TBlobFile::Open() { ReadHeader(); }

void TBlobFile::ReadHeader() {
  if (!IsOpen()) TBufferedFile::Open();
  FHeader.fill(0);
  ReloadHeader();
  CheckBlobHeader(Header(), ErrorContext());
  const Integer blockSize = GetDiskBufferSize();
  // A size of 18 would leave 0 data bytes, and one above 65535 + 18 = 65553 could hold more than
  // UsedBytes can count.
  if (blockSize <= BlockHeaderSize || blockSize > MaxBlobBlockSize) RaiseEngineError(ZDB_HEADERCORRUPT, ErrorContext());
  ResetCache();
}

void TBlobFile::ReadRemoteHeader(const Byte* header) {
  std::memcpy(FHeader.data(), header, TableHeaderSize);
  CheckBlobHeader(Header(), ErrorContext());
  FHeaderModified = false;
}

void TBlobFile::EmptyFile() {
  TBufferedFile::EmptyFile();
  // The local h is a view onto FHeader, so its setters change the real header image.
  TBlobHeader h = Header();
  h.SetChangeCount(0);
  h.SetNextBlock(1);
  h.SetFreeHead(0);
  FHeaderModified = true;
}

void TBlobFile::VerifyHeader() { VerifyBlobFileHeader(*this); }

bool TBlobFile::RepairHeader(TBufferCursor* cursor, bool verifyOnly) {
  return RepairBlobFileHeader(*this, cursor, verifyOnly);
}

// Only looks, takes nothing: head 7 gives 7, and head 0 with next block 12 gives 12.
Integer TBlobFile::GetNextFreeBlock() const {
  const Integer head = GetFreeBlockHead();
  return head != 0 ? head : Header().GetNextBlock();
}

void TBlobFile::SetFreeBlockHead(Integer value) {
  if (GetFreeBlockHead() == value) return;
  Header().SetFreeHead(value);
  FHeaderModified = true;
}

bool TBlobFile::IsValidBlockNumber(Integer number) {
  return number == 0 || (number >= 1 && number <= GetPhysicalCount());
}

// --- blocks -------------------------------------------------------------------------------------------------

bool TBlobFile::FetchBlock(TBufferCursor* cursor, Integer number, Byte direction, TBlock*& block) {
  block = nullptr;
  if (number < 1 || number > GetPhysicalCount()) RaiseCorruptError();
  TBuffer* buffer = nullptr;
  if (!GetBuffer(cursor, 0, number, true, direction, buffer)) return false;
  block = static_cast<TBlock*>(buffer);
  return true;
}

// Takes the free head if there is one, else the block at NextBlock. With head 5 linked to 9, block
// 5 is returned and the head becomes 9.
TBlock* TBlobFile::AllocateBlock(TBufferCursor* cursor) {
  const Integer head = GetFreeBlockHead();
  const Integer number = head != 0 ? head : Header().GetNextBlock();
  if (head != 0 && head > GetPhysicalCount()) RaiseCorruptError();
  TBuffer* buffer = nullptr;
  // The cursor holds the table for writing here, so the table cannot change under it.
  if (!GetBuffer(cursor, 0, number, false, BufferDirectionNone, buffer)) RaiseCorruptError();
  TBlock* block = static_cast<TBlock*>(buffer);
  if (head != 0) {
    // The link has to be read before the block is cleared below. A block linked to itself would
    // stay the head and be handed out twice.
    const Integer next = block->GetNextBlock();
    if (next < 0 || next > GetPhysicalCount() || next == number) {
      ReleaseBuffer(block);
      RaiseCorruptError();
    }
    SetFreeBlockHead(next);
  }
  block->Clear(0);
  block->SetModified(true);
  return block;
}

// The old head is linked in before the head moves: with head 5, freeing block 9 gives 9 → 5 and
// head 9.
void TBlobFile::FreeBlock(TBlock* block) {
  block->SetNextBlock(GetFreeBlockHead());
  SetFreeBlockHead(block->GetNumber());
}

// Chain 3 → 8 → 4 with an empty free chain ends as 4 → 8 → 3, head 4.
void TBlobFile::FreeChain(TBufferCursor* cursor, TBlock* first, Integer blobId) {
  TBlock* current = first;
  std::unordered_set<Integer> seen{current->GetNumber()};
  const Integer count = GetPhysicalCount();
  // Captures current by reference, so it releases whichever block the walk has reached, on success
  // as well as on an error.
  TScopeExit release([&] { ReleaseBuffer(current); });
  while (current->GetNextBlock() != 0) {
    const Integer next = current->GetNextBlock();
    if (next < 1 || next > count || !seen.insert(next).second) RaiseCorruptError();
    TBlock* block = nullptr;
    if (!FetchBlock(cursor, next, BufferDirectionForward, block)) RaiseCorruptError();
    // This fetch holds one pin itself; a second means another holder.
    if (block->GetPinCount() > 1) {
      ReleaseBuffer(block);
      RaiseCorruptError();
    }
    block->SetBlobId(blobId);
    // Overwrites the link of current, so it waits until the next block has been read, checked and
    // pinned.
    FreeBlock(current);
    ReleaseBuffer(current);
    current = block;
  }
  FreeBlock(current);
}

// --- geometry --------------------------------------------------------------------------------------------------

TBuffer* TBlobFile::CreateBuffer() { return new TBlock(this); }

void TBlobFile::RaiseCorruptError() { RaiseError(ZDB_MEMOCORRUPT); }

Integer TBlobFile::GetMaxCacheCount() {
  const TEngineLimits& limits = GetTable().GetLimits();
  return CacheCountFor(limits.MaxTableBlobBufferSize, limits.MaxTableBlobBufferCount, GetBufferDataSize(), 56);
}

Integer TBlobFile::GetDiskBufferSize() { return FDataFile.GetBlobBlockSize(); }

Integer TBlobFile::GetReadAheadFor(TBufferCursor* cursor, Byte direction) {
  (void)direction;
  // At least 1, because std::clamp needs a lower bound that does not exceed the upper.
  const Integer most = std::max(GetCurrentReadAheadCount(), 1);
  if (cursor == nullptr) return 1;
  return std::clamp(cursor->GetBlobReadAhead(), 1, most);
}
