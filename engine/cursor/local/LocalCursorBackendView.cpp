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

Integer TLocalCursorBackend::GetRecordCount() const {
  const TDataCursor& c = FCursor;
  if (c.FView.BitmapView) return c.FView.VisibleCount;
  const TCursorViewState& view = c.FView;
  return view.RangeLow > 0 && view.RangeHigh > 0 && view.RangeHigh >= view.RangeLow
             ? view.RangeHigh - view.RangeLow + 1
             : 0;
}

Integer TLocalCursorBackend::GetRecordNumber() const {
  const TDataCursor& c = FCursor;
  if (GetRecordCount() == 0) return 0;
  return c.FView.Ordinal > 0 ? c.FView.Ordinal - c.FView.RangeLow + 1 : 0;
}

Integer TLocalCursorBackend::GetPhysicalRecordNumber() const {
  return GetRecordCount() == 0 ? 0 : FCursor.FView.PhysicalRecNo;
}

void TLocalCursorBackend::ApplyRange(Integer startFieldCount, Integer endFieldCount) {
  (void)startFieldCount;
  (void)endFieldCount;
  FCursor.FView.Ranged = true;
  FCursor.RecomputeView();
  FCursor.Reposition();
}

void TLocalCursorBackend::ResetRange() {
  TDataCursor& c = FCursor;
  std::fill(c.FView.RangeLowKey.begin(), c.FView.RangeLowKey.end(), Byte(0));
  std::fill(c.FView.RangeHighKey.begin(), c.FView.RangeHighKey.end(), Byte(0));
  c.FView.RangeLow = 1;
  c.FView.RangeHigh = c.GetTableRecordCount();
  c.FView.Ranged = false;
  TCursorReadGuard read(c);
  c.RecomputeView();
  c.Reposition();
}
