// Placing a cursor by what the caller names: before the first record, after the last, on a
// record number, on a physical record or where another cursor stands.
#include <cstring>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/LocalCursorBackend.h"
#include "engine/cursor/RemoteCursorBackend.h"

void TDataCursor::SetToBegin() { FBackend->SetToBegin(); }

void TDataCursor::SetToEnd() { FBackend->SetToEnd(); }

bool TDataCursor::SetToRecordNumber(Integer n) { return FBackend->SetToRecordNumber(n); }

void TDataCursor::SetToCursor(TDataCursor& other) { FBackend->SetToCursor(other); }

void TLocalCursorBackend::SetToBegin() { FCursor.SetToBeginLocal(); }

void TLocalCursorBackend::SetToEnd() { FCursor.SetToEndLocal(); }

bool TLocalCursorBackend::SetToRecordNumber(Integer n) { return FCursor.SetToRecordNumberLocal(n); }

void TLocalCursorBackend::SetToCursor(TDataCursor& other) { FCursor.SetToCursorLocal(other); }

void TRemoteCursorBackend::SetToBegin() { PositionRequest(REQUEST_SETTOBEGIN); }

void TRemoteCursorBackend::SetToEnd() { PositionRequest(REQUEST_SETTOEND); }

bool TRemoteCursorBackend::SetToRecordNumber(Integer n) { return SetToRecordNumberRequest(n); }

void TRemoteCursorBackend::SetToCursor(TDataCursor& other) {
  FCursor.RemoteCall(
      REQUEST_SETTOCURSOR, true,
      [&] {
        FCursor.PutItem(&other.FRemote.Handle, 4);
        other.PutPosition();
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
}

void TDataCursor::SetToBeginLocal() {
  if (!FTable) return;
  MoveToFirst();
  if (FView.AtBOF && FView.AtEOF) return;
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
  if (FView.AtEOF) {
    FView.AtBOF = true;
    return;
  }
  MoveBy(-1);
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOnVisible(2);
}

void TDataCursor::SetToEndLocal() {
  if (!FTable) return;
  TCursorReadGuard read(*this);
  MoveToLast();
  if (FView.AtBOF && FView.AtEOF) return;
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOnVisible(2);
  if (FView.AtBOF) {
    FView.AtEOF = true;
    return;
  }
  MoveBy(1);
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
}

bool TDataCursor::SetToRecordNumberLocal(Integer n) {
  if (!FTable) return false;
  TCursorReadGuard read(*this);
  if (IsPhysicalOrder()) {
    FView.AtBOF = FView.AtEOF = false;
    FView.Ordinal = 0;
    Cardinal position = 0;
    const bool reached = n >= 1 && FView.ViewBitmap->FindNext(position, Cardinal(n));
    if (reached) {
      FView.PhysicalRecNo = Integer(position);
    } else {
      FView.AtEOF = true;
    }
    LoadCurrentRecord(BufferDirectionForward);
    SettleOnVisible(1);
    // Physical order has no record numbers: reaching the n-th visible record is success.
    return reached && !FView.AtEOF;
  }
  if (UsesFilteredKeyList()) {
    Integer lower = 0;
    Integer upper = Integer(FFilterSet.FilteredKeys.size()) - 1;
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
  if (FView.AtBOF && FView.AtEOF) return false;
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
  if (FView.AtEOF || n < GetRecordNumber()) {
    FView.AtBOF = !FView.AtEOF;
    return false;
  }
  MoveToLast();
  LoadCurrentRecord(BufferDirectionBackward);
  SettleOnVisible(2);
  if (n > GetRecordNumber()) {
    FView.AtEOF = true;
    return false;
  }
  const Integer target = n + FView.RangeLow - 1;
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
  if (!found || ordinal != target || ordinal > FView.RangeHigh) {
    FView.AtEOF = true;
    return false;
  }
  StorePosition(*leaf, entry, ordinal);
  FView.AtBOF = FView.AtEOF = false;
  leaf.Release();
  if (!InView(FView.PhysicalRecNo) || KeyBelowRange(FView.CurrentKey.data()) ||
      KeyAboveRange(FView.CurrentKey.data()))
    MoveBy(1);
  LoadCurrentRecord(BufferDirectionForward);
  SettleOnVisible(1);
  return !FView.AtEOF && GetRecordNumber() == n;
}

void TDataCursor::SetToPhysicalRecord(Integer n) {
  if (!FTable || !FRecords[0]) return;
  Byte* current = FRecords[0]->GetDataPtr();
  TCursorReadGuard read(*this);
  if (n < 1 || n > FTable->GetPhysicalRecordCount()) {
    std::memset(current, 0, size_t(FLayout.RecordSize));
    return;
  }
  TBuffer* buffer = nullptr;
  while (!ReadRecord(n, BufferDirectionNone, true, buffer, false)) {
  }
  std::memcpy(current, buffer->GetDataPtr(), size_t(std::min<Integer>(FLayout.RecordSize, buffer->GetSize())));
  ReleaseRecord(buffer);
  FView.AtBOF = FView.AtEOF = false;
}

void TDataCursor::SetToCursorLocal(TDataCursor& other) {
  if (!FTable || !other.FRecords[0]) Fail(ZDB_RECNOTFOUND);
  TCursorReadGuard read(*this);
  const Byte* source = other.FRecords[0]->GetDataPtr();
  if (IsPhysicalOrder()) {
    const Integer number = other.IsPhysicalOrder() ? other.FView.PhysicalRecNo : ::GetRecordLink(source);
    if (!other.HasCurrentRecord() || !InView(number)) Fail(ZDB_RECNOTFOUND);
    FView.PhysicalRecNo = number;
    FView.Ordinal = 0;
    FView.AtBOF = FView.AtEOF = false;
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
  FView.AtBOF = FView.AtEOF = false;
  LoadCurrentRecord(BufferDirectionNone);
  std::vector<Byte> reached(size_t(KeyBufferSize), 0);
  BuildKey(FRecords[0]->GetDataPtr(), reached.data());
  if (CompareKeys(reached.data(), key.data(), size) != 0) Fail(ZDB_RECNOTFOUND);
}
