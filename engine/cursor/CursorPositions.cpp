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

void TRemoteCursorBackend::SetToBegin() { FCursor.RemotePositionRequest(REQUEST_SETTOBEGIN); }

void TRemoteCursorBackend::SetToEnd() { FCursor.RemotePositionRequest(REQUEST_SETTOEND); }

bool TRemoteCursorBackend::SetToRecordNumber(Integer n) { return FCursor.RemoteSetToRecordNumber(n); }

void TRemoteCursorBackend::SetToCursor(TDataCursor& other) {
  FCursor.RemoteCall(
      REQUEST_SETTOCURSOR, true,
      [&] {
        FCursor.PutItem(&other.FRemoteHandle, 4);
        other.PutPosition();
      },
      [&](TRemotePacket&) { FCursor.ReadPosition(); });
}

void TDataCursor::SetToBeginLocal() {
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

void TDataCursor::SetToEndLocal() {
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

bool TDataCursor::SetToRecordNumberLocal(Integer n) {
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

void TDataCursor::SetToCursorLocal(TDataCursor& other) {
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
