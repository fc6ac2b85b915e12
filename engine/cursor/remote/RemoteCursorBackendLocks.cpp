// The remote implementation's locks.
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"

// Passes table, record and semaphore locks on to the server and asks it for the table size. The
// lock state is not tracked here, so the notice that a record was locked needs no work. The
// semaphore calls return the server's yes or no, starting from false until a reply sets it.
void TRemoteCursorBackend::RecordLocked(TDataTableLocks* entry, bool readHeld, bool changed) {
  (void)entry;
  (void)readHeld;
  (void)changed;
}

void TRemoteCursorBackend::UnlockingRecord(Integer recordNumber, bool clientOnly) {
  // With clientOnly set nothing is sent, so a lock the server holds on the record stays in place.
  if (!clientOnly) RemoteCall(REQUEST_UNLOCKRECORD, true, [&] { PutIntegerItem(recordNumber); }, nullptr);
}

void TRemoteCursorBackend::LockTable() {
  TDataCursor& c = FCursor;
  // The reply to a table lock carries a position, which the cursor has to take over.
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
