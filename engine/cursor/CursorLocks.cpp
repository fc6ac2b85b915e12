// A cursor's record, table and semaphore locks, its write bracket and the
// table size; exclusive and lock-free cursors take no locks.
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"

void TDataCursor::LockRecord(Integer recordNumber) {
  CheckOpen();
  if (FOptions.Exclusive || FOpenState.LockFree) return;
  const Integer n = recordNumber == 0 ? FView.PhysicalRecNo : recordNumber;
  TDataTableLocks* entry = FTable->GetLockEntry();
  const bool readHeld = entry && entry->Holds(LockHeldRead);
  const bool changed = FTable->LockRecord(n);
  FBackend->RecordLocked(entry, readHeld, changed);
}

void TLocalCursorBackend::RecordLocked(TDataTableLocks* entry, bool readHeld, bool changed) {
  TDataCursor& c = FCursor;
  // The read lock the table took for its tries is this bracket's to end.
  if (entry && !readHeld && entry->Holds(LockHeldRead)) c.FTable->EndRead();
  if ((changed || c.TableChanged()) && !c.FSwitches.ChangeDetectionSuspended) c.Resync();
}

void TRemoteCursorBackend::RecordLocked(TDataTableLocks* entry, bool readHeld, bool changed) {
  (void)entry;
  (void)readHeld;
  (void)changed;
}

void TDataCursor::UnlockRecord(Integer recordNumber, bool clientOnly) {
  CheckOpen();
  if (FOptions.Exclusive || FOpenState.LockFree) return;
  FBackend->UnlockingRecord(recordNumber, clientOnly);
  FTable->UnlockRecord(recordNumber == 0 ? FView.PhysicalRecNo : recordNumber);
}

void TLocalCursorBackend::UnlockingRecord(Integer recordNumber, bool clientOnly) {
  (void)recordNumber;
  (void)clientOnly;
}

void TRemoteCursorBackend::UnlockingRecord(Integer recordNumber, bool clientOnly) {
  if (!clientOnly) RemoteCall(REQUEST_UNLOCKRECORD, true, [&] { PutIntegerItem(recordNumber); }, nullptr);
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

void TLocalCursorBackend::LockTable() {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  if (c.FOptions.Exclusive || c.FOpenState.LockFree) return;
  const bool changed = c.FTable->LockTable();
  if ((changed || c.TableChanged()) && !c.FSwitches.ChangeDetectionSuspended) c.Resync();
}

void TLocalCursorBackend::UnlockTable() {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  if (c.FOptions.Exclusive || c.FOpenState.LockFree) return;
  c.FTable->UnlockTable();
}

bool TLocalCursorBackend::LockSemaphore(Integer n) {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  // Nobody else can hold a semaphore of an exclusive table; a lock-free one holds none.
  if (c.FOptions.Exclusive || c.FOpenState.LockFree) return c.FOptions.Exclusive;
  return c.FTable->LockSemaphore(n);
}

bool TLocalCursorBackend::UnlockSemaphore(Integer n) {
  TDataCursor& c = FCursor;
  c.CheckOpen();
  if (c.FOptions.Exclusive || c.FOpenState.LockFree) return c.FOptions.Exclusive;
  return c.FTable->UnlockSemaphore(n);
}

Int64 TLocalCursorBackend::GetTableSize() {
  return FCursor.GetDataFileSize() + FCursor.GetIndexFileSize() + FCursor.GetBlobFileSize();
}

void TRemoteCursorBackend::LockTable() {
  TDataCursor& c = FCursor;
  RemoteCall(REQUEST_LOCKTABLE, false, nullptr, [&](TRemotePacket&) { c.ReadPosition(); });
}

void TRemoteCursorBackend::UnlockTable() { RemoteCall(REQUEST_UNLOCKTABLE, false, nullptr, nullptr); }

bool TRemoteCursorBackend::LockSemaphore(Integer n) {
  bool locked = false;
  RemoteCall(REQUEST_LOCKSEMAPHORE, false, [&] { PutIntegerItem(n); },
             [&](TRemotePacket& r) { locked = r.ReadBool(); });
  return locked;
}

bool TRemoteCursorBackend::UnlockSemaphore(Integer n) {
  bool unlocked = false;
  RemoteCall(REQUEST_UNLOCKSEMAPHORE, false, [&] { PutIntegerItem(n); },
             [&](TRemotePacket& r) { unlocked = r.ReadBool(); });
  return unlocked;
}

Int64 TRemoteCursorBackend::GetTableSize() {
  Int64 size = 0;
  RemoteCall(REQUEST_TABLESIZE, false, nullptr, [&](TRemotePacket& r) { size = r.ReadInt64(); });
  return size;
}

void TDataCursor::BeginWrite() {
  CheckOpen();
  if (FOptions.Exclusive || FOpenState.LockFree) return;
  const bool changed = FTable->BeginWrite();
  if ((changed || TableChanged()) && !FSwitches.ChangeDetectionSuspended) Resync();
}

void TDataCursor::EndWrite() {
  if (!FTable || FOptions.Exclusive || FOpenState.LockFree) return;
  FTable->EndWrite();
}

void TDataCursor::AbortWrite() noexcept {
  if (!FTable || FOptions.Exclusive || FOpenState.LockFree) return;
  FTable->AbortWrite();
}
