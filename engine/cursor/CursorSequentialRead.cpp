// A scan's forward steps in physical order served from blocks read past the table's cache: the
// cache's own read-ahead passes every record through a buffer of its own, which costs more than
// the read.
#include <algorithm>
#include <cstring>

#include "engine/core/file/Buffer.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/ScopeExit.h"


void TDataCursor::SetSequentialRead(bool on) {
  FScan.On = on;
  FScan.Images.clear();
  FScan.Servable.clear();
  FScan.Servable.shrink_to_fit();
  FScan.Count = 0;
  FScan.SparseUntil = 0;
}

bool TDataCursor::SequentialBlocksServeView() const {
  return FScan.On && FTable && IsPhysicalOrder() && !FView.Ranged && !FLayout.HasComputed && !FOptions.RawCopyMode;
}
