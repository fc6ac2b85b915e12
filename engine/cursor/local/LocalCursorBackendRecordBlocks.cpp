// The local implementation's record blocks.
#include <cstring>
#include <exception>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/RecordBlockEntries.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/CursorSnapshot.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Moves blocks of records and their bookmarks between the cursor and two parallel arrays, records
// and keys. The reading methods place the cursor, then let FillNextRecords or FillPriorRecords
// fill both arrays: count goes in as the room wanted and comes out as the number filled, and the
// fill's code is returned. Refreshing, adding, updating and deleting report through a status
// written into the record itself, so an engine error on one record is kept in its slot instead of
// leaving the method. Reads and refreshes hold a snapshot and a read guard for the whole block.
Word TLocalCursorBackend::ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  TCursorReadGuard read(FCursor);
  FCursor.MoveToFirst();
  FCursor.MoveBy(-1);
  Word result = 0;
  count = FCursor.FillNextRecords(1, count, keys, records, result);
  return result;
}

Word TLocalCursorBackend::ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  TCursorReadGuard read(FCursor);
  Word result = 0;
  count = FCursor.FillNextRecords(1, count, keys, records, result);
  return result;
}

Word TLocalCursorBackend::ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  TCursorReadGuard read(FCursor);
  Word result = 0;
  count = FCursor.FillPriorRecords(1, count, keys, records, true, result);
  return result;
}

Word TLocalCursorBackend::ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  TCursorReadGuard read(FCursor);
  // The mirror of the first block: the cursor goes one step beyond the last record, and the fill
  // works backward from there.
  FCursor.MoveToLast();
  FCursor.MoveBy(1);
  Word result = 0;
  count = FCursor.FillPriorRecords(1, count, keys, records, true, result);
  return result;
}

Word TLocalCursorBackend::ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(c);
  TCursorReadGuard read(c);
  if (FState.Switches.ResultCursor && FState.Options.SourceCursor) {
    const Integer total = c.GetRecordCount();
    // The walk starts from the nearer end. With 1000 records, number 900 is reached by moving -100
    // from the last record, and number 200 by moving 199 from the first.
    if (recordNumber > total / 2) {
      c.MoveToLast();
      c.MoveBy(recordNumber - total);
    } else {
      c.MoveToFirst();
      c.MoveBy(recordNumber - 1);
    }
  } else {
    c.SetToRecordNumber(recordNumber);
  }
  Word result = 0;
  count = c.FillNextRecords(1, count, keys, records, result);
  return result;
}

Word TLocalCursorBackend::ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count,
                                                  Byte* records, Byte* keys, bool returnToBookmark) {
  TDataCursor& c = FCursor;
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(c);
  TCursorReadGuard read(c);
  // A bookmark that can't be reached ends the call with an empty block, before the arrays are
  // touched.
  if (!c.SetToBookmark(bookmark, false, true)) {
    count = 0;
    return ZDB_EOF;
  }
  c.MoveBy(offset - 1);
  // The move may have run past the last record; the end mark is cleared so that it doesn't carry
  // over into the fill.
  FState.View.AtEOF = false;
  Word result = 0;
  count = c.FillNextRecords(1, count, keys, records, result);
  // The fill has moved the cursor through the block. Going back doesn't alter the result, which
  // stays the fill's own code.
  if (returnToBookmark) c.SetToBookmark(bookmark, false, true);
  return result;
}

// Rereads in place the records that the keys point to. Slot i lies at i times the record size and
// i times the key size, so with sizes 100 and 12 slot 2 is at bytes 200 and 24.
void TLocalCursorBackend::RefreshRecordBlock(Integer count, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  const size_t keySize = size_t(c.GetKeySize());
  const size_t recordSize = FState.Layout.RecordSize;
  // This comes before the snapshot, so the block is read from the state the refresh leaves.
  if (!c.GetSession()->GetOptions().StrictChangeDetection) c.Refresh();
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(c);
  TCursorReadGuard read(c);
  for (Integer i = 0; i < count; ++i) {
    Byte* record = records + size_t(i) * recordSize;
    Byte* key = keys + size_t(i) * keySize;
    if (!c.SetToBookmark(key, false, true)) {
      recordblocks::MarkNotFound(c, record);
      continue;
    }
    try {
      const Word result = c.GetCurrentRecord(record, false);
      // A returned code is turned into an exception, so both kinds of failure reach the handler
      // below and mark just this record.
      if (result != 0) c.RaiseError(result, String());
      TDataCursor::SetRecordStatus(record, recordblocks::BlockDone);
      c.GetBookmark(key);
    } catch (const EZDBEngineError&) {
      recordblocks::MarkBlockFailure(record, std::current_exception());
    }
  }
}

void TLocalCursorBackend::AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  TDataCursor& c = FCursor;
  count = 0;
  // Set up before the field values are applied, so that it also covers a failure halfway through
  // them.
  auto release = recordblocks::ReleaseBlobsAtExit(c, record);
  try {
    recordblocks::ApplyFieldValues(c, fieldValues, record);
    c.AppendRecord(record, {.Reposition = true});
    TDataCursor::SetRecordStatus(record, recordblocks::BlockDone);
    // The append was asked to reposition, so the bookmark taken here is that of the new record.
    c.GetBookmark(key);
    count = 1;
  } catch (const EZDBEngineError&) {
    // The failure is held before CancelRecord runs, and the mark is written from it afterwards.
    const std::exception_ptr failure = std::current_exception();
    c.CancelRecord();
    recordblocks::MarkBlockFailure(record, failure);
  }
}

void TLocalCursorBackend::UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  TDataCursor& c = FCursor;
  count = 0;
  // count is already 0 here, so a missing record shows both in the count and in its status.
  if (!c.SetToBookmark(key, false, false)) return recordblocks::MarkNotFound(c, record);
  auto release = recordblocks::ReleaseBlobsAtExit(c, record);
  try {
    // The stored record is read before the new values are laid over it; in the other order the
    // read would overwrite them.
    const Word result = c.GetCurrentRecord(record, true);
    if (result != 0) c.RaiseError(result, String());
    recordblocks::ApplyFieldValues(c, fieldValues, record);
    c.ModifyRecord(record, true, false, true);
    TDataCursor::SetRecordStatus(record, recordblocks::BlockDone);
    // The update may have changed key fields, so the caller's key is replaced by the present one.
    c.GetBookmark(key);
    count = 1;
  } catch (const EZDBEngineError&) {
    const std::exception_ptr failure = std::current_exception();
    c.CancelRecord();
    recordblocks::MarkBlockFailure(record, failure);
  }
}

void TLocalCursorBackend::DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  const size_t keySize = size_t(c.GetKeySize());
  const size_t recordSize = FState.Layout.RecordSize;
  deletedCount = 0;
  for (Integer i = 0; i < count; ++i) {
    Byte* record = records + size_t(i) * recordSize;
    Byte* key = keys + size_t(i) * keySize;
    if (!c.SetToBookmark(key, false, false)) {
      recordblocks::MarkNotFound(c, record);
      continue;
    }
    try {
      c.DeleteRecord(record, true);
      c.MoveBy(-1);
      // A deleted record is given BlockNotFound, not BlockDone; deletedCount is what tells how
      // many deletions succeeded. With three keys of which one is missing, it ends at 2.
      TDataCursor::SetRecordStatus(record, recordblocks::BlockNotFound);
      ++deletedCount;
    } catch (const EZDBEngineError&) {
      recordblocks::MarkBlockFailure(record, std::current_exception());
    }
  }
}
