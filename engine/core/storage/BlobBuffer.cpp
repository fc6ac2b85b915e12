/*
 * Moves a BLOB value between memory and its chain of blocks in the BLOB file. The caller sets
 * FirstBlock, BlobId and the field description from the record, then reads, edits Data and writes
 * back. Reading checks the identifier in each block and replaces Data only once the stored value
 * is complete; writing reuses the old chain, extends it or frees its tail. A walk keeps its
 * current block in a THeldBlock, so leaving by return or exception releases it, and a set of
 * visited numbers stops a chain that loops.
 */
#include "engine/core/storage/BlobBuffer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/core/storage/BlobFile.h"
#include "engine/core/file/BufferedFile.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineErrorCodes.h"

namespace detail {

// The owning cursor as the BLOB file sees it during one chain walk: its change
// check, and the number of blocks the walk still needs as the read-ahead hint.
class TBlobWalkCursor : public TBufferCursor {
 public:
  explicit TBlobWalkCursor(TBufferCursor* cursor) : FCursor(cursor) {}
  bool CheckTableChanged() override { return FCursor != nullptr && FCursor->CheckTableChanged(); }
  void TableReadDone() override {
    if (FCursor != nullptr) FCursor->TableReadDone();
  }
  // The walks set Hint before fetching; whatever the calculation gives, at least one block is
  // asked for.
  Integer GetBlobReadAhead() override { return std::max(Hint, 1); }
  void LogMessage(const String& text) override {
    if (FCursor != nullptr) FCursor->LogMessage(text);
  }
  Integer Hint = 1;

 private:
  TBufferCursor* FCursor;
};

// Releases the block a walk holds, whichever it is when the walk ends.
class THeldBlock {
 public:
  THeldBlock(TBlobFile& file, TBlock* block) : FFile(file), Block(block) {}
  ~THeldBlock() {
    if (Block != nullptr) FFile.ReleaseBuffer(Block);
  }
  THeldBlock(const THeldBlock&) = delete;
  THeldBlock& operator=(const THeldBlock&) = delete;
  // Moves the hold to the next block of the chain.
  void MoveTo(TBlock* next) {
    // The next block must already be fetched, so the walk never stands without a hold. Block must
    // not be null here.
    FFile.ReleaseBuffer(Block);
    Block = next;
  }
  TBlock* Take() {
    TBlock* b = Block;
    // Ownership passes to the caller, and the destructor then has nothing to release.
    Block = nullptr;
    return b;
  }

 private:
  TBlobFile& FFile;

 public:
  TBlock* Block;
};

}  // namespace detail

using detail::TBlobWalkCursor;
using detail::THeldBlock;

TBlobBuffer::TBlobBuffer(TBufferCursor* cursor) : Cursor(cursor) {}

void TBlobBuffer::SetSize(Integer size) {
  if (size < 0) size = 0;
  // Setting the present size is not a change and leaves Modified as it was.
  if (size == GetSize()) return;
  Modified = true;
  if (size == 0) {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<Byte>().swap(Data);
    return;
  }
  Data.resize(size_t(size), 0);
}

void TBlobBuffer::SetData(const void* data, Integer size) {
  SetSize(size);
  if (size > 0) std::memcpy(Data.data(), data, size_t(size));
  // Needed because SetSize returns early when the new contents have the same length as the old.
  Modified = true;
}

void TBlobBuffer::Compress() {
  if (FieldDesc.CompressionLevel == 0 || Data.empty()) return;
  // Data now holds the packed form, and GetSize reports its length. WriteChain packs a copy by
  // itself, so a buffer about to be written should not be packed here first.
  Data = Engine()->CompressBuffer(Data.data(), GetSize(), FieldDesc.CompressionLevel);
}

void TBlobBuffer::Decompress() {
  if (FieldDesc.CompressionLevel == 0 || Data.empty()) return;
  Data = Engine()->DecompressBuffer(Data.data(), GetSize(), size_t(MaxBlobSize));
}

