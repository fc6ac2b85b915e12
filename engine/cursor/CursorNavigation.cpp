// Moving a cursor through its visible set and handing out the current
// record: first, last, steps, record numbers, other cursors, physical
// records, record blocks, clones and default values.
#include <algorithm>
#include <cstring>

#include "platform/rtl/Bcd.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Integer MaxNavigationRestarts = 64;

}  // namespace

// --- filtered key list ------------------------------------------------------------------------------

bool TDataCursor::UsesFilteredKeyList() const {
  return FBitmapView && !IsPhysicalOrder() && !FRanged && !FFilteredKeys.empty() && FFilteredKeysIndex == FIndexNo;
}

bool TDataCursor::RereadCurrentLeaf(TPageRef& leaf) {
  const Integer number = FCurrentPage;
  if (number == 0 || FCurrentEntry < 1 || FCurrentKeyLength != GetKeySize()) return false;
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  // Read again: the index may have changed since the position was taken.
  return tree.ReadTreePage(number, leaf) && IsLeafPageKind(leaf->GetPageType()) &&
         leaf->GetIndexNumber() == FIndexNo && FCurrentEntry <= leaf->GetKeyCount() &&
         CompareKeys(leaf->GetEntryKey(FCurrentEntry), FCurrentKey.data(), GetKeySize()) == 0;
}

bool TDataCursor::CurrentPositionHolds(TPageRef& leaf) {
  const TPositionMark& mark = FPositionMark;
  return mark.Page == FCurrentPage && mark.Entry == FCurrentEntry && mark.Ordinal == FOrdinal &&
         mark.Index == FIndexNo && mark.Changes == FTable->GetIndexChangeCount() && RereadCurrentLeaf(leaf);
}

bool TDataCursor::FindInWalkMemo(const Byte* key, TPageRef& leaf, Integer& entry, Integer& ordinal) {
  const TWalkMemo& memo = FWalkMemo;
  const Integer size = GetKeySize();
  if (memo.Places.empty() || memo.Index != FIndexNo || memo.KeySize != size ||
      memo.Changes != FTable->GetIndexChangeCount())
    return false;
  Integer lower = 0;
  Integer upper = Integer(memo.Places.size());
  while (lower < upper) {
    const Integer middle = lower + (upper - lower) / 2;
    if (CompareKeys(memo.Keys.data() + size_t(middle) * size_t(size), key, size) < 0)
      lower = middle + 1;
    else
      upper = middle;
  }
  if (lower == Integer(memo.Places.size()) ||
      CompareKeys(memo.Keys.data() + size_t(lower) * size_t(size), key, size) != 0)
    return false;
  const auto& [page, at, number] = memo.Places[size_t(lower)];
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  if (!tree.ReadTreePage(page, leaf) || !IsLeafPageKind(leaf->GetPageType()) || leaf->GetIndexNumber() != FIndexNo ||
      at > leaf->GetKeyCount() || CompareKeys(leaf->GetEntryKey(at), key, size) != 0)
    return false;
  entry = at;
  ordinal = number;
  return true;
}

bool TDataCursor::PositionOnListed(Integer index) {
  if (index < 0 || index >= Integer(FFilteredKeys.size())) return false;
  const Byte* key = FFilteredKeys[size_t(index)].data();
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  // Going to the first (last) record, stepping off an end and coming back all land on the
  // entry the cursor already stands on: no descent for those.
  if (index == FFilteredPos && CompareKeys(FCurrentKey.data(), key, GetKeySize()) == 0 && CurrentPositionHolds(leaf)) {
    entry = FCurrentEntry;
    ordinal = FOrdinal;
  } else if (FindInWalkMemo(key, leaf, entry, ordinal)) {
  } else if (!FindNearest(key, leaf, entry, ordinal) ||
             CompareKeys(leaf->GetEntryKey(entry), key, GetKeySize()) != 0) {
    return false;
  }
  StorePosition(*leaf, entry, ordinal);
  FFilteredPos = index;
  FBOF = FEOF = false;
  return true;
}

