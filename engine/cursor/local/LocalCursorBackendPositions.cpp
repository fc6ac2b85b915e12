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

void TLocalCursorBackend::SetToBegin() {
  TDataCursor& c = FCursor;
  if (!c.FTable) return;
  c.MoveToFirst();
  if (c.FView.AtBOF && c.FView.AtEOF) return;
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  if (c.FView.AtEOF) {
    c.FView.AtBOF = true;
    return;
  }
  c.MoveBy(-1);
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
}

void TLocalCursorBackend::SetToEnd() {
  TDataCursor& c = FCursor;
  if (!c.FTable) return;
  TCursorReadGuard read(c);
  c.MoveToLast();
  if (c.FView.AtBOF && c.FView.AtEOF) return;
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
  if (c.FView.AtBOF) {
    c.FView.AtEOF = true;
    return;
  }
  c.MoveBy(1);
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
}

bool TLocalCursorBackend::SetToRecordNumber(Integer n) {
  TDataCursor& c = FCursor;
  if (!c.FTable) return false;
  TCursorReadGuard read(c);
  if (c.IsPhysicalOrder()) {
    c.FView.AtBOF = c.FView.AtEOF = false;
    c.FView.Ordinal = 0;
    c.FView.Landed = 0;
    Cardinal position = 0;
    const bool reached = n >= 1 && c.FView.ViewBitmap->FindNext(position, Cardinal(n));
    if (reached) {
      c.FView.PhysicalRecNo = Integer(position);
    } else {
      c.FView.AtEOF = true;
    }
    c.LoadCurrentRecord(BufferDirectionForward);
    c.SettleOnVisible(1);
    // Physical order has no record numbers: reaching the n-th visible record is success.
    return reached && !c.FView.AtEOF;
  }
  if (c.UsesFilteredKeyList()) {
    Integer lower = 0;
    Integer upper = Integer(c.FFilterSet.FilteredKeys.size()) - 1;
    while (lower <= upper) {
      const Integer middle = (lower + upper) / 2;
      if (!c.PositionOnListed(middle)) break;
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
  c.MoveToFirst();
  if (c.FView.AtBOF && c.FView.AtEOF) return false;
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  if (c.FView.AtEOF || n < c.GetRecordNumber()) {
    c.FView.AtBOF = !c.FView.AtEOF;
    return false;
  }
  c.MoveToLast();
  c.LoadCurrentRecord(BufferDirectionBackward);
  c.SettleOnVisible(2);
  if (n > c.GetRecordNumber()) {
    c.FView.AtEOF = true;
    return false;
  }
  const Integer target = n + c.FView.RangeLow - 1;
  TPageRef leaf(*c.FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  const bool found = c.DescendCounting(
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
  if (!found || ordinal != target || ordinal > c.FView.RangeHigh) {
    c.FView.AtEOF = true;
    return false;
  }
  c.StorePosition(*leaf, entry, ordinal);
  c.FView.AtBOF = c.FView.AtEOF = false;
  leaf.Release();
  if (!c.InView(c.FView.PhysicalRecNo) || c.KeyBelowRange(c.FView.CurrentKey.data()) ||
      c.KeyAboveRange(c.FView.CurrentKey.data()))
    c.MoveBy(1);
  c.LoadCurrentRecord(BufferDirectionForward);
  c.SettleOnVisible(1);
  return !c.FView.AtEOF && c.GetRecordNumber() == n;
}

void TLocalCursorBackend::SetToCursor(TDataCursor& other) {
  TDataCursor& c = FCursor;
  if (!c.FTable || !other.FRecords[0]) c.Fail(ZDB_RECNOTFOUND);
  TCursorReadGuard read(c);
  const Byte* source = other.FRecords[0]->GetDataPtr();
  if (c.IsPhysicalOrder()) {
    const Integer number = other.IsPhysicalOrder() ? other.FView.PhysicalRecNo : ::GetRecordLink(source);
    if (!other.HasCurrentRecord() || !c.InView(number)) c.Fail(ZDB_RECNOTFOUND);
    c.FView.PhysicalRecNo = number;
    c.FView.Ordinal = 0;
    c.FView.AtBOF = c.FView.AtEOF = false;
    c.FView.Landed = 0;
    c.LoadCurrentRecord(BufferDirectionNone);
    return;
  }
  const Integer size = c.GetKeySize();
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  c.BuildKey(source, key.data());
  TPageRef leaf(*c.FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  if (!other.HasCurrentRecord() || !c.FindNearest(key.data(), leaf, entry, ordinal)) c.Fail(ZDB_RECNOTFOUND);
  c.StorePosition(*leaf, entry, ordinal);
  leaf.Release();
  c.FView.AtBOF = c.FView.AtEOF = false;
  c.LoadCurrentRecord(BufferDirectionNone);
  std::vector<Byte> reached(size_t(KeyBufferSize), 0);
  c.BuildKey(c.FRecords[0]->GetDataPtr(), reached.data());
  if (c.CompareKeys(reached.data(), key.data(), size) != 0) c.Fail(ZDB_RECNOTFOUND);
}
