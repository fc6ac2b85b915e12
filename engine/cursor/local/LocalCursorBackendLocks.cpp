// The local implementation's locks.
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"

// Takes and releases table locks and semaphores, and brings the cursor up to date after a lock if
// the table has changed. Exclusive and lock-free tables bypass the lock calls. A resync follows
// when the lock reports a change or the cursor notices one itself, unless change detection is
// suspended.
void TLocalCursorBackend::RecordLocked(TDataTableLocks* entry, bool readHeld, bool changed) {
  TDataCursor& c = FCursor;
  // The read lock the table took for its tries is this bracket's to end.
  if (entry && !readHeld && entry->Holds(LockHeldRead)) c.GetTable()->EndRead();
  if ((changed || c.TableChanged()) && !FState.Switches.ChangeDetectionSuspended) c.Resync();
}

void TLocalCursorBackend::UnlockingRecord(Integer recordNumber, bool clientOnly) {
  (void)recordNumber;
  (void)clientOnly;
}

void TLocalCursorBackend::LockTable() {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  if (FState.Options.Exclusive || FState.OpenState.LockFree) return;
  const bool changed = c.GetTable()->LockTable();
  // Others could write until the lock was granted, so what the cursor read earlier may be out of
  // date by now.
  if ((changed || c.TableChanged()) && !FState.Switches.ChangeDetectionSuspended) c.Resync();
}

void TLocalCursorBackend::UnlockTable() {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  // This is the same test as in LockTable, so a lock that was never taken is not released either.
  // Both options must therefore keep their values between the two calls.
  if (FState.Options.Exclusive || FState.OpenState.LockFree) return;
  c.GetTable()->UnlockTable();
}

bool TLocalCursorBackend::LockSemaphore(Integer n) {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  // Nobody else can hold a semaphore of an exclusive table; a lock-free one holds none.
  if (FState.Options.Exclusive || FState.OpenState.LockFree) return FState.Options.Exclusive;
  return c.GetTable()->LockSemaphore(n);
}

bool TLocalCursorBackend::UnlockSemaphore(Integer n) {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  // The answer matches LockSemaphore: true for an exclusive table and false for a lock-free one,
  // with no lock touched in either case.
  if (FState.Options.Exclusive || FState.OpenState.LockFree) return FState.Options.Exclusive;
  return c.GetTable()->UnlockSemaphore(n);
}

Int64 TLocalCursorBackend::GetTableSize() {
  return FCursor.GetDataFileSize() + FCursor.GetIndexFileSize() + FCursor.GetBlobFileSize();
}
