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
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

Word TDataCursor::GetCurrentRecord(Byte* buffer, bool lock) { return FBackend->GetCurrentRecord(buffer, lock); }

Word TDataCursor::CloneCurrentRecord(Byte* buffer) { return FBackend->CloneCurrentRecord(buffer); }

Word TDataCursor::GetNextRecord(Byte* buffer) { return FBackend->GetNextRecord(buffer); }

Integer TDataCursor::GetNextRecords(Byte* records, Integer* numbers, Integer max) {
  return FBackend->GetNextRecords(records, numbers, max);
}

Word TDataCursor::GetPriorRecord(Byte* buffer) { return FBackend->GetPriorRecord(buffer); }

Word TRemoteCursorBackend::GetCurrentRecord(Byte* buffer, bool lock) {
  return CurrentRecord(REQUEST_GETCURRECORD, buffer, lock);
}

Word TRemoteCursorBackend::CloneCurrentRecord(Byte* buffer) {
  return CurrentRecord(REQUEST_CLONECURRECORD, buffer, false);
}

Word TRemoteCursorBackend::GetNextRecord(Byte* buffer) {
  return ReadRecord(REQUEST_GETNEXTRECORD, buffer);
}

Integer TRemoteCursorBackend::GetNextRecords(Byte* records, Integer* numbers, Integer max) {
  const size_t size = size_t(FCursor.GetRecordSize());
  Integer got = 0;
  for (; got < max && GetNextRecord(records + size_t(got) * size) == 0; ++got)
    numbers[got] = GetPhysicalRecordNumber();
  return got;
}

Word TRemoteCursorBackend::GetPriorRecord(Byte* buffer) {
  return ReadRecord(REQUEST_GETPRIORRECORD, buffer);
}

Word TLocalCursorBackend::GetCurrentRecord(Byte* buffer, bool lock) {
  TDataCursor& c = FCursor;
  if (!c.FTable) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_NOCURRREC;
  }
  TCursorReadGuard read(c);
  Byte* current = c.FRecords[0]->GetDataPtr();
  if (lock && c.HasCurrentRecord()) {
    const bool optimistic = c.GetSession()->GetOptions().LockProtocol == lpOptimistic;
    const Integer number = c.FView.PhysicalRecNo;
    // Pessimistic: the lock comes first, so what is compared is what the edit will change.
    if (!optimistic) c.LockRecord(number);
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
    Byte* old = c.FRecords[1]->GetDataPtr();
    std::memcpy(old, current, size_t(c.FLayout.RecordSize));
    const bool deleted = ::GetRecordStatus(current) == RECORD_STATUS_DELETED || c.FView.PhysicalRecNo != number;
    const bool differs = buffer && c.GetRecordHash(buffer) != c.GetRecordHash(old);
    if (!c.FOptions.Exclusive && (deleted || differs)) c.Fail(ZDB_KEYORRECDELETED);
    unlock.Dismiss();
  } else if (!lock) {
    c.LoadCurrentRecord(BufferDirectionNone);
    c.SettleOnVisible(0);
  }
  Word code = 0;
  if (c.FView.AtBOF && c.FView.AtEOF)
    code = ZDB_NOCURRREC;
  else if (c.FView.AtBOF)
    code = ZDB_BOF;
  else if (c.FView.AtEOF)
    code = ZDB_EOF;
  if (buffer) {
    if (code != 0)
      c.ClearRecord(buffer);
    else
      std::memcpy(buffer, current, size_t(c.FLayout.RecordSize));
  }
  return code;
}

Word TLocalCursorBackend::CloneCurrentRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (!c.FTable) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_NOCURRREC;
  }
  TCursorReadGuard read(c);
  c.LoadCurrentRecord(BufferDirectionNone);
  c.SettleOnVisible(0);
  const TCursorViewState& view = c.FView;
  const Word code = view.AtBOF && view.AtEOF ? ZDB_NOCURRREC : (view.AtBOF ? ZDB_BOF : (view.AtEOF ? ZDB_EOF : 0));
  if (!buffer) return code;
  c.ClearRecord(buffer);
  if (code != 0) return code;
  const Byte* current = c.FRecords[0]->GetDataPtr();
  for (const TFieldDesc& field : c.FLayout.Descs) {
    if (IsFieldNull(field, current)) continue;
    if (field.DataType == FIELD_TYPE_INTEGER && field.SubType == FIELD_SUBTYPE_AUTOINC) continue;
    if (field.DataType == FIELD_TYPE_BLOB) continue;
    std::memcpy(buffer + field.Offset, current + field.Offset, size_t(field.PhysicalSize) + 1);
  }
  // A BLOB's blocks belong to its record: the clone gets buffers of its own with the same contents.
  std::vector<Byte> source(current, current + c.FLayout.RecordSize);
  for (Integer n = 1; n <= Integer(c.FLayout.Descs.size()); ++n) {
    const TFieldDesc& field = c.FLayout.Descs[size_t(n - 1)];
    if (field.DataType != FIELD_TYPE_BLOB || field.Computed || IsFieldNull(field, source.data())) continue;
    Integer size = 0;
    c.OpenBlob(n, source.data(), true, size, true, false, 0);
    std::vector<Byte> contents(size_t(std::max<Integer>(size, 0)));
    Integer count = 0;
    if (size > 0) c.GetBlob(n, source.data(), false, count, size, contents.data(), 0);
    c.FreeBlob(n, source.data(), true, false);
    Integer cloneSize = 0;
    c.OpenBlob(n, buffer, true, cloneSize, true, false, BLOB_OPEN_READWRITE);
    if (count > 0) c.PutBlob(n, buffer, false, count, contents.data(), 0);
  }
  return 0;
}