bool TDataCursor::StepToListed(Integer index, bool forward) {
  if (FBOF || FEOF || index < 0 || index >= Integer(FFilteredKeys.size())) return false;
  const Integer size = GetKeySize();
  TPageRef leaf(*FTable->GetIndexFile());
  if (!RereadCurrentLeaf(leaf)) return false;
  Integer entry = FCurrentEntry;
  if (StepEntry(leaf, entry, forward) != TStep::Moved ||
      CompareKeys(leaf->GetEntryKey(entry), FFilteredKeys[size_t(index)].data(), size) != 0)
    return false;
  StorePosition(*leaf, entry, FOrdinal + (forward ? 1 : -1));
  FFilteredPos = index;
  FBOF = FEOF = false;
  return true;
}

// --- first and last ---------------------------------------------------------------------------------

void TDataCursor::MoveToFirst() { MoveToEdge(false); }
void TDataCursor::MoveToLast() { MoveToEdge(true); }

void TDataCursor::MoveToEdge(bool last) {
  if (!FTable) return;
  if (IsPhysicalOrder()) {
    if (GetRecordCount() == 0) {
      SetEmpty();
      return;
    }
    FBOF = FEOF = false;
    FOrdinal = 0;
    Cardinal position = last ? FViewBitmap->GetCount() + 1 : 0;
    if (!(last ? FViewBitmap->FindPrior(position) : FViewBitmap->FindNext(position))) {
      SetEmpty();
      return;
    }
    FPhysicalRecNo = Integer(position);
    return;
  }
  if (UsesFilteredKeyList()) {
    if (!PositionOnListed(last ? Integer(FFilteredKeys.size()) - 1 : 0)) SetEmpty();
    return;
  }
  if (GetRecordCount() == 0 || GetRootPage() == 0) {
    SetEmpty();
    return;
  }
  for (Integer attempt = 0; attempt < MaxNavigationRestarts; ++attempt) {
    TPageRef leaf(*FTable->GetIndexFile());
    Integer entry = 0;
    Integer ordinal = 0;
    bool found = false;
    if (FRanged)
      found = last ? DescendToKey(FRangeHighKey.data(), TPageSearch::AtOrBelow, leaf, entry, ordinal)
                   : DescendToKey(FRangeLowKey.data(), TPageSearch::NearestAfter, leaf, entry, ordinal);
    else
      found = DescendCounting(
          [last](const TPage& page, bool, Integer) { return last ? Integer(page.GetKeyCount()) : 1; }, leaf, entry,
          ordinal);
    if (!found) {
      SetEmpty();
      return;
    }
    bool changed = false;
    // The search may stop one entry short of the range, on the neighbouring leaf.
    if (last ? KeyAboveRange(leaf->GetEntryKey(entry)) : KeyBelowRange(leaf->GetEntryKey(entry))) {
      const TStep step = StepEntry(leaf, entry, !last);
      if (step == TStep::Changed) continue;
      if (step == TStep::End) {
        SetEmpty();
        return;
      }
      ordinal += last ? -1 : 1;
    }
    if (KeyBelowRange(leaf->GetEntryKey(entry)) || KeyAboveRange(leaf->GetEntryKey(entry))) {
      SetEmpty();
      return;
    }
    while (!EntryVisible(*leaf, entry)) {
      const TStep step = StepEntry(leaf, entry, !last);
      if (step == TStep::Changed) {
        changed = true;
        break;
      }
      ordinal += last ? -1 : 1;
      if (step == TStep::End || KeyBelowRange(leaf->GetEntryKey(entry)) || KeyAboveRange(leaf->GetEntryKey(entry))) {
        SetEmpty();
        return;
      }
    }
    if (changed) continue;
    StorePosition(*leaf, entry, ordinal);
    FBOF = FEOF = false;
    return;
  }
  RaiseIndexCorrupt();
}