TBlobReadResult TBlobBuffer::ReadFromFile(TBlobFile& file) {
  // Block 0 means the record has no stored BLOB, so the buffer simply becomes empty and
  // unmodified.
  if (FirstBlock == 0) {
    std::vector<Byte>().swap(Data);
    Modified = false;
    return TBlobReadResult::Done;
  }
  const Integer dataSize = file.GetBufferDataSize();
  const Integer blockSize = file.GetDiskBufferSize();
  const Integer count = file.GetPhysicalCount();
  TBlobWalkCursor walk(Cursor);
  TBlock* first = nullptr;
  if (!file.FetchBlock(&walk, FirstBlock, BufferDirectionNone, first)) return TBlobReadResult::Retry;
  THeldBlock held(file, first);
  auto changed = [&] {
    walk.CheckTableChanged();
    walk.TableReadDone();
    return TBlobReadResult::Retry;
  };
  // A different identifier is not treated as corruption: the record's slot is out of date, and the
  // opener has to read the record again.
  if (first->GetBlobId() != BlobId) return changed();
  // The size comes from disk: no chain of this file can hold more, and the value
  // grows only with the blocks actually read.
  const Integer size = first->GetBlobSize();
  // Multiplied in 64 bits, as the product could overflow an Integer. With 10 blocks of 500 data
  // bytes, a size above 5000 is rejected.
  if (size < 0 || Int64{size} > Int64{count} * dataSize) file.RaiseCorruptError();
  std::vector<Byte> data;
  // At most 1 MB is reserved up front, so a wrong size on disk cannot cause a huge allocation.
  data.reserve(size_t(std::min(size, 1 << 20)));
  Integer pos = 0;
  std::unordered_set<Integer> chain{FirstBlock};
  for (;;) {
    TBlock* block = held.Block;
    if (block->GetBlobId() != BlobId) return changed();
    // The walk's own hold accounts for one pin; more means the block is also held elsewhere.
    if (block->GetPinCount() > 1) file.RaiseCorruptError();
    // With 500 data bytes per block, a size of 1200 is read as 500, 500 and 200.
    const Integer want = std::min(dataSize, size - pos);
    data.resize(size_t(pos) + size_t(std::max(want, 0)));
    const Integer got = want > 0 ? block->ReadData(0, want, data.data() + pos) : 0;
    pos += got;
    data.resize(size_t(pos));
    const Integer next = block->GetNextBlock();
    // A short read, the full size and the end of the chain all leave the loop; the comparison of
    // pos with size below tells success from a chain that is too short.
    if (got == 0 || got < want || pos == size || next == 0) break;
    if (next < 0 || next > count || !chain.insert(next).second) file.RaiseCorruptError();
    walk.Hint = BlobBlockCount(size - pos, blockSize);
    TBlock* nextBlock = nullptr;
    if (!file.FetchBlock(&walk, next, BufferDirectionForward, nextBlock)) return TBlobReadResult::Retry;
    held.MoveTo(nextBlock);
  }
  Modified = false;
  if (pos < size) file.RaiseError(ZDB_ENDOFBLOB);
  // The last block is let go before unpacking, which needs only memory. Take keeps the destructor
  // from releasing it twice.
  file.ReleaseBuffer(held.Take());
  // Up to this point Data is untouched, so a Retry or an error leaves the earlier contents in
  // place.
  Data = std::move(data);
  Decompress();
  return TBlobReadResult::Done;
}

void TBlobBuffer::WriteToFile(TBlobFile& file, bool newId) {
  if (!Modified) return;
  // A new identifier lets a reader with the old slot notice the rewrite: its check in ReadFromFile
  // fails and it retries.
  if (newId) BlobId = file.GetDataFile().NextBlobId();
  if (Data.empty()) {
    DeleteBlocks(file);
    Modified = false;
    return;
  }
  WriteChain(file);
  // Cleared only after the chain is written, so a buffer whose write raised still counts as
  // modified.
  Modified = false;
}

