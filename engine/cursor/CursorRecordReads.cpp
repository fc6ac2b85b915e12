// Handing out records: the current one (read again, for an edit or as a clone), the next and
// prior, a physical record by number, and the runs of them that fill a record block.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Single reads are passed to the backend, while the block fills work on the cursor's own table and
// do nothing without one. Each fill repeats the same round: step, load, settle on a visible
// record, copy it out with its bookmark. They need the cursor placed one short of the first record
// wanted.
Word TDataCursor::GetCurrentRecord(Byte* buffer, bool lock) { return FBackend->GetCurrentRecord(buffer, lock); }

Word TDataCursor::CloneCurrentRecord(Byte* buffer) { return FBackend->CloneCurrentRecord(buffer); }

Word TDataCursor::GetNextRecord(Byte* buffer) { return FBackend->GetNextRecord(buffer); }

Integer TDataCursor::GetNextRecords(Byte* records, Integer* numbers, Integer max) {
  return FBackend->GetNextRecords(records, numbers, max);
}

Word TDataCursor::GetPriorRecord(Byte* buffer) { return FBackend->GetPriorRecord(buffer); }

// Reads by physical number without moving the cursor. False means no table, a number out of range
// or a deleted record; in the last case the buffer has already been overwritten.
bool TCursorScan::ReadPhysicalRecord(Integer n, Byte* buffer) {
  ZDB_ASSERT(!FCursor.IsRemote());
  TDataTable* table = FCursor.GetTable();
  if (!table) return false;
  TCursorReadGuard read(FCursor);
  if (n < 1 || n > table->GetPhysicalRecordCount()) return false;
  TBuffer* stored = nullptr;
  // ReadRecord may come back without the record, so it is asked again until it delivers.
  while (!FCursor.ReadRecord(n, BufferDirectionNone, false, stored, false)) {
  }
  std::memcpy(buffer, stored->GetDataPtr(), size_t(std::min<Integer>(FCursor.GetRecordSize(), stored->GetSize())));
  FCursor.ReleaseRecord(stored);
  if (::GetRecordStatus(buffer) == RECORD_STATUS_DELETED) return false;
  // Comes after the deleted check, so calculated fields are worked out for live records only.
  FCursor.ComputeFields(buffer);
  return true;
}

void TDataCursor::ClearRecord(Byte* buffer) const { std::memset(buffer, 0, size_t(FLayout.RecordSize)); }

// --- record blocks -----------------------------------------------------------------------------------------

Integer TDataCursor::FillNextRecords(Integer firstSlot, Integer count, Byte* keys, Byte* records, Word& result) {
  result = 0;
  Integer last = firstSlot - 1;
  if (!FTable) return last;
  TCursorReadGuard read(*this);
  const size_t keySize = size_t(GetKeySize());
  for (Integer slot = firstSlot; slot <= count; ++slot) {
    // Before the first record the step is a move onto it. At the end there is no step, so the end
    // is reported again.
    if (FView.AtBOF)
      MoveToFirst();
    else if (!FView.AtEOF)
      StepOnce(true);
    LoadCurrentRecord(BufferDirectionForward);
    SettleOnVisible(1);
    Byte* key = keys + size_t(slot - 1) * keySize;
    Byte* record = records + size_t(slot - 1) * size_t(FLayout.RecordSize);
    if (FView.AtEOF) {
      ClearRecord(record);
      ClearBookmark(key);
      result = ZDB_EOF;
      break;
    }
    std::memcpy(record, FRecords[0]->GetDataPtr(), size_t(FLayout.RecordSize));
    GetBookmark(key);
    last = slot;
  }
  return last;
}