// --- stepping ----------------------------------------------------------------------------------------

void TDataCursor::MoveBy(Integer n) {
  if (n == 0 || !FTable) return;
  if (IsPhysicalOrder()) {
    Cardinal position = Cardinal(std::max<Integer>(FPhysicalRecNo, 0));
    const Cardinal count = n > 0 ? Cardinal(n) : Cardinal(-Int64(n));
    if (n > 0 ? FViewBitmap->FindNext(position, count) : FViewBitmap->FindPrior(position, count)) {
      FPhysicalRecNo = Integer(position);
      FBOF = FEOF = false;
    } else {
      FEOF = n > 0;
      FBOF = n < 0;
    }
    return;
  }
  if (UsesFilteredKeyList()) {
    const Int64 target = Int64(FFilteredPos) + n;
    const Integer size = Integer(FFilteredKeys.size());
    const Integer index = Integer(std::clamp<Int64>(target, 0, size - 1));
    // A filter's keys usually lie side by side in the index: stepping beats a descent from the root.
    const bool stepped = (n == 1 || n == -1) && index == target && StepToListed(index, n > 0);
    if (!stepped && !PositionOnListed(index)) {
      SetEmpty();
      return;
    }
    if (target >= size) FEOF = true;
    if (target < 0) FBOF = true;
    return;
  }
  MoveByIndex(n);
}

void TDataCursor::MoveByIndex(Integer n) {
  const Integer number = FCurrentPage;
  if (number == 0) {
    if (GetRecordCount() == 0)
      SetEmpty();
    else
      n > 0 ? MoveToFirst() : MoveToLast();
    return;
  }
  TIndexFile& file = *FTable->GetIndexFile();
  TIndexTree tree(*this, file, this);
  TPageRef page(file);
  if (!tree.ReadTreePage(number, page) || page->GetKeyCount() == 0 || !IsLeafPageKind(page->GetPageType())) {
    page.Release();
    Reposition();
    return;
  }
  Integer entry = std::clamp<Integer>(FCurrentEntry, 1, page->GetKeyCount());
  Integer ordinal = FOrdinal;
  const bool forward = n > 0;
  Int64 steps = forward ? Int64(n) : -Int64(n);
  bool failed = false;
  bool outside = false;
  while (steps > 0) {
    const TStep step = StepEntry(page, entry, forward);
    if (step == TStep::Changed) {
      page.Release();
      Reposition();
      return;
    }
    if (step == TStep::End) {
      failed = true;
      break;
    }
    ordinal += forward ? 1 : -1;
    const Byte* key = page->GetEntryKey(entry);
    if (forward ? KeyAboveRange(key) : KeyBelowRange(key)) {
      failed = outside = true;
      break;
    }
    if (EntryVisible(*page, entry)) --steps;
  }
  if (failed && (outside || !EntryVisible(*page, entry))) {
    // Back onto the last (first) visible entry of the set.
    bool back = false;
    for (;;) {
      const TStep step = StepEntry(page, entry, !forward);
      if (step == TStep::Changed) {
        page.Release();
        Reposition();
        return;
      }
      if (step == TStep::End) break;
      ordinal += forward ? -1 : 1;
      const Byte* key = page->GetEntryKey(entry);
      if (forward ? KeyBelowRange(key) : KeyAboveRange(key)) break;
      if (EntryVisible(*page, entry)) {
        back = true;
        break;
      }
    }
    if (!back) {
      SetEmpty();
      return;
    }
  }
  StorePosition(*page, entry, ordinal);
  FEOF = failed && forward;
  FBOF = failed && !forward;
}

// --- the current record ---------------------------------------------------------------------------------

