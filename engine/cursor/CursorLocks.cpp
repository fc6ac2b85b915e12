// A cursor's record, table and semaphore locks, its write bracket and the
// table size; exclusive and lock-free cursors take no locks.
#include "engine/core/DataDirectory.h"
#include "engine/core/LockFile.h"
#include "engine/core/RequestCodes.h"
#include "engine/core/Session.h"
#include "engine/cursor/DataCursor.h"

void TDataCursor::LockRecord(Integer recordNumber) {
  CheckOpen();
  if (FExclusive || FLockFree) return;
  const Integer n = recordNumber == 0 ? FPhysicalRecNo : recordNumber;
  TDataTableLocks* entry = FTable->GetLockEntry();
  const bool readHeld = entry && entry->Holds(LockHeldRead);
  const bool changed = FTable->LockRecord(n);
  if (IsRemote()) return;
  // The read lock the table took for its tries is this bracket's to end.
  if (entry && !readHeld && entry->Holds(LockHeldRead)) FTable->EndRead();
  if ((changed || TableChanged()) && !ChangeDetectionSuspended) Resync();
}

void TDataCursor::UnlockRecord(Integer recordNumber, bool clientOnly) {
  CheckOpen();
  if (FExclusive || FLockFree) return;
  if (IsRemote() && !clientOnly) RemoteNotAvailable(REQUEST_UNLOCKRECORD);
  FTable->UnlockRecord(recordNumber == 0 ? FPhysicalRecNo : recordNumber);
}

void TDataCursor::LockTable() {
  if (IsRemote()) RemoteNotAvailable(REQUEST_LOCKTABLE);
  CheckOpen();
  if (FExclusive || FLockFree) return;
  const bool changed = FTable->LockTable();
  if ((changed || TableChanged()) && !ChangeDetectionSuspended) Resync();
}

void TDataCursor::UnlockTable() {
  if (IsRemote()) RemoteNotAvailable(REQUEST_UNLOCKTABLE);
  CheckOpen();
  if (FExclusive || FLockFree) return;
  FTable->UnlockTable();
}

bool TDataCursor::LockSemaphore(Integer n) {
  if (IsRemote()) RemoteNotAvailable(REQUEST_LOCKSEMAPHORE);
  CheckOpen();
  // Nobody else can hold a semaphore of an exclusive table; a lock-free one holds none.
  if (FExclusive || FLockFree) return FExclusive;
  return FTable->LockSemaphore(n);
}

bool TDataCursor::UnlockSemaphore(Integer n) {
  if (IsRemote()) RemoteNotAvailable(REQUEST_UNLOCKSEMAPHORE);
  CheckOpen();
  if (FExclusive || FLockFree) return FExclusive;
  return FTable->UnlockSemaphore(n);
}

Int64 TDataCursor::GetTableSize() const {
  if (!FTable) return 0;
  if (IsRemote()) RemoteNotAvailable(REQUEST_TABLESIZE);
  return GetDataFileSize() + GetIndexFileSize() + GetBlobFileSize();
}

void TDataCursor::BeginWrite() {
  CheckOpen();
  if (FExclusive || FLockFree) return;
  const bool changed = FTable->BeginWrite();
  if ((changed || TableChanged()) && !ChangeDetectionSuspended) Resync();
}

void TDataCursor::EndWrite() {
  if (!FTable || FExclusive || FLockFree) return;
  FTable->EndWrite();
}
