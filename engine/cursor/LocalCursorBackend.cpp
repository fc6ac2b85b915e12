// The local implementation's life cycle: the state only a cursor on the table's files keeps.
#include "engine/cursor/LocalCursorBackend.h"

#include "engine/cursor/DataCursor.h"

TLocalCursorBackend::TLocalCursorBackend(TDataCursor& cursor) : FCursor(cursor) {
  TDataCursor& c = FCursor;
  c.FTextParams.SetLoaded(false);
  c.FTextParams.SetChanged(false);
  c.FViewBitmap = std::make_unique<TRecordsBitmap>();
  c.FRangeBitmap = std::make_unique<TRecordsBitmap>();
  c.FRepairList = std::make_unique<std::vector<Integer>>();
  c.FChangeSnapshot.fill(0);
}

void TLocalCursorBackend::Open(bool inExchange) {
  (void)inExchange;
  FCursor.OpenLocal();
}

void TLocalCursorBackend::BeginClose(std::exception_ptr& failure) {
  TDataCursor& c = FCursor;
  if (!c.FTextParams.GetChanged() || !c.FTable) return;
  try {
    c.WriteTextIndexParamPages();
    if (!c.FTable->Exclusive) c.FTable->FlushBuffers(false, false, true, false, false);
  } catch (...) {
    failure = std::current_exception();
  }
}

void TLocalCursorBackend::EndClose() {
  TDataCursor& c = FCursor;
  c.FFilteredKeys.clear();
  c.FRangeLowKey.assign(c.FRangeLowKey.size(), 0);
  c.FRangeHighKey.assign(c.FRangeHighKey.size(), 0);
  for (auto& record : c.FRecords) record.reset();
  c.FCurrentPage = 0;
  c.FCurrentEntry = c.FOrdinal = c.FRangeLow = c.FRangeHigh = c.FVisibleCount = 0;
  c.FPhysicalRecNo = 0;
  c.FBOF = c.FEOF = false;
  c.FFilteredKeysIndex = -1;
  while (c.FReadLocks > 0) c.EndRead();
}

void TLocalCursorBackend::Refresh() {
  FCursor.RefreshIfChanged();
  FCursor.EndRead();
}