void TDataCursor::LoadCurrentRecord(Byte direction) {
  if (!FTable || !FRecords[0]) return;
  Byte* current = FRecords[0]->GetDataPtr();
  if (FPhysicalRecNo < 1) {
    std::memset(current, 0, size_t(FRecordSize));
    return;
  }
  TBuffer* buffer = nullptr;
  // A step in a direction reads the physical run ahead with it in one request; a sequential read
  // takes that run past the cache.
  const bool readAhead = direction != BufferDirectionNone && !FSequentialRead;
  while (!ReadRecord(FPhysicalRecNo, direction, true, buffer, readAhead)) {
  }
  std::memcpy(current, buffer->GetDataPtr(), size_t(std::min<Integer>(FRecordSize, buffer->GetSize())));
  ReleaseRecord(buffer);
  ComputeFields(current);
}

void TDataCursor::SettleOneWay(bool forward) {
  for (Integer guard = 0; guard < Integer(0x7FFFFFFF); ++guard) {
    if (FBOF || FEOF) return;
    if (RecordPassesView(FPhysicalRecNo, FRecords[0]->GetDataPtr())) return;
    DropFromView(FPhysicalRecNo);
    MoveBy(forward ? 1 : -1);
    if (FBOF && FEOF) return;
    LoadCurrentRecord(forward ? BufferDirectionForward : BufferDirectionBackward);
  }
}

void TDataCursor::SettleOnVisible(Byte direction) {
  if (!FTable || FBOF || FEOF) return;
  if (direction == 2) {
    SettleOneWay(false);
    return;
  }
  SettleOneWay(true);
  if (direction != 0 || !FEOF || FBOF) return;
  // Standing where it was, nothing visible ahead: look behind.
  FEOF = false;
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOneWay(false);
  if (FBOF) {
    FEOF = true;
    std::memset(FRecords[0]->GetDataPtr(), 0, size_t(FRecordSize));
  }
}

// --- begin, end and numbers ------------------------------------------------------------------------------

void TDataCursor::SetToBegin() {
  if (IsRemote()) return RemotePositionRequest(REQUEST_SETTOBEGIN);
  if (!FTable) return;
  MoveToFirst();
  if (FBOF && FEOF) return;
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
  if (FEOF) {
    FBOF = true;
    return;
  }
  MoveBy(-1);
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOnVisible(2);
}

void TDataCursor::SetToEnd() {
  if (IsRemote()) return RemotePositionRequest(REQUEST_SETTOEND);
  if (!FTable) return;
  TCursorReadGuard read(*this);
  MoveToLast();
  if (FBOF && FEOF) return;
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOnVisible(2);
  if (FBOF) {
    FEOF = true;
    return;
  }
  MoveBy(1);
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
}

bool TDataCursor::SetToRecordNumber(Integer n) {
  if (IsRemote()) return RemoteSetToRecordNumber(n);
  if (!FTable) return false;
  TCursorReadGuard read(*this);
  if (IsPhysicalOrder()) {
    FBOF = FEOF = false;
    FOrdinal = 0;
    Cardinal position = 0;
    const bool reached = n >= 1 && FViewBitmap->FindNext(position, Cardinal(n));
    if (reached) {
      FPhysicalRecNo = Integer(position);
    } else {
      FEOF = true;
    }
    LoadCurrentRecord(BufferDirectionForward);
    SettleOnVisible(1);
    // Physical order has no record numbers: reaching the n-th visible record is success.
    return reached && !FEOF;
  }
  if (UsesFilteredKeyList()) {
    Integer lower = 0;
    Integer upper = Integer(FFilteredKeys.size()) - 1;
    while (lower <= upper) {
      const Integer middle = (lower + upper) / 2;
      if (!PositionOnListed(middle)) break;
      const Integer number = GetRecordNumber();
      if (number == n) break;
      if (number < n)
        lower = middle + 1;
      else
        upper = middle - 1;
    }
    LoadCurrentRecord(BufferDirectionForward);
    SettleOnVisible(1);
    return GetRecordNumber() == n;
  }
  MoveToFirst();
  if (FBOF && FEOF) return false;
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
  if (FEOF || n < GetRecordNumber()) {
    FBOF = !FEOF;
    return false;
  }
  MoveToLast();
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOnVisible(2);
  if (n > GetRecordNumber()) {
    FEOF = true;
    return false;
  }
  const Integer target = n + FRangeLow - 1;
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  const bool found = DescendCounting(
      [target](const TPage& page, bool isLeaf, Integer first) {
        if (isLeaf) return target - first + 1;
        Integer rest = target - first;
        for (Integer i = 1; i <= page.GetKeyCount(); ++i) {
          const Integer count = page.GetEntryCount(i);
          if (rest < count) return i;
          rest -= count;
        }
        return Integer(page.GetKeyCount());
      },
      leaf, entry, ordinal);
  if (!found || ordinal != target || ordinal > FRangeHigh) {
    FEOF = true;
    return false;
  }
  StorePosition(*leaf, entry, ordinal);
  FBOF = FEOF = false;
  leaf.Release();
  if (!InView(FPhysicalRecNo) || KeyBelowRange(FCurrentKey.data()) ||
      KeyAboveRange(FCurrentKey.data()))
    MoveBy(1);
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
  return !FEOF && GetRecordNumber() == n;
}

