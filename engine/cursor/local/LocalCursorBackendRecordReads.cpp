// The local implementation's record reads.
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
#include "engine/cursor/local/LocalCursorBackend.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Reads records at and around the cursor's place, singly or in runs, and clones the current one.
// An ordinary read loads the image into FState.Records[0], settles on a visible record, then
// copies the image out, or clears the buffer when the view's flags say there is no record. The
// code returned is 0 or tells which end was met. GetNextRecords alternates between runs from the
// sequential block and single steps of GetNextRecord; both leave their place in FState.View, so
// each goes on where the other stopped.
Word TLocalCursorBackend::GetCurrentRecord(Byte* buffer, bool lock) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_NOCURRREC;
  }
  TCursorReadGuard read(c);
  // The caller sees the record the cursor rests on: the next step goes past it.
  FState.View.Landed = 0;
  Byte* current = FState.Records[0]->GetDataPtr();
  // With a lock, buffer is also input: it holds the image the caller read earlier. If a lock is
  // asked for but there is no current record, nothing is loaded and the flags below give the code.
  if (lock && FState.View.HasCurrentRecord()) {
    const bool optimistic = c.GetSession()->GetOptions().LockProtocol == lpOptimistic;
    const Integer number = FState.View.PhysicalRecNo;
    // Pessimistic: the lock comes first, so what is compared is what the edit will change.
    if (!optimistic) c.LockRecord(number);
    // Gives the lock back if anything before the dismissal throws. The optimistic protocol took no
    // lock here, so it is dismissed at once.
    TScopeExit unlock([&c, number] {
      if (!c.GetTable()->IsRecordLocked(number)) return;
      try {
        c.UnlockRecord(number, false);
      } catch (...) {
        ReportUnthrowable("Internal error unlocking a record after a failed read");
      }
    });
    if (optimistic) unlock.Dismiss();
    // Compare against what is stored now, not against an older copy.
    c.LoadCurrentRecord(BufferDirectionNone);
    Byte* old = FState.Records[1]->GetDataPtr();
    std::memcpy(old, current, size_t(FState.Layout.RecordSize));
    // A load that ends on another physical record also counts as a deletion of the one wanted.
    const bool deleted = ::GetRecordStatus(current) == RECORD_STATUS_DELETED || FState.View.PhysicalRecNo != number;
    // Images are compared by hash; without a buffer there is nothing to compare, and just the
    // deletion counts.
    const bool differs = buffer && c.GetRecordHash(buffer) != c.GetRecordHash(old);
    if (!FState.Options.Exclusive && (deleted || differs)) FState.Steps.Fail(ZDB_KEYORRECDELETED);
    // From here on the lock stays with the caller.
    unlock.Dismiss();
  } else if (!lock) {
    c.LoadCurrentRecord(BufferDirectionNone);
    c.SettleOnVisible(0);
  }
  Word code = 0;
  // Both flags together mean an empty view, so this is tested first; otherwise it would pass for
  // the beginning.
  if (FState.View.AtBOF && FState.View.AtEOF)
    code = ZDB_NOCURRREC;
  else if (FState.View.AtBOF)
    code = ZDB_BOF;
  else if (FState.View.AtEOF)
    code = ZDB_EOF;
  if (buffer) {
    if (code != 0)
      c.ClearRecord(buffer);
    else
      std::memcpy(buffer, current, size_t(FState.Layout.RecordSize));
  }
  return code;
}

