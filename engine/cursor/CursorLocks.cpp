// A cursor's record, table and semaphore locks, its write bracket and the
// table size; exclusive and lock-free cursors take no locks.
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/net/Session.h"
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
  if (IsRemote() && !clientOnly)
    RemoteCall(REQUEST_UNLOCKRECORD, true, [&] { PutIntegerItem(recordNumber); }, nullptr);
  FTable->UnlockRecord(recordNumber == 0 ? FPhysicalRecNo : recordNumber);
}

void TDataCursor::LockTable() {
  if (IsRemote()) return RemoteCall(REQUEST_LOCKTABLE, false, nullptr, [&](TRemotePacket&) { ReadPosition(); });
  CheckOpen();
  if (FExclusive || FLockFree) return;
  const bool changed = FTable->LockTable();
  if ((changed || TableChanged()) && !ChangeDetectionSuspended) Resync();
}

void TDataCursor::UnlockTable() {
  if (IsRemote()) return RemoteCall(REQUEST_UNLOCKTABLE, false, nullptr, nullptr);
  CheckOpen();
  if (FExclusive || FLockFree) return;
  FTable->UnlockTable();
}

bool TDataCursor::LockSemaphore(Integer n) {
  if (IsRemote()) {
    bool locked = false;
    RemoteCall(REQUEST_LOCKSEMAPHORE, false, [&] { PutIntegerItem(n); }, [&](TRemotePacket& r) { locked = r.ReadBool(); });
    return locked;
  }
  CheckOpen();
  // Nobody else can hold a semaphore of an exclusive table; a lock-free one holds none.
  if (FExclusive || FLockFree) return FExclusive;
  return FTable->LockSemaphore(n);
}

bool TDataCursor::UnlockSemaphore(Integer n) {
  if (IsRemote()) {
    bool unlocked = false;
    RemoteCall(REQUEST_UNLOCKSEMAPHORE, false, [&] { PutIntegerItem(n); },
               [&](TRemotePacket& r) { unlocked = r.ReadBool(); });
    return unlocked;
  }
  CheckOpen();
  if (FExclusive || FLockFree) return FExclusive;
  return FTable->UnlockSemaphore(n);
}

Int64 TDataCursor::GetTableSize() const {
  if (!FTable) return 0;
  if (IsRemote()) {
    Int64 size = 0;
    const_cast<TDataCursor*>(this)->RemoteCall(REQUEST_TABLESIZE, false, nullptr,
                                               [&](TRemotePacket& r) { size = r.ReadInt64(); });
    return size;
  }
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