void TDataCursor::SetToPhysicalRecord(Integer n) {
  if (!FTable || !FRecords[0]) return;
  Byte* current = FRecords[0]->GetDataPtr();
  TCursorReadGuard read(*this);
  if (n < 1 || n > FTable->GetPhysicalRecordCount()) {
    std::memset(current, 0, size_t(FRecordSize));
    return;
  }
  TBuffer* buffer = nullptr;
  while (!ReadRecord(n, BufferDirectionNone, true, buffer, false)) {
  }
  std::memcpy(current, buffer->GetDataPtr(), size_t(std::min<Integer>(FRecordSize, buffer->GetSize())));
  ReleaseRecord(buffer);
  FBOF = FEOF = false;
}

void TDataCursor::SetToCursor(TDataCursor& other) {
  if (IsRemote())
    return RemoteCall(
        REQUEST_SETTOCURSOR, true,
        [&] {
          PutItem(&other.FRemoteHandle, 4);
          other.PutPosition();
        },
        [&](TRemotePacket&) { ReadPosition(); });
  if (!FTable || !other.FRecords[0]) Fail(ZDB_RECNOTFOUND);
  TCursorReadGuard read(*this);
  const Byte* source = other.FRecords[0]->GetDataPtr();
  if (IsPhysicalOrder()) {
    const Integer number = other.IsPhysicalOrder() ? other.FPhysicalRecNo : ::GetRecordLink(source);
    if (!other.HasCurrentRecord() || !InView(number)) Fail(ZDB_RECNOTFOUND);
    FPhysicalRecNo = number;
    FOrdinal = 0;
    FBOF = FEOF = false;
    LoadCurrentRecord(BufferDirectionNone);
    return;
  }
  const Integer size = GetKeySize();
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  BuildKey(source, key.data());
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  if (!other.HasCurrentRecord() || !FindNearest(key.data(), leaf, entry, ordinal)) Fail(ZDB_RECNOTFOUND);
  StorePosition(*leaf, entry, ordinal);
  leaf.Release();
  FBOF = FEOF = false;
  LoadCurrentRecord(BufferDirectionNone);
  std::vector<Byte> reached(size_t(KeyBufferSize), 0);
  BuildKey(FRecords[0]->GetDataPtr(), reached.data());
  if (CompareKeys(reached.data(), key.data(), size) != 0) Fail(ZDB_RECNOTFOUND);
}