void TBlobBuffer::WriteChain(TBlobFile& file) {
  // The stored form is written; the buffer keeps the value its holders work on.
  std::vector<Byte> compressed;
  const std::vector<Byte>* stored = &Data;
  if (FieldDesc.CompressionLevel != 0) {
    compressed = Engine()->CompressBuffer(Data.data(), GetSize(), FieldDesc.CompressionLevel);
    stored = &compressed;
  }
  if (stored->size() > size_t(MaxBlobSize)) file.RaiseError(ZDB_INVALIDBLOBLEN);
  // This is the stored length, packed when the field is compressed, and it is what the first block
  // records.
  const Integer size = Integer(stored->size());
  const Integer dataSize = file.GetBufferDataSize();
  const Integer blockSize = file.GetDiskBufferSize();
  TBlobWalkCursor walk(Cursor);

  TBlock* first = nullptr;
  Integer oldLeft = 0;
  if (FirstBlock != 0) {
    if (!file.IsValidBlockNumber(FirstBlock)) file.RaiseCorruptError();
    walk.Hint = 1;
    if (!file.FetchBlock(&walk, FirstBlock, BufferDirectionNone, first)) file.RaiseCorruptError();
    first->SetBlobId(BlobId);
    // The old length must be read before SetBlobSize overwrites it; it drives the read-ahead for
    // the rest of the old chain.
    oldLeft = first->GetBlobSize();
  } else {
    first = file.AllocateBlock(&walk);
    FirstBlock = first->GetNumber();
    first->SetBlobId(BlobId);
  }
  THeldBlock held(file, first);
  first->SetBlobSize(size);

  std::unordered_set<Integer> chain{first->GetNumber()};
  Integer written = 0;
  // With 500 data bytes per block, cutting 1200 to 700 rewrites two blocks and leaves the third as
  // a tail to free. Growing from 700 to 1200 reuses two and allocates a third.
  for (;;) {
    TBlock* block = held.Block;
    const Integer want = std::min(dataSize, size - written);
    const Integer got = block->WriteData(0, want, stored->data() + written);
    written += got;
    if (got < want || written == size) break;
    const Integer oldNext = block->GetNextBlock();
    TBlock* next = nullptr;
    if (oldNext != 0) {
      // Checked before fetching: a link out of the file or back into this chain would overwrite
      // data just written.
      if (!file.IsValidBlockNumber(oldNext) || !chain.insert(oldNext).second) file.RaiseCorruptError();
      oldLeft -= dataSize;
      walk.Hint = BlobBlockCount(oldLeft, blockSize);
      if (!file.FetchBlock(&walk, oldNext, BufferDirectionForward, next)) file.RaiseCorruptError();
    } else {
      next = file.AllocateBlock(&walk);
      // A free chain that leads into this BLOB is corrupt.
      if (!chain.insert(next->GetNumber()).second) {
        // The new block is not yet in `held`, so it has to be released by hand before raising.
        file.ReleaseBuffer(next);
        file.RaiseCorruptError();
      }
    }
    // Both directions are linked while the two blocks are held, since MoveTo lets the earlier one
    // go.
    block->SetNextBlock(next->GetNumber());
    next->SetPriorBlock(block->GetNumber());
    next->SetBlobId(BlobId);
    // Only the first block of a chain carries the size.
    next->SetBlobSize(0);
    held.MoveTo(next);
  }
  if (written < size) file.RaiseError(ZDB_ENDOFBLOB);

  TBlock* last = held.Block;
  const Integer rest = last->GetNextBlock();
  if (rest != 0) {
    // The old chain was longer: its tail goes to the free chain.
    if (!file.IsValidBlockNumber(rest) || chain.count(rest) != 0) file.RaiseCorruptError();
    // In the cut from 1200 to 700, oldLeft is 700 at the second block, so the tail is estimated
    // from the remaining 200 bytes.
    walk.Hint = std::max(BlobBlockCount(oldLeft - dataSize, blockSize), 1);
    TBlock* tail = nullptr;
    if (!file.FetchBlock(&walk, rest, BufferDirectionForward, tail)) file.RaiseCorruptError();
    // The tail still bears the old identifier, while FreeChain is called with the new one, so its
    // first block is restamped.
    tail->SetBlobId(BlobId);
    file.FreeChain(&walk, tail, BlobId);
    last->SetNextBlock(0);
  }
}

void TBlobBuffer::DeleteBlocks(TBlobFile& file) {
  if (FirstBlock == 0) return;
  if (!file.IsValidBlockNumber(FirstBlock)) file.RaiseCorruptError();
  TBlobWalkCursor walk(Cursor);
  TBlock* first = nullptr;
  if (!file.FetchBlock(&walk, FirstBlock, BufferDirectionNone, first)) file.RaiseCorruptError();
  // WriteToFile may have changed BlobId already, so the first block is given the identifier that
  // FreeChain is called with.
  first->SetBlobId(BlobId);
  walk.Hint = BlobBlockCount(first->GetBlobSize(), file.GetDiskBufferSize());
  file.FreeChain(&walk, first, BlobId);
  // Reset only after the chain is freed; a second call then does nothing.
  FirstBlock = 0;
}
