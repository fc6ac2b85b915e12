// The local implementation's filters.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/os/OsSystem.h"

// Prepares filters and carries a change to one or all of them through to the cursor's position. A
// change first alters the filter list or the active flags, then recomputes the range and the
// filter results, then the filtered view and key list, and last repositions the cursor. Each step
// builds on the one before, so the order must hold. Without an open table only the list and the
// flags change.
void TLocalCursorBackend::AddFilter(TFilter& filter, bool estimate) {
  TDataCursor& c = FCursor;
  if (!filter.IsCallback) {
    filter.OptimizationLevel = c.OptimizeExpression(filter.Tree, estimate);
    // Reordering changes the tree, so the level worked out before it no longer applies and is
    // computed again. Callback filters have no part in this and only get a fresh bitmap.
    if (c.ReorderAndChain(filter.Tree, estimate)) {
      filter.Reordered = true;
      filter.OptimizationLevel = c.OptimizeExpression(filter.Tree, estimate);
    }
  }
  filter.Bitmap = std::make_unique<TRecordsBitmap>();
}

void TLocalCursorBackend::ChangeFilter(TFilter* filter, Byte change, bool skipServer) {
  (void)skipServer;
  TDataCursor& c = FCursor;
  const auto each = [&](void (TFilter::*step)()) {
    if (filter)
      (filter->*step)();
    else
      for (auto& f : FState.FilterSet.Filters) (f.get()->*step)();
  };
  // Where a single active filter leaves the chain, for the incremental ones behind it.
  size_t behind = FState.FilterSet.Filters.size();
  // This must run before the switch, because a drop takes the filter out of the list, after which
  // it can be neither found nor asked for its state. In a chain A, B, C, dropping B gives 1, where
  // C will then stand, while deactivating B gives 2, where C remains.
  if (filter && filter->Active && TFilterChange(change) != TFilterChange::Activate) {
    const auto& filters = FState.FilterSet.Filters;
    const auto place = std::find_if(filters.begin(), filters.end(), [&](const auto& f) { return f.get() == filter; });
    behind = size_t(place - filters.begin()) + (TFilterChange(change) == TFilterChange::Drop ? 0 : 1);
  }
  switch (TFilterChange(change)) {
    case TFilterChange::Drop:
      if (filter)
        std::erase_if(FState.FilterSet.Filters, [&](const auto& f) { return f.get() == filter; });
      else
        FState.FilterSet.Filters.clear();
      break;
    case TFilterChange::Activate:
      each(&TFilter::Activate);
      break;
    case TFilterChange::Deactivate:
      each(&TFilter::Deactivate);
      break;
  }
  c.UpdateFiltersActive();
  if (!c.GetTable()) return;
  TCursorReadGuard read(c);
  c.ComputeRangeBounds();
  if (TFilterChange(change) == TFilterChange::Activate) {
    const uint64_t started = OsGetTickCount64();
    if (filter)
      c.EvaluateFilter(filter);
    else
      c.EvaluateAllFilters();
    FState.FilterSet.FilterTime = Double(OsGetTickCount64() - started) / 1000.0;
  } else {
    // For a change to all filters, or to one that was not active, behind is still the old filter
    // count.
    c.ReevaluateIncrementalFrom(behind);
  }
  FState.Steps.UpdateFilterView();
  c.BuildFilteredKeyList();
  c.Reposition();
}