Word TLocalCursorBackend::CloneCurrentRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_NOCURRREC;
  }
  TCursorReadGuard read(c);
  c.LoadCurrentRecord(BufferDirectionNone);
  c.SettleOnVisible(0);
  const TCursorViewState& view = FState.View;
  const Word code = view.AtBOF && view.AtEOF ? ZDB_NOCURRREC : (view.AtBOF ? ZDB_BOF : (view.AtEOF ? ZDB_EOF : 0));
  if (!buffer) return code;
  // Whatever is skipped below keeps its cleared state in the clone: nulls, autoincrement numbers
  // and, until the second loop, BLOBs.
  c.ClearRecord(buffer);
  if (code != 0) return code;
  const Byte* current = FState.Records[0]->GetDataPtr();
  for (const TFieldDesc& field : FState.Layout.Descs) {
    if (IsFieldNull(field, current)) continue;
    if (field.DataType == FIELD_TYPE_INTEGER && field.SubType == FIELD_SUBTYPE_AUTOINC) continue;
    if (field.DataType == FIELD_TYPE_BLOB) continue;
    std::memcpy(buffer + field.Offset, current + field.Offset, size_t(field.PhysicalSize) + 1);
  }
  // A BLOB's blocks belong to its record: the clone gets buffers of its own with the same contents.
  std::vector<Byte> source(current, current + FState.Layout.RecordSize);
  // BLOB calls take field numbers from 1, while Descs is indexed from 0. They work on the source
  // copy, so the cursor's own image isn't handed to them.
  for (Integer n = 1; n <= Integer(FState.Layout.Descs.size()); ++n) {
    const TFieldDesc& field = FState.Layout.Descs[size_t(n - 1)];
    if (field.DataType != FIELD_TYPE_BLOB || field.Computed || IsFieldNull(field, source.data())) continue;
    Integer size = 0;
    c.OpenBlob(n, source.data(), true, size, true, false, 0);
    std::vector<Byte> contents(size_t(std::max<Integer>(size, 0)));
    Integer count = 0;
    if (size > 0) c.GetBlob(n, source.data(), false, count, size, contents.data(), 0);
    c.FreeBlob(n, source.data(), true, false);
    Integer cloneSize = 0;
    // A BLOB that is empty but not null is opened in the clone too; just the writing is skipped.
    c.OpenBlob(n, buffer, true, cloneSize, true, false, BLOB_OPEN_READWRITE);
    if (count > 0) c.PutBlob(n, buffer, false, count, contents.data(), 0);
  }
  return 0;
}

Word TLocalCursorBackend::GetNextRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_EOF;
  }
  TCursorReadGuard read(c);
  // When the block can't serve the next record, the ordinary step below does the work.
  if (FState.Scan.On && ServeSequentialRecord(buffer)) return 0;
  if (FState.View.AtBOF)
    c.MoveToFirst();
  else
    c.StepOnce(true);
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  // Tested after settling, because the search for a visible record can itself run off the end.
  if (FState.View.AtEOF) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_EOF;
  }
  if (buffer) std::memcpy(buffer, FState.Records[0]->GetDataPtr(), size_t(FState.Layout.RecordSize));
  return 0;
}

Integer TLocalCursorBackend::GetNextRecords(Byte* records, Integer* numbers, Integer max) {
  TDataCursor& c = FCursor;
  const size_t size = size_t(FState.Layout.RecordSize);
  Integer got = 0;
  while (got < max) {
    if (SequentialViewServed()) {
      // One change check for the run the block serves: its records need no other.
      TCursorReadGuard read(c);
      // run starts at 1 merely to enter the loop. With max 10 and runs of 4, 3 and 0, got is 7 and
      // the eighth record goes through GetNextRecord, which either advances or ends the loop.
      for (Integer run = 1; got < max && run > 0; got += run)
        run = ServeSequentialRun(records + size_t(got) * size, numbers + got, max - got);
      // Without this the single step below would write one record beyond the arrays.
      if (got == max) break;
    }
    // The slot of a failed step has been cleared but isn't counted in got.
    if (GetNextRecord(records + size_t(got) * size) != 0) break;
    numbers[got++] = GetPhysicalRecordNumber();
  }
  return got;
}

Word TLocalCursorBackend::GetPriorRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_BOF;
  }
  TCursorReadGuard read(c);
  // From beyond the end there is no record to step back from, so the last one is the prior record.
  if (FState.View.AtEOF)
    c.MoveToLast();
  else
    c.StepOnce(false);
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
  if (FState.View.AtBOF) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_BOF;
  }
  if (buffer) std::memcpy(buffer, FState.Records[0]->GetDataPtr(), size_t(FState.Layout.RecordSize));
  return 0;
}
