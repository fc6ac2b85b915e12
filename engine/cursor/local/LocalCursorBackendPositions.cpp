// The local implementation's positions.
#include <cstring>
#include <vector>
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"

// Positions the cursor at either end, on a record number, or on the record another cursor holds.
// The moves share a pattern: set a raw position, load its record, then settle on a visible one,
// with 1 going forward and 2 going backward. The flags AtBOF and AtEOF carry the outcome between
// these steps, and both set together mean that there is nothing to stand on. Record numbers are
// resolved in one of three ways, depending on the order and the filter in use.
void TLocalCursorBackend::SetToBegin() { PositionAtBegin(BufferDirectionForward); }

void TLocalCursorBackend::PositionAtBegin(Byte direction) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) return;
  c.MoveToFirst();
  if (FState.View.AtBOF && FState.View.AtEOF) return;
  c.LoadCurrentRecord(direction);
  c.SettleOnVisible(1);
  // Settling forward ran off the end, so no record is visible. Setting the other flag as well
  // marks the view as empty.
  if (FState.View.AtEOF) {
    FState.View.AtBOF = true;
    return;
  }
  // The step back would come to rest on the place just taken and read its record again.
  if (c.OnFirstListedKey()) {
    FState.View.AtBOF = true;
    FState.View.Landed = 0;
    return;
  }
  // The step back leaves the first visible record. If it meets records the view hides, settling
  // backward passes over them too.
  c.MoveBy(-1);
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
}

void TLocalCursorBackend::SetToEnd() {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) return;
  TCursorReadGuard read(c);
  c.MoveToLast();
  if (FState.View.AtBOF && FState.View.AtEOF) return;
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
  if (FState.View.AtBOF) {
    FState.View.AtEOF = true;
    return;
  }
  // Mirrors PositionAtBegin: from the last visible record the cursor steps forward, past any
  // hidden records behind it.
  c.MoveBy(1);
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
}

bool TLocalCursorBackend::SetToRecordNumber(Integer n) {
  TDataCursor& c = FCursor;
  if (!c.GetTable()) return false;
  TCursorReadGuard read(c);
  // Physical order counts visible records through the bitmap, a filtered key list is searched by
  // halves, and otherwise the entry counts in the index tree lead to the record.
  if (c.IsPhysicalOrder()) return SetToVisibleOrdinal(n);
  if (FState.Steps.UsesFilteredKeyList()) return SetToListedNumber(n);
  return SetToTreeNumber(n);
}

bool TLocalCursorBackend::SetToVisibleOrdinal(Integer n) {
  TDataCursor& c = FCursor;
  FState.View.AtBOF = FState.View.AtEOF = false;
  FState.View.Ordinal = 0;
  FState.View.Landed = 0;
  Cardinal position = 0;
  // The search starts at 0 and goes to the n-th record in the bitmap. With records 2, 5 and 9
  // visible, n = 2 gives record 5, and n = 4 ends at AtEOF.
  const bool reached = n >= 1 && FState.View.ViewBitmap->FindNext(position, Cardinal(n));
  if (reached) {
    FState.View.PhysicalRecNo = Integer(position);
  } else {
    FState.View.AtEOF = true;
  }
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  // Physical order has no record numbers: reaching the n-th visible record is success.
  return reached && !FState.View.AtEOF;
}

bool TLocalCursorBackend::SetToListedNumber(Integer n) {
  TDataCursor& c = FCursor;
  Integer lower = 0;
  Integer upper = FState.FilterSet.FilteredKeys.Count() - 1;
  // Record numbers rise along the list but can have gaps, so the number is read at each probe. For
  // listed numbers 3, 7 and 12, n = 7 is met at once in the middle. For n = 8 the probes are 7 and
  // then 12, the cursor stays at 12 and the result is false.
  while (lower <= upper) {
    const Integer middle = (lower + upper) / 2;
    if (!FState.Steps.PositionOnListed(middle)) break;
    const Integer number = c.GetRecordNumber();
    if (number == n) break;
    if (number < n)
      lower = middle + 1;
    else
      upper = middle - 1;
  }
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  return c.GetRecordNumber() == n;
}

