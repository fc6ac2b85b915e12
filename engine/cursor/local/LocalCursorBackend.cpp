// The local implementation's life cycle: the state only a cursor on the table's files keeps.
#include "engine/cursor/local/LocalCursorBackend.h"

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"

std::unique_ptr<TCursorBackend> MakeLocalCursorBackend(TDataCursor& cursor) {
  return std::make_unique<TLocalCursorBackend>(cursor);
}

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
  if (!c.FTextParams.GetChanged() || !c.FTable) return;
  try {
    c.WriteTextIndexParamPages();
    if (!c.FTable->GetExclusive()) c.FTable->FlushBuffers({.IndexHeader = true});
  } catch (...) {
    failure = std::current_exception();
  }
}

void TLocalCursorBackend::EndClose() {
  TDataCursor& c = FCursor;
  c.FFilterSet.FilteredKeys.clear();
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

void TLocalCursorBackend::Open(bool inExchange) {
  (void)inExchange;
  TDataCursor& c = FCursor;
  if (c.FTable->IsReadOnly()) c.FOptions.ReadOnly = true;
  c.FOpenState.LockFree = c.FTable->GetReadOnlyFiles();
  if (c.FOpenState.LockFree) c.FOptions.ReadOnly = true;

  c.FLayout.Locale = c.FTable->GetLocaleId();
  c.FTextParams.SetLocale(c.FLayout.Locale);
  c.FLayout.CharOrder = c.GetSession()->GetEngine()->GetLocaleCharOrder(c.FLayout.Locale);
  c.FKeys.SetKeyLocale(c.FLayout.Locale, c.FLayout.CharOrder);
  c.FLayout.FieldCount = Word(c.FTable->GetFieldCount());
  c.FLayout.RecordSize = Word(c.FTable->GetRecordSize());
  c.SaveChangeCounters();
  c.LoadFieldDescriptors();
  for (auto& record : c.FRecords) {
    record = c.FTable->CreateRecordBuffer();
    record->SetSize(c.FLayout.RecordSize);
  }
  c.FView.CurrentPage = 0;
  c.FView.Ordinal = 1;
  c.FView.CurrentEntry = 1;
  c.FView.RangeLow = 1;
  c.FView.RangeHigh = c.FTable->GetRecordCount();
  c.FView.RangeLowKey.assign(size_t(KeyBufferSize), 0);
  c.FView.RangeHighKey.assign(size_t(KeyBufferSize), 0);
  c.FView.CurrentKey.assign(size_t(KeyBufferSize), 0);
  c.FView.CurrentKeyLength = 0;
  c.FFilterSet.Filtered = false;
  c.FView.VisibleCount = 0;
  c.FFilterSet.FilteredPos = 0;
  c.FView.AtBOF = false;
  c.FView.AtEOF = false;

  if (c.FTable->GetIndexRecreated()) {
    c.FTable->SetIndexCount(0);
    c.FTable->SetIndexDesc(0, DefaultPrimaryIndexDesc());
    // A repair reads no records before it has fixed the layout; it rebuilds the indexes itself.
    if (!c.FSwitches.RepairOpen) c.ResetIndexesAfterRecreate();
    c.FView.RangeLow = 1;
    c.FView.RangeHigh = c.FTable->GetRecordCount();
  }
  if (c.FSwitches.RepairOpen) return;
  c.SelectIndex(c.FOptions.SourceCursor ? PhysicalOrderIndex : 0);
  c.RecomputeView();
  c.SetToBegin();
}