Word TDataCursor::GetCurrentRecord(Byte* buffer, bool lock) {
  if (IsRemote()) return RemoteCurrentRecord(REQUEST_GETCURRECORD, buffer, lock);
  if (!FTable) {
    if (buffer) ClearRecord(buffer);
    return ZDB_NOCURRREC;
  }
  TCursorReadGuard read(*this);
  Byte* current = FRecords[0]->GetDataPtr();
  if (lock && HasCurrentRecord()) {
    const bool optimistic = GetSession()->GetOptions().LockProtocol == lpOptimistic;
    const Integer number = FPhysicalRecNo;
    // Pessimistic: the lock comes first, so what is compared is what the edit will change.
    if (!optimistic) LockRecord(number);
    TScopeExit unlock([this, number] {
      if (!GetTable()->IsRecordLocked(number)) return;
      try {
        UnlockRecord(number, false);
      } catch (...) {
        ReportUnthrowable("Internal error unlocking a record after a failed read");
      }
    });
    if (optimistic) unlock.Dismiss();
    // Compare against what is stored now, not against an older copy.
    LoadCurrentRecord(BufferDirectionNone);
    Byte* old = FRecords[1]->GetDataPtr();
    std::memcpy(old, current, size_t(FRecordSize));
    const bool deleted = ::GetRecordStatus(current) == RECORD_STATUS_DELETED || FPhysicalRecNo != number;
    const bool differs = buffer && GetRecordHash(buffer) != GetRecordHash(old);
    if (!FExclusive && (deleted || differs)) Fail(ZDB_KEYORRECDELETED);
    unlock.Dismiss();
  } else if (!lock) {
    LoadCurrentRecord(BufferDirectionNone);
    SettleOnVisible(0);
  }
  Word code = 0;
  if (FBOF && FEOF)
    code = ZDB_NOCURRREC;
  else if (FBOF)
    code = ZDB_BOF;
  else if (FEOF)
    code = ZDB_EOF;
  if (buffer) {
    if (code != 0)
      ClearRecord(buffer);
    else
      std::memcpy(buffer, current, size_t(FRecordSize));
  }
  return code;
}

Word TDataCursor::CloneCurrentRecord(Byte* buffer) {
  if (IsRemote()) return RemoteCurrentRecord(REQUEST_CLONECURRECORD, buffer, false);
  if (!FTable) {
    if (buffer) ClearRecord(buffer);
    return ZDB_NOCURRREC;
  }
  TCursorReadGuard read(*this);
  LoadCurrentRecord(BufferDirectionNone);
  SettleOnVisible(0);
  const Word code = FBOF && FEOF ? ZDB_NOCURRREC : (FBOF ? ZDB_BOF : (FEOF ? ZDB_EOF : 0));
  if (!buffer) return code;
  ClearRecord(buffer);
  if (code != 0) return code;
  const Byte* current = FRecords[0]->GetDataPtr();
  for (const TFieldDesc& field : FFieldDescs) {
    if (IsFieldNull(field, current)) continue;
    if (field.DataType == FIELD_TYPE_INTEGER && field.SubType == FIELD_SUBTYPE_AUTOINC) continue;
    if (field.DataType == FIELD_TYPE_BLOB) continue;
    std::memcpy(buffer + field.Offset, current + field.Offset, size_t(field.PhysicalSize) + 1);
  }
  // A BLOB's blocks belong to its record: the clone gets buffers of its own with the same contents.
  std::vector<Byte> source(current, current + FRecordSize);
  for (Integer n = 1; n <= Integer(FFieldDescs.size()); ++n) {
    const TFieldDesc& field = FFieldDescs[size_t(n - 1)];
    if (field.DataType != FIELD_TYPE_BLOB || field.Computed || IsFieldNull(field, source.data())) continue;
    Integer size = 0;
    OpenBlob(n, source.data(), true, size, true, false, 0);
    std::vector<Byte> contents(size_t(std::max<Integer>(size, 0)));
    Integer count = 0;
    if (size > 0) GetBlob(n, source.data(), false, count, size, contents.data(), 0);
    FreeBlob(n, source.data(), true, false);
    Integer cloneSize = 0;
    OpenBlob(n, buffer, true, cloneSize, true, false, BLOB_OPEN_READWRITE);
    if (count > 0) PutBlob(n, buffer, false, count, contents.data(), 0);
  }
  return 0;
}

