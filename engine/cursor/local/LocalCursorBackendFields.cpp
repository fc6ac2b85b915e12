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

// Moves the cursor to the place a bookmark names and reports whether it got there. In physical
// order the bookmark is a record number that is clamped and looked up. Otherwise it is an index
// key that is searched in the tree, taking the nearest entry. With restore set, the cursor stays
// on whatever it reached and the result is true, even if the table proved empty. Without it, the
// cursor first settles on a visible record, whose own bookmark must equal the one given.
bool TLocalCursorBackend::SetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld) {
  TDataCursor& c = FCursor;
  if (!FState.OpenState.Active) FState.Steps.Fail(ZDB_NOCURRREC);
  TCursorReadGuard read(c, !readLockHeld);

  const Integer size = c.GetKeySize();
  if (c.IsPhysicalOrder()) {
    Integer number = LoadI32(bookmark);
    // A zero record number names no place, so the view is left as it stands.
    if (number == 0) return restore;
    FState.View.AtBOF = FState.View.AtEOF = false;
    FState.View.Ordinal = 0;
    const Integer count = c.GetTable()->GetPhysicalRecordCount();
    // With 40 records, bookmark 50 becomes 40. A lookup then still returns false, because the
    // bookmark of record 40 differs from 50. The inner max keeps the upper bound at 1 or more when
    // count is 0, as clamp needs ordered bounds.
    number = std::clamp<Integer>(number, 1, std::max<Integer>(count, 1));
    if (count == 0 || !FState.Steps.FindPhysical(number)) {
      c.SetEmpty();
      return restore;
    }
  } else {
    TIndexTree tree(c, *c.GetTable()->GetIndexFile(), &c);
    TPageRef leaf(*c.GetTable()->GetIndexFile());
    Integer position = 0;
    bool found = false;
    if (!tree.SearchTree(bookmark, size, TPageSearch::NearestAfter, leaf, position, found)) {
      c.SetEmpty();
      return restore;
    }
    // All entries of the last leaf below the bookmark: nothing follows it.
    if (c.CompareKeys(leaf->GetEntryKey(position), bookmark, size) < 0 && leaf->GetNextPage() == 0) {
      leaf.Release();
      FState.View.AtBOF = false;
      FState.View.AtEOF = true;
      FState.View.PhysicalRecNo = 0;
      return restore;
    }
    // The record pointer is copied out while the leaf is still held, since the page must not be
    // read after its release.
    const Integer record = leaf->GetEntryPointer(position);
    FState.View.CurrentEntry = position;
    leaf.Release();
    c.SetCurrentRecord(record);
  }
  if (restore) return true;
  // The record found may be one the view hides: the cursor goes on to the next visible one, and
  // only the record asked for counts as found.
  c.SettleOnVisible(1);
  if (!FState.View.HasCurrentRecord()) return false;
  std::vector<Byte> reached(size_t(std::max<Integer>(size, PhysicalKeySize)), 0);
  c.GetBookmark(reached.data());
  return c.CompareBookmarks(reached.data(), bookmark) == 0;
}