bool TLocalCursorBackend::SetToTreeNumber(Integer n) {
  TDataCursor& c = FCursor;
  c.MoveToFirst();
  if (FState.View.AtBOF && FState.View.AtEOF) return false;
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  if (FState.View.AtEOF || n < c.GetRecordNumber()) {
    // AtBOF is set when n lies before the first visible record, and cleared when settling found no
    // visible record at all.
    FState.View.AtBOF = !FState.View.AtEOF;
    return false;
  }
  c.MoveToLast();
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
  if (n > c.GetRecordNumber()) {
    FState.View.AtEOF = true;
    return false;
  }
  // Record numbers count from 1 at the start of the range, while the tree counts over the whole
  // index. With RangeLow = 11, n = 3 becomes ordinal 13.
  const Integer target = n + FState.View.RangeLow - 1;
  TPageRef leaf(*c.GetTable()->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  const bool found = FState.Steps.DescendCounting(
      [target](const TPage& page, bool isLeaf, Integer first) {
        // Here first is the ordinal of the page's first entry, and entries count from 1: target 13
        // on a leaf starting at 12 is entry 2.
        if (isLeaf) return target - first + 1;
        // The rest is how many entries to skip in this subtree. For target 13, first 1 and child
        // counts 5, 6 and 8, it falls from 12 to 7 to 1, and 1 < 8 picks the third child, which
        // starts at 12.
        Integer rest = target - first;
        for (Integer i = 1; i <= page.GetKeyCount(); ++i) {
          const Integer count = page.GetEntryCount(i);
          if (rest < count) return i;
          rest -= count;
        }
        return Integer(page.GetKeyCount());
      },
      leaf, entry, ordinal);
  // When the counts run out the descent falls back to the last entry, so the ordinal reached has
  // to be compared with the target.
  if (!found || ordinal != target || ordinal > FState.View.RangeHigh) {
    FState.View.AtEOF = true;
    return false;
  }
  FState.Steps.StorePosition(*leaf, entry, ordinal);
  FState.View.AtBOF = FState.View.AtEOF = false;
  leaf.Release();
  // The counts in the tree know nothing of filters, so the entry found may be hidden or lie
  // outside the range. The cursor then moves on, and the final comparison with n returns false for
  // the other record.
  if (!FState.Steps.InView(FState.View.PhysicalRecNo) || FState.Steps.KeyBelowRange(FState.View.CurrentKey.data()) ||
      FState.Steps.KeyAboveRange(FState.View.CurrentKey.data()))
    c.MoveBy(1);
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  return !FState.View.AtEOF && c.GetRecordNumber() == n;
}

void TLocalCursorBackend::SetToCursor(TDataCursor& other) {
  TDataCursor& c = FCursor;
  if (!c.GetTable() || !other.GetRecordBuffer(0)) FState.Steps.Fail(ZDB_RECNOTFOUND);
  TCursorReadGuard read(c);
  const Byte* source = other.GetRecordBuffer(0)->GetDataPtr();
  if (c.IsPhysicalOrder()) {
    // A cursor in physical order knows its record number directly. For one in index order the
    // number comes from the link stored in its record buffer.
    const Integer number = other.IsPhysicalOrder() ? other.GetViewState().PhysicalRecNo : ::GetRecordLink(source);
    if (!other.GetViewState().HasCurrentRecord() || !FState.Steps.InView(number)) FState.Steps.Fail(ZDB_RECNOTFOUND);
    FState.View.PhysicalRecNo = number;
    FState.View.Ordinal = 0;
    FState.View.AtBOF = FState.View.AtEOF = false;
    FState.View.Landed = 0;
    c.LoadCurrentRecord(BufferDirectionNone);
    return;
  }
  const Integer size = c.GetKeySize();
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  // The key is built from the other cursor's record by this cursor's index, so both must share the
  // same record layout.
  c.BuildKey(source, key.data());
  TPageRef leaf(*c.GetTable()->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  if (!other.GetViewState().HasCurrentRecord() || !FState.Steps.FindNearest(key.data(), leaf, entry, ordinal)) FState.Steps.Fail(ZDB_RECNOTFOUND);
  FState.Steps.StorePosition(*leaf, entry, ordinal);
  leaf.Release();
  FState.View.AtBOF = FState.View.AtEOF = false;
  c.LoadCurrentRecord(BufferDirectionNone);
  // FindNearest may stop at a neighbouring entry. The key is rebuilt from the record actually
  // loaded and must equal the one searched for. On failure the cursor has already moved.
  std::vector<Byte> reached(size_t(KeyBufferSize), 0);
  c.BuildKey(FState.Records[0]->GetDataPtr(), reached.data());
  if (c.CompareKeys(reached.data(), key.data(), size) != 0) FState.Steps.Fail(ZDB_RECNOTFOUND);
}