bool TDataCursor::ReadPhysicalRecord(Integer n, Byte* buffer) {
  ZDB_ASSERT(!IsRemote());
  if (!FTable) return false;
  TCursorReadGuard read(*this);
  if (n < 1 || n > FTable->GetPhysicalRecordCount()) return false;
  TBuffer* stored = nullptr;
  while (!ReadRecord(n, BufferDirectionNone, false, stored, false)) {
  }
  std::memcpy(buffer, stored->GetDataPtr(), size_t(std::min<Integer>(FRecordSize, stored->GetSize())));
  ReleaseRecord(stored);
  if (::GetRecordStatus(buffer) == RECORD_STATUS_DELETED) return false;
  ComputeFields(buffer);
  return true;
}

Word TDataCursor::GetNextRecord(Byte* buffer) {
  if (IsRemote()) return RemoteReadRecord(REQUEST_GETNEXTRECORD, buffer);
  if (!FTable) {
    if (buffer) ClearRecord(buffer);
    return ZDB_EOF;
  }
  TCursorReadGuard read(*this);
  if (FSequentialRead && ServeSequentialRecord(buffer)) return 0;
  if (FBOF)
    MoveToFirst();
  else
    MoveBy(1);
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
  if (FEOF) {
    if (buffer) ClearRecord(buffer);
    return ZDB_EOF;
  }
  if (buffer) std::memcpy(buffer, FRecords[0]->GetDataPtr(), size_t(FRecordSize));
  return 0;
}

Word TDataCursor::GetPriorRecord(Byte* buffer) {
  if (IsRemote()) return RemoteReadRecord(REQUEST_GETPRIORRECORD, buffer);
  if (!FTable) {
    if (buffer) ClearRecord(buffer);
    return ZDB_BOF;
  }
  TCursorReadGuard read(*this);
  if (FEOF)
    MoveToLast();
  else
    MoveBy(-1);
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOnVisible(2);
  if (FBOF) {
    if (buffer) ClearRecord(buffer);
    return ZDB_BOF;
  }
  if (buffer) std::memcpy(buffer, FRecords[0]->GetDataPtr(), size_t(FRecordSize));
  return 0;
}

void TDataCursor::ClearRecord(Byte* buffer) const { std::memset(buffer, 0, size_t(FRecordSize)); }

// --- record blocks -----------------------------------------------------------------------------------------

