// A cursor's record, table and semaphore locks, its write bracket and the
// table size; exclusive and lock-free cursors take no locks.
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"

// Passes lock requests to the open table and keeps the backend informed: it hears of a record lock
// after it is taken and of an unlock before it happens, while table and semaphore locks are left
// to it entirely. Record number 0 stands for the cursor's current physical record. A write starts
// with BeginWrite and ends with either EndWrite or AbortWrite.
void TDataCursor::LockRecord(Integer recordNumber) {
  CheckOpen();
  if (FOptions.Exclusive || FOpenState.LockFree) return;
  const Integer n = recordNumber == 0 ? FView.PhysicalRecNo : recordNumber;
  // Noted before locking, so the backend learns whether a read lock was held beforehand.
  TDataTableLocks* entry = FTable->GetLockEntry();
  const bool readHeld = entry && entry->Holds(LockHeldRead);
  const bool changed = FTable->LockRecord(n);
  FBackend->RecordLocked(entry, readHeld, changed);
}

void TDataCursor::UnlockRecord(Integer recordNumber, bool clientOnly) {
  CheckOpen();
  if (FOptions.Exclusive || FOpenState.LockFree) return;
  FBackend->UnlockingRecord(recordNumber, clientOnly);
  FTable->UnlockRecord(recordNumber == 0 ? FView.PhysicalRecNo : recordNumber);
}

void TDataCursor::LockTable() { FBackend->LockTable(); }

void TDataCursor::UnlockTable() { FBackend->UnlockTable(); }

bool TDataCursor::LockSemaphore(Integer n) { return FBackend->LockSemaphore(n); }

bool TDataCursor::UnlockSemaphore(Integer n) { return FBackend->UnlockSemaphore(n); }

bool TDataCursor::BeginBulkChange() {
  CheckOpen();
  if (FOptions.Exclusive || FOpenState.LockFree) return false;
  return FTable->BeginBulkChange();
}

void TDataCursor::EndBulkChange() {
  if (FTable) FTable->EndBulkChange();
}

Int64 TDataCursor::GetTableSize() const { return FTable ? FBackend->GetTableSize() : 0; }

void TDataCursor::BeginWrite() {
  CheckOpen();
  if (FOptions.Exclusive || FOpenState.LockFree) return;
  const bool changed = FTable->BeginWrite();
  // Another change to the table leaves the cursor's position stale, so it resyncs before writing
  // unless detection is suspended.
  if ((changed || TableChanged()) && !FSwitches.ChangeDetectionSuspended) Resync();
}

void TDataCursor::EndWrite() {
  if (!FTable || FOptions.Exclusive || FOpenState.LockFree) return;
  FTable->EndWrite();
}

// Must not throw, as it may run during unwinding; a closed cursor just returns.
void TDataCursor::AbortWrite() noexcept {
  if (!FTable || FOptions.Exclusive || FOpenState.LockFree) return;
  FTable->AbortWrite();
}
