// Read snapshots of an open table: a statement's reads see one committed state of the table,
// at the cost of one read lock and one change check instead of one per read from disk.
#include "engine/core/storage/DataTable.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

bool TDataTable::BeginSnapshot() {
  if (FSnapshots++ > 0) return false;
  TScopeExit failed([this] { --FSnapshots; });
  bool took = false;
  const bool changed = BeginRead(took);
  failed.Dismiss();
  // Without the lock taken here (none to take, or the session already holds one of its own)
  // the reads inside stay as they are.
  FSnapshotLock = took;
  return changed;
}

void TDataTable::EndSnapshot() {
  ZDB_ASSERT(FSnapshots > 0);  // ends pair with begins
  if (--FSnapshots > 0 || !FSnapshotLock) return;
  FSnapshotLock = false;
  EndRead();
}