// Fills from slot count down to firstSlot and returns how many were filled. Without toFront a
// short block stays at the end of the arrays.
Integer TDataCursor::FillPriorRecords(Integer firstSlot, Integer count, Byte* keys, Byte* records, bool toFront,
                                      Word& result) {
  result = 0;
  if (!FTable) return 0;
  TCursorReadGuard read(*this);
  const size_t keySize = size_t(GetKeySize());
  const size_t recordSize = size_t(FLayout.RecordSize);
  Integer filled = 0;
  Integer slot = count;
  for (; slot >= firstSlot; --slot) {
    if (FView.AtEOF)
      MoveToLast();
    else if (!FView.AtBOF)
      StepOnce(false);
    LoadCurrentRecord(BufferDirectionBackward);
    SettleOnVisible(2);
    Byte* key = keys + size_t(slot - 1) * keySize;
    Byte* record = records + size_t(slot - 1) * recordSize;
    if (FView.AtBOF) {
      ClearRecord(record);
      ClearBookmark(key);
      result = ZDB_BOF;
      break;
    }
    std::memcpy(record, FRecords[0]->GetDataPtr(), recordSize);
    GetBookmark(key);
    ++filled;
  }
  const Integer wanted = count - firstSlot + 1;
  // With room for 10 and only 4 records found, these sit in slots 7 to 10 and move to 1 to 4.
  // Source and target can overlap, as with 8 of 10, hence memmove.
  if (toFront && filled > 0 && filled < wanted) {
    const Integer from = count - filled + 1;
    std::memmove(records + size_t(firstSlot - 1) * recordSize, records + size_t(from - 1) * recordSize,
                 size_t(filled) * recordSize);
    std::memmove(keys + size_t(firstSlot - 1) * keySize, keys + size_t(from - 1) * keySize,
                 size_t(filled) * keySize);
  }
  return filled;
}

// Tells how many records from the current one on are worth reading in one go, in the given
// direction. The answer is 0 without a current record, otherwise between 1 and count.
Integer TDataCursor::CountPhysicalRun(Integer count, Byte direction) {
  if (!FTable || !HasCurrentRecord() || count < 1) return 0;
  const bool forward = direction != BufferDirectionBackward;
  Integer run = 1;
  if (IsPhysicalOrder()) {
    // A scan reads each record once and keeps none: a record it skips would pass through the
    // cache for nothing, so its runs are of consecutive records only.
    const Integer gapLimit = FScan.On ? 0 : count / 4;
    Cardinal position = Cardinal(FView.PhysicalRecNo);
    while (run < count) {
      Cardinal next = position;
      if (!(forward ? FView.ViewBitmap->FindNext(next) : FView.ViewBitmap->FindPrior(next))) break;
      const Integer gap = Integer(forward ? next - position : position - next) - 1;
      if (gap > gapLimit) break;
      // Records in the gap count too, as one read passes over them. With count 16 the limit is 4:
      // going from record 10 to 13 skips 2 and raises the run from 1 to 4.
      run += gap + 1;
      position = next;
    }
    // The last gap can carry the run past count.
    return std::min(run, count);
  }
  // Only a hint for reading ahead: the leaf as cached now, without reading or reordering the cache.
  const auto* leaf = static_cast<const TPage*>(
      FView.CurrentPage != 0 ? FTable->GetIndexFile()->FindBuffer(FView.CurrentPage) : nullptr);
  // The cached page may have changed or been reused since the cursor stood on it. Unless it is
  // still a leaf of this index with the current record at the current entry, the run is just that
  // record.
  if (leaf == nullptr || leaf->GetIndexNumber() != FView.IndexNo || !IsLeafPageKind(leaf->GetPageType()) ||
      FView.CurrentEntry < 1 || FView.CurrentEntry > leaf->GetKeyCount() ||
      leaf->GetEntryPointer(FView.CurrentEntry) != FView.PhysicalRecNo)
    return 1;
  // A lookup's leaf in a table appended in key order runs on for the whole read-ahead: the entries'
  // pointers are read in place, not one call each.
  const Integer step = forward ? 1 : -1;
  const Integer last = forward ? leaf->GetKeyCount() : 1;
  const Integer stride = leaf->GetEntryStride();
  const Byte* pointer = leaf->GetEntryKeys() + size_t(FView.CurrentEntry - 1) * size_t(stride) + leaf->GetKeyLength();
  Integer previous = FView.PhysicalRecNo;
  for (Integer entry = FView.CurrentEntry; run < count && entry != last; ++run) {
    entry += step;
    pointer += step * stride;
    // The run ends at the first entry that doesn't point to the very next record in the walk's
    // direction: pointers 20, 21, 22, 30 give 3.
    if (LoadI32(pointer) != previous + step) break;
    previous += step;
  }
  return run;
}
