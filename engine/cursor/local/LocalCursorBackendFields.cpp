// The local implementation's fields.
#include <algorithm>
#include <cstring>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Strings.h"

bool TLocalCursorBackend::SetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld) {
  TDataCursor& c = FCursor;
  if (!c.FOpenState.Active) c.Fail(ZDB_NOCURRREC);
  TCursorReadGuard read(c, !readLockHeld);

  const Integer size = c.GetKeySize();
  if (c.IsPhysicalOrder()) {
    Integer number = LoadI32(bookmark);
    if (number == 0) return restore;
    c.FView.AtBOF = c.FView.AtEOF = false;
    c.FView.Ordinal = 0;
    const Integer count = c.FTable->GetPhysicalRecordCount();
    number = std::clamp<Integer>(number, 1, std::max<Integer>(count, 1));
    if (count == 0 || !c.FindPhysical(number)) {
      c.SetEmpty();
      return restore;
    }
  } else {
    TIndexTree tree(c, *c.FTable->GetIndexFile(), &c);
    TPageRef leaf(*c.FTable->GetIndexFile());
    Integer position = 0;
    bool found = false;
    if (!tree.SearchTree(bookmark, size, TPageSearch::NearestAfter, leaf, position, found)) {
      c.SetEmpty();
      return restore;
    }
    // All entries of the last leaf below the bookmark: nothing follows it.
    if (c.CompareKeys(leaf->GetEntryKey(position), bookmark, size) < 0 && leaf->GetNextPage() == 0) {
      leaf.Release();
      c.FView.AtBOF = false;
      c.FView.AtEOF = true;
      c.FView.PhysicalRecNo = 0;
      return restore;
    }
    const Integer record = leaf->GetEntryPointer(position);
    c.FView.CurrentEntry = position;
    leaf.Release();
    c.SetCurrentRecord(record);
  }
  if (restore) return true;
  std::vector<Byte> reached(size_t(std::max<Integer>(size, PhysicalKeySize)), 0);
  c.GetBookmark(reached.data());
  return c.CompareBookmarks(reached.data(), bookmark) == 0;
}
