// The local implementation's life cycle: the state only a cursor on the table's files keeps.
#include "engine/cursor/LocalCursorBackend.h"

#include "engine/cursor/DataCursor.h"

// The cursor's local state starts here: text index parameters marked as neither loaded nor
// changed, empty bitmaps and repair list, and a zeroed change snapshot.
TLocalCursorBackend::TLocalCursorBackend(TDataCursor& cursor) : FCursor(cursor) {
  TDataCursor& c = FCursor;
  c.FTextParams.SetLoaded(false);
  c.FTextParams.SetChanged(false);
  c.FView.ViewBitmap = std::make_unique<TRecordsBitmap>();
  c.FView.RangeBitmap = std::make_unique<TRecordsBitmap>();
  c.FRepairList = std::make_unique<std::vector<Integer>>();
  c.FOpenState.ChangeSnapshot.fill(0);
}

void TLocalCursorBackend::BeginClose(std::exception_ptr& failure) {
  TDataCursor& c = FCursor;
  // Without changed text parameters or an attached table there is nothing to write.
  if (!c.FTextParams.GetChanged() || !c.FTable) return;
  try {
    c.WriteTextIndexParamPages();
    // The explicit flush of the index header is for a table opened shared; an exclusive one skips
    // it.
    if (!c.FTable->GetExclusive()) c.FTable->FlushBuffers({.IndexHeader = true});
  } catch (...) {
    // The exception goes back through the parameter instead of leaving this method; the parameter
    // stays untouched when the writes succeed.
    failure = std::current_exception();
  }
}

void TLocalCursorBackend::EndClose() {
  TDataCursor& c = FCursor;
  c.FFilterSet.FilteredKeys.clear();
  // Both range keys keep their length and only their bytes are zeroed.
  c.FView.RangeLowKey.assign(c.FView.RangeLowKey.size(), 0);
  c.FView.RangeHighKey.assign(c.FView.RangeHighKey.size(), 0);
  for (auto& record : c.FRecords) record.reset();
  c.FView.CurrentPage = 0;
  c.FView.CurrentEntry = c.FView.Ordinal = c.FView.RangeLow = c.FView.RangeHigh = c.FView.VisibleCount = 0;
  c.FView.PhysicalRecNo = 0;
  c.FView.AtBOF = c.FView.AtEOF = false;
  c.FFilterSet.FilteredKeysIndex = -1;
  while (c.FOpenState.ReadLocks > 0) c.EndRead();
  while (c.FOpenState.ReadSnapshots > 0) c.EndReadSnapshot();
}

void TLocalCursorBackend::Refresh() {
  FCursor.RefreshIfChanged();
  FCursor.EndRead();
}