bool TDataCursor::ReadPhysicalRecord(Integer n, Byte* buffer) {
  ZDB_ASSERT(FBackend->ReadsTableFiles());
  if (!FTable) return false;
  TCursorReadGuard read(*this);
  if (n < 1 || n > FTable->GetPhysicalRecordCount()) return false;
  TBuffer* stored = nullptr;
  while (!ReadRecord(n, BufferDirectionNone, false, stored, false)) {
  }
  std::memcpy(buffer, stored->GetDataPtr(), size_t(std::min<Integer>(FLayout.RecordSize, stored->GetSize())));
  ReleaseRecord(stored);
  if (::GetRecordStatus(buffer) == RECORD_STATUS_DELETED) return false;
  ComputeFields(buffer);
  return true;
}

Word TLocalCursorBackend::GetNextRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (!c.FTable) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_EOF;
  }
  TCursorReadGuard read(c);
  if (c.FScan.On && ServeSequentialRecord(buffer)) return 0;
  if (c.FView.AtBOF)
    c.MoveToFirst();
  else
    c.MoveBy(1);
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  if (c.FView.AtEOF) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_EOF;
  }
  if (buffer) std::memcpy(buffer, c.FRecords[0]->GetDataPtr(), size_t(c.FLayout.RecordSize));
  return 0;
}

Integer TLocalCursorBackend::GetNextRecords(Byte* records, Integer* numbers, Integer max) {
  TDataCursor& c = FCursor;
  const size_t size = size_t(c.FLayout.RecordSize);
  Integer got = 0;
  while (got < max) {
    if (SequentialViewServed()) {
      // One change check for the run the block serves: its records need no other.
      TCursorReadGuard read(c);
      for (Integer run = 1; got < max && run > 0; got += run)
        run = ServeSequentialRun(records + size_t(got) * size, numbers + got, max - got);
      if (got == max) break;
    }
    if (GetNextRecord(records + size_t(got) * size) != 0) break;
    numbers[got++] = GetPhysicalRecordNumber();
  }
  return got;
}

Word TLocalCursorBackend::GetPriorRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (!c.FTable) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_BOF;
  }
  TCursorReadGuard read(c);
  if (c.FView.AtEOF)
    c.MoveToLast();
  else
    c.MoveBy(-1);
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
  if (c.FView.AtBOF) {
    if (buffer) c.ClearRecord(buffer);
    return ZDB_BOF;
  }
  if (buffer) std::memcpy(buffer, c.FRecords[0]->GetDataPtr(), size_t(c.FLayout.RecordSize));
  return 0;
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
    if (FView.AtBOF)
      MoveToFirst();
    else if (!FView.AtEOF)
      MoveBy(1);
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
      MoveBy(-1);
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
  if (toFront && filled > 0 && filled < wanted) {
    const Integer from = count - filled + 1;
    std::memmove(records + size_t(firstSlot - 1) * recordSize, records + size_t(from - 1) * recordSize,
                 size_t(filled) * recordSize);
    std::memmove(keys + size_t(firstSlot - 1) * keySize, keys + size_t(from - 1) * keySize,
                 size_t(filled) * keySize);
  }
  return filled;
}

Integer TDataCursor::CountPhysicalRun(Integer count, Byte direction) {
  if (!FTable || !HasCurrentRecord() || count < 1) return 0;
  const bool forward = direction != BufferDirectionBackward;
  Integer run = 1;
  if (IsPhysicalOrder()) {
    const Integer gapLimit = count / 4;
    Cardinal position = Cardinal(FView.PhysicalRecNo);
    while (run < count) {
      Cardinal next = position;
      if (!(forward ? FView.ViewBitmap->FindNext(next) : FView.ViewBitmap->FindPrior(next))) break;
      const Integer gap = Integer(forward ? next - position : position - next) - 1;
      if (gap > gapLimit) break;
      run += gap + 1;
      position = next;
    }
    return std::min(run, count);
  }
  // Only a hint for reading ahead: the leaf as cached now, without reading or reordering the cache.
  const auto* leaf = static_cast<const TPage*>(
      FView.CurrentPage != 0 ? FTable->GetIndexFile()->FindBuffer(FView.CurrentPage) : nullptr);
  if (leaf == nullptr || leaf->GetIndexNumber() != FView.IndexNo || !IsLeafPageKind(leaf->GetPageType()) ||
      FView.CurrentEntry < 1 || FView.CurrentEntry > leaf->GetKeyCount() ||
      leaf->GetEntryPointer(FView.CurrentEntry) != FView.PhysicalRecNo)
    return 1;
  Integer entry = FView.CurrentEntry;
  Integer previous = FView.PhysicalRecNo;
  while (run < count) {
    entry += forward ? 1 : -1;
    if (entry < 1 || entry > leaf->GetKeyCount()) break;
    const Integer pointer = leaf->GetEntryPointer(entry);
    if (pointer != previous + (forward ? 1 : -1)) break;
    previous = pointer;
    ++run;
  }
  return run;
}
