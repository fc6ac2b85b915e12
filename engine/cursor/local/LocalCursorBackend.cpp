// The local implementation's life cycle: the state only a cursor on the table's files keeps.
#include "engine/cursor/local/LocalCursorBackend.h"

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"

std::unique_ptr<TCursorBackend> MakeLocalCursorBackend(TDataCursor& cursor, const TCursorState& state) {
  return std::make_unique<TLocalCursorBackend>(cursor, state);
}

TLocalCursorBackend::TLocalCursorBackend(TDataCursor& cursor, const TCursorState& state)
    : FCursor(cursor), FState(state) {
  FState.TextParams.SetLoaded(false);
  FState.TextParams.SetChanged(false);
  FState.View.ViewBitmap = std::make_unique<TRecordsBitmap>();
  FState.View.RangeBitmap = std::make_unique<TRecordsBitmap>();
  FState.RepairList = std::make_unique<std::vector<Integer>>();
  FState.OpenState.ChangeSnapshot.fill(0);
}

void TLocalCursorBackend::BeginClose(std::exception_ptr& failure) {
  TDataCursor& c = FCursor;
  if (!FState.TextParams.GetChanged() || !c.GetTable()) return;
  try {
    c.WriteTextIndexParamPages();
    if (!c.GetTable()->GetExclusive()) c.GetTable()->FlushBuffers({.IndexHeader = true});
  } catch (...) {
    failure = std::current_exception();
  }
}

void TLocalCursorBackend::EndClose() {
  TDataCursor& c = FCursor;
  FState.FilterSet.FilteredKeys.Clear();
  FState.FilterSet.FilteredRecords.clear();
  FState.View.RangeLowKey.assign(FState.View.RangeLowKey.size(), 0);
  FState.View.RangeHighKey.assign(FState.View.RangeHighKey.size(), 0);
  for (auto& record : FState.Records) record.reset();
  FState.View.CurrentPage = 0;
  FState.View.CurrentEntry = FState.View.Ordinal = FState.View.RangeLow = FState.View.RangeHigh = FState.View.VisibleCount = 0;
  FState.View.PhysicalRecNo = 0;
  FState.View.AtBOF = FState.View.AtEOF = false;
  FState.FilterSet.FilteredKeysIndex = -1;
  while (FState.OpenState.ReadLocks > 0) c.EndRead();
  while (FState.OpenState.ReadSnapshots > 0) c.Scan().EndReadSnapshot();
}

void TLocalCursorBackend::Refresh() {
  FCursor.RefreshIfChanged();
  FCursor.EndRead();
}

void TLocalCursorBackend::Open(bool inExchange) {
  (void)inExchange;
  TDataCursor& c = FCursor;
  c.SaveChangeCounters();
  FState.Steps.TakeOpenTable();
  FState.View.ResetForOpen(c.GetTable()->GetRecordCount());
  FState.FilterSet.Filtered = false;
  FState.FilterSet.FilteredPos = 0;

  if (c.GetTable()->GetIndexRecreated()) {
    c.GetTable()->SetIndexCount(0);
    c.GetTable()->SetIndexDesc(0, DefaultPrimaryIndexDesc());
    // A repair reads no records before it has fixed the layout; it rebuilds the indexes itself.
    if (!FState.Switches.RepairOpen) c.ResetIndexesAfterRecreate();
    FState.View.RangeLow = 1;
    FState.View.RangeHigh = c.GetTable()->GetRecordCount();
  }
  if (FState.Switches.RepairOpen) return;
  c.SelectIndex(FState.Options.SourceCursor ? PhysicalOrderIndex : 0);
  c.RecomputeView();
  // Most opens are followed by a search or a filter, not a walk from the start: reading half the
  // cache ahead here filled it with records nobody asked for, and closing freed them again.
  PositionAtBegin(BufferDirectionNone);
}
