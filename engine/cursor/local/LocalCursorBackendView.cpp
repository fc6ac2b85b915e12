// The local implementation's view.
#include <algorithm>
#include <array>
#include <cstring>
#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"

// Answers counts and positions from the shared view state, and applies or drops a range. Range
// changes update that state first, then recompute the view and reposition the cursor, in that
// order.
Integer TLocalCursorBackend::GetRecordCount() const {
  if (FState.View.BitmapView) return FState.View.VisibleCount;
  const TCursorViewState& view = FState.View;
  // Both bounds are inclusive and start at 1: 5 to 9 gives 5 records. A zero bound or crossed
  // bounds mean an empty view.
  return view.RangeLow > 0 && view.RangeHigh > 0 && view.RangeHigh >= view.RangeLow
             ? view.RangeHigh - view.RangeLow + 1
             : 0;
}

Integer TLocalCursorBackend::GetRecordNumber() const {
  if (GetRecordCount() == 0) return 0;
  // An ordinal not yet counted is worked out only when asked for, under a read guard.
  if (FState.View.Ordinal == UncountedOrdinal && FCursor.GetTable()) {
    TCursorReadGuard read(FCursor);
    FState.Steps.CountedOrdinal();
  }
  // Ordinal 7 in a range starting at 5 is record number 3.
  return FState.View.Ordinal > 0 ? FState.View.Ordinal - FState.View.RangeLow + 1 : 0;
}

Integer TLocalCursorBackend::GetPhysicalRecordNumber() const {
  return GetRecordCount() == 0 ? 0 : FState.View.PhysicalRecNo;
}

void TLocalCursorBackend::ApplyRange(Integer startFieldCount, Integer endFieldCount) {
  (void)startFieldCount;
  (void)endFieldCount;
  FState.View.Ranged = true;
  FCursor.RecomputeView();
  FCursor.Reposition();
}

void TLocalCursorBackend::ResetRange() {
  TDataCursor& c = FCursor;
  std::fill(FState.View.RangeLowKey.begin(), FState.View.RangeLowKey.end(), Byte(0));
  std::fill(FState.View.RangeHighKey.begin(), FState.View.RangeHighKey.end(), Byte(0));
  FState.View.RangeLow = 1;
  FState.View.RangeHigh = c.GetTableRecordCount();
  FState.View.Ranged = false;
  TCursorReadGuard read(c);
  c.RecomputeView();
  c.Reposition();
}