Integer TDataCursor::FillNextRecords(Integer firstSlot, Integer count, Byte* keys, Byte* records, Word& result) {
  result = 0;
  Integer last = firstSlot - 1;
  if (!FTable) return last;
  TCursorReadGuard read(*this);
  const size_t keySize = size_t(GetKeySize());
  for (Integer slot = firstSlot; slot <= count; ++slot) {
    if (FBOF)
      MoveToFirst();
    else if (!FEOF)
      MoveBy(1);
    LoadCurrentRecord(BufferDirectionForward);
    SettleOnVisible(1);
    Byte* key = keys + size_t(slot - 1) * keySize;
    Byte* record = records + size_t(slot - 1) * size_t(FRecordSize);
    if (FEOF) {
      ClearRecord(record);
      ClearBookmark(key);
      result = ZDB_EOF;
      break;
    }
    std::memcpy(record, FRecords[0]->GetDataPtr(), size_t(FRecordSize));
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
  const size_t recordSize = size_t(FRecordSize);
  Integer filled = 0;
  Integer slot = count;
  for (; slot >= firstSlot; --slot) {
    if (FEOF)
      MoveToLast();
    else if (!FBOF)
      MoveBy(-1);
    LoadCurrentRecord(BufferDirectionBackward);
    SettleOnVisible(2);
    Byte* key = keys + size_t(slot - 1) * keySize;
    Byte* record = records + size_t(slot - 1) * recordSize;
    if (FBOF) {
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
    Cardinal position = Cardinal(FPhysicalRecNo);
    while (run < count) {
      Cardinal next = position;
      if (!(forward ? FViewBitmap->FindNext(next) : FViewBitmap->FindPrior(next))) break;
      const Integer gap = Integer(forward ? next - position : position - next) - 1;
      if (gap > gapLimit) break;
      run += gap + 1;
      position = next;
    }
    return std::min(run, count);
  }
  // Only a hint for reading ahead: the leaf as cached now, without reading or reordering the cache.
  const auto* leaf = static_cast<const TPage*>(FCurrentPage != 0 ? FTable->GetIndexFile()->FindBuffer(FCurrentPage)
                                                                 : nullptr);
  if (leaf == nullptr || leaf->GetIndexNumber() != FIndexNo || !IsLeafPageKind(leaf->GetPageType()) ||
      FCurrentEntry < 1 || FCurrentEntry > leaf->GetKeyCount() || leaf->GetEntryPointer(FCurrentEntry) != FPhysicalRecNo)
    return 1;
  Integer entry = FCurrentEntry;
  Integer previous = FPhysicalRecNo;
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

// --- defaults ----------------------------------------------------------------------------------------------

void TDataCursor::InitRecordDefaults(Byte* buffer) {
  ClearRecord(buffer);
  if (!FHasDefaults || !FTable) return;
  for (Integer n = 1; n <= Integer(FFieldDescs.size()); ++n) {
    const TFieldDesc* field = FTable->GetFieldDesc(n);
    if (!field || field->DefaultValue.empty() || field->DataType == FIELD_TYPE_BLOB) continue;
    const String& text = field->DefaultValue;
    const String upper = UpperCase(text);
    std::vector<Byte> value(size_t(std::max<Integer>(field->PhysicalSize, 8)) + 1, 0);
    try {
      switch (field->DataType) {
        case FIELD_TYPE_STRING: {
          const String s = upper == "CURRENT_GUID" ? NewGuidText() : text;
          const size_t count = std::min(s.size(), size_t(field->PhysicalSize));
          std::memcpy(value.data(), s.data(), count);
          break;
        }
        case FIELD_TYPE_DATE:
          StoreI32(value.data(), DateTimeToDayNumber(upper == "CURRENT_DATE" ? Date() : TextToDate(text)));
          break;
        case FIELD_TYPE_TIME:
          StoreI32(value.data(), DateTimeToTimeMSecs(upper == "CURRENT_TIME" ? Time() : TextToTime(text)));
          break;
        case FIELD_TYPE_TIMESTAMP: {
          TDateTime moment = 0;
          if (upper == "CURRENT_TIMESTAMP")
            moment = Now();
          else if (upper == "CURRENT_DATE")
            moment = Date();
          else if (upper == "CURRENT_TIME")
            moment = Time();
          else
            moment = TextToDateTime(text);
          StoreDouble(value.data(), DateTimeToTimeStampMSecs(moment));
          break;
        }
        case FIELD_TYPE_BOOLEAN:
          value[0] = TextToBoolean(text) ? 1 : 0;
          break;
        case FIELD_TYPE_SMALLINT:
          StoreI16(value.data(), SmallInt(StrToInt(text)));
          break;
        case FIELD_TYPE_INTEGER:
          StoreI32(value.data(), StrToInt(text));
          break;
        case FIELD_TYPE_WORD:
          StoreU16(value.data(), Word(StrToInt(text)));
          break;
        case FIELD_TYPE_LARGEINT:
          StoreI64(value.data(), StrToInt64(text));
          break;
        case FIELD_TYPE_FLOAT:
          StoreDouble(value.data(), TextToFloat(text));
          break;
        case FIELD_TYPE_BCD: {
          TBcd bcd;
          if (!TryCurrencyToBcd(TextToCurrency(text), bcd, 32, field->Size)) continue;
          BcdToBytes(bcd, value.data());
          break;
        }
        default:
          continue;
      }
    } catch (const Exception&) {
      // A default that does not convert leaves the field NULL.
      continue;
    }
    SetTableFieldValue(n, buffer, value.data());
  }
}
