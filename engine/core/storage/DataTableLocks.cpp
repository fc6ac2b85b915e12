// Record, table and semaphore locks of an open table in its data file, the read and write
// brackets in the database's lock file, change detection and the table's part in transactions.
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/ReadHoldHeader.h"
#include "engine/core/storage/RecordLockTable.h"
#include "engine/core/storage/TableJournal.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Sync.h"
#include "platform/rtl/Unthrowable.h"

Int64 TDataTable::RecordLockOffset(Integer n) const { return FLimits.DataFileLockTop - n; }

Int64 TDataTable::TableLockLength() const { return FLimits.MaxRecordNumber; }

Int64 TDataTable::TableLockOffset() const {
  return FLimits.DataFileLockTop - FLimits.MaxRecordNumber;
}

Int64 TDataTable::SemaphoreOffset(Integer n) const { return FLimits.SemaphoreBase - n; }

bool TDataTable::TryDataLock(bool lock, Int64 offset, Int64 length) {
  return FDataFile->TryLockRegion(lock, offset, length);
}

TRecordLockTable* TDataTable::ProcessLocks() const {
  TBaseFile* file = FDataFile->GetFile();
  if (file == nullptr) return nullptr;
  if (FProcessLocksFile != file->GetSerial()) {
    FProcessLocks = &TRecordLockTable::Of(*file);
    FProcessLocksFile = file->GetSerial();
  }
  return FProcessLocks;
}

TRecordLockGeometry TDataTable::LockGeometry() const {
  return {FLimits.DataFileLockTop, TableLockOffset(), TableLockLength()};
}

bool TDataTable::TryRecordLock(Integer n) {
  TRecordLockTable* locks = ProcessLocks();
  return locks != nullptr && locks->LockRecord(LockGeometry(), this, n);
}

bool TDataTable::TryTableLock() {
  TRecordLockTable* locks = ProcessLocks();
  return locks != nullptr && locks->LockTable(LockGeometry(), this);
}

bool TDataTable::RestrictedTransaction() const { return FDirectory && FDirectory->IsRestrictedTransaction(); }

bool TDataTable::IsRecordLocked(Integer n) const {
  return n > 0 && Cardinal(n) <= FLockedRecords.GetCount() && FLockedRecords.IsSet(Cardinal(n));
}

bool TDataTable::IsRecordUnlockPending(Integer n) const {
  return n > 0 && Cardinal(n) <= FUnlockedInTransaction.GetCount() && FUnlockedInTransaction.IsSet(Cardinal(n));
}

bool TDataTable::LockRecord(Integer n) {
  if (FTableLocked || FTableUnlockPending) return false;
  if (n <= 0 || IsRecordLocked(n)) Fail(ZDB_RECLOCKFAILED);
  bool changed = false;
  if (!IsRecordUnlockPending(n) && !IsRemote()) {
    const TSessionOptions options = GetStorageSession()->GetOptions();
    if (!options.StrictChangeDetection) changed = BeginRead();
    Cardinal attempts = 0;
    while (!TryRecordLock(n)) {
      EndRead();
      if (++attempts > options.LockRetryCount) Fail(ZDB_RECLOCKFAILED);
      Sleep(options.LockWaitTime);
      const bool c = BeginRead();
      changed = changed || c;
    }
  }
  if (Cardinal(n) > FLockedRecords.GetCount()) FLockedRecords.SetCount(Cardinal(n));
  FLockedRecords.Include(Cardinal(n));
  if (IsRecordUnlockPending(n)) FUnlockedInTransaction.Exclude(Cardinal(n));
  return changed;
}

void TDataTable::UnlockRecord(Integer n) {
  if (FTableLocked || FTableUnlockPending) return;
  if (n <= 0 || (!IsRecordLocked(n) && !IsRecordUnlockPending(n))) Fail(ZDB_UNLOCKFAILED);
  if (FInTransaction) {
    if (Cardinal(n) > FUnlockedInTransaction.GetCount()) FUnlockedInTransaction.SetCount(Cardinal(n));
    FUnlockedInTransaction.Include(Cardinal(n));
    if (IsRecordLocked(n)) FLockedRecords.Exclude(Cardinal(n));
    return;
  }
  UnlockRecordByte(n);
}

void TDataTable::UnlockRecordByte(Integer n) {
  if (!IsRemote()) {
    TRecordLockTable* locks = ProcessLocks();
    if (locks == nullptr || !locks->UnlockRecord(LockGeometry(), this, n)) Fail(ZDB_UNLOCKFAILED);
  }
  if (IsRecordLocked(n)) FLockedRecords.Exclude(Cardinal(n));
  if (IsRecordUnlockPending(n)) FUnlockedInTransaction.Exclude(Cardinal(n));
}

bool TDataTable::LockTable() {
  if (FTableLocked || FLockedRecords.CountSet() > 0 || FUnlockedInTransaction.CountSet() > 0) Fail(ZDB_LOCKED);
  bool changed = false;
  if (!FTableUnlockPending && !IsRemote()) {
    const TSessionOptions options = GetStorageSession()->GetOptions();
    Cardinal attempts = 0;
    while (!TryTableLock()) {
      if (++attempts > options.LockRetryCount) Fail(ZDB_LOCKED);
      Sleep(options.LockWaitTime);
    }
    if (FLockEntry && !FLockEntry->Holds(LockHeldRead | LockHeldWrite | LockHeldTrans)) changed = ReloadIfChanged();
  }
  FTableLocked = true;
  FTableUnlockPending = false;
  return changed;
}

bool TDataTable::TryLockTable(bool& changed) {
  changed = false;
  if (FTableLocked || FTableUnlockPending || FInTransaction || IsRemote() || FLockedRecords.CountSet() > 0 ||
      FUnlockedInTransaction.CountSet() > 0)
    return false;
  if (!TryTableLock()) return false;
  if (FLockEntry && !FLockEntry->Holds(LockHeldRead | LockHeldWrite | LockHeldTrans)) changed = ReloadIfChanged();
  FTableLocked = true;
  return true;
}

void TDataTable::UnlockTable() {
  if (!FTableLocked && !FTableUnlockPending) Fail(ZDB_UNLOCKFAILED);
  if (FInTransaction) {
    FTableUnlockPending = true;
    FTableLocked = false;
    return;
  }
  if (!IsRemote()) {
    TRecordLockTable* locks = ProcessLocks();
    if (locks == nullptr || !locks->UnlockTable(this)) Fail(ZDB_UNLOCKFAILED);
  }
  FTableLocked = false;
  FTableUnlockPending = false;
}

bool TDataTable::LockSemaphore(Integer n) {
  if (n < 1 || Cardinal(n) > FLockedSemaphores.GetCount()) return false;
  if (FLockedSemaphores.IsSet(Cardinal(n))) return false;  // held here already
  const TSessionOptions options = GetStorageSession()->GetOptions();
  Cardinal attempts = 0;
  while (!TryDataLock(true, SemaphoreOffset(n), 1)) {
    if (++attempts > options.LockRetryCount) return false;
    Sleep(options.LockWaitTime);
  }
  FLockedSemaphores.Include(Cardinal(n));
  return true;
}

bool TDataTable::UnlockSemaphore(Integer n) {
  if (n < 1 || Cardinal(n) > FLockedSemaphores.GetCount()) return false;
  // The file object cannot tell which session of the process holds a byte.
  if (!FLockedSemaphores.IsSet(Cardinal(n))) return false;
  if (!TryDataLock(false, SemaphoreOffset(n), 1)) return false;
  FLockedSemaphores.Exclude(Cardinal(n));
  return true;
}

void TDataTable::UnlockAllRecords(bool transactionEnd) {
  TRecordsBitmap& set = transactionEnd ? FUnlockedInTransaction : FLockedRecords;
  Cardinal position = 0;
  while (set.FindNext(position)) UnlockRecordByte(Integer(position));
  if (transactionEnd ? FTableUnlockPending : FTableLocked) {
    const bool inTransaction = FInTransaction;
    FInTransaction = false;
    TScopeExit restore([&] { FInTransaction = inTransaction; });
    UnlockTable();
  }
}

bool TDataTable::BeginBulkChange() {
  if (IsRemote() || FTableLocked || FTableUnlockPending) return false;
  TRecordLockTable* locks = ProcessLocks();
  return locks != nullptr && locks->BeginBulk(LockGeometry(), this);
}

void TDataTable::EndBulkChange() {
  if (TRecordLockTable* locks = ProcessLocks()) locks->EndBulk(this);
}

void TDataTable::ForgetProcessLocks() noexcept {
  if (IsRemote()) return;
  if (TRecordLockTable* locks = ProcessLocks()) locks->Forget(LockGeometry(), this);
}

void TDataTable::UnlockAllSemaphores() {
  Cardinal position = 0;
  while (FLockedSemaphores.FindNext(position)) UnlockSemaphore(Integer(position));
}

// --- brackets ------------------------------------------------------------------------------------------------

bool TDataTable::BeginRead() {
  bool took = false;
  return BeginRead(took);
}

bool TDataTable::BeginRead(bool& took) {
  took = false;
  if (!FLockEntry || FTableLocked) return false;
  if (!FLockEntry->ReadLockTable()) return false;
  TScopeExit failed([this] { FLockEntry->ReadUnlockTable(); });
  // Every writer takes the write region, which the process's byte of the read region keeps from
  // it: while that byte stayed held since this session's last look, the header stands.
  const UInt64 hold = FLockEntry->ReadHold;
  const Byte* known = FDataFile->GetHeaderModified() ? nullptr : FDataFile->GetDiskHeader();
  TReadHoldHeader* checked = hold != 0 && known != nullptr ? HoldHeader() : nullptr;
  // Or another session of the process read the header under the same hold, and it is this one's.
  const bool unbroken =
      known != nullptr && hold != 0 && (hold == FCheckedHold || (checked != nullptr && checked->Matches(hold, known)));
  FCheckedHold = 0;
  const bool changed = unbroken ? false : ReloadIfChanged();
  // A header that changed may have been put back by a rollback since it was read: not noted.
  if (!unbroken && !changed && checked != nullptr && !FDataFile->GetHeaderModified() &&
      FDataFile->GetDiskHeader() != nullptr)
    checked->Note(hold, FDataFile->GetDiskHeader());
  FCheckedHold = hold;
  failed.Dismiss();
  took = true;
  return changed;
}

void TDataTable::EndRead() {
  // The brackets inside a snapshot leave its lock to it.
  if (!FLockEntry || FTableLocked || FSnapshotLock) return;
  FLockEntry->ReadUnlockTable();
}

bool TDataTable::BeginWrite() {
  // Under the table lock too: readers of the table take no record locks, and what they read while
  // a flush writes the header before the pages would be kept as that header's.
  if (!FLockEntry) return false;
  // Inside a bracket that holds the lock already, a failure here leaves the lock to that one.
  const bool nested = FLockEntry->Holds(LockHeldWrite);
  const bool took = FLockEntry->WriteLockTable(!FInTransaction);
  TScopeExit failed([this, nested] {
    if (nested)
      DropFailedFlush();
    else
      AbortWrite();
  });
  bool changed = false;
  if (FJournalLeft) {
    // What a failed rollback left goes back before this writer changes anything.
    RollbackJournal();
    ReloadAfterRollback();
    changed = true;
  } else if (took) {
    changed = ReloadIfChanged();
  }
  failed.Dismiss();
  return changed;
}

void TDataTable::EndWrite() {
  {
    // Nothing written under the lock may look unfinished once others can write.
    TScopeExit failed([this] { AbortWrite(); });
    CommitJournal();
    failed.Dismiss();
  }
  // Committed: a client told of a failure now would apply the change again.
  if (FLockEntry) ReleaseWriteLock(!FInTransaction);
}

void TDataTable::AbortWrite() noexcept {
  DropFailedFlush();
  if (FLockEntry) ReleaseWriteLock(!FInTransaction);
}

void TDataTable::ReleaseWriteLock(bool withTransByte) noexcept {
  try {
    FLockEntry->WriteUnlockTable(withTransByte);
  } catch (...) {
    ReportUnthrowable("Internal error releasing the write lock of the table " + TableName +
                      "; the next write or the close of the table releases it");
  }
}

TReadHoldHeader* TDataTable::HoldHeader() {
  TBaseFile* dataFile = FDataFile->GetFile();
  if (dataFile == nullptr) return nullptr;
  if (FHoldHeaderFile != dataFile->GetSerial()) {
    FHoldHeader = &TReadHoldHeader::Of(*dataFile);
    FHoldHeaderFile = dataFile->GetSerial();
  }
  return FHoldHeader;
}

bool TDataTable::ReloadIfChanged() {
  if (!FDataFile->IsOpen()) return false;
  // The reload drops what the header holds unwritten: only a change made outside the table's
  // write lock, a transaction or the table lock leaves any here.
  ZDB_ASSERT(!FDataFile->GetHeaderModified());
  // Every flush writes the data header first: while its counter stands, no other
  // process wrote, nor left a flush unfinished.
  if (!FDataFile->HeaderChanged()) return false;
  if (FJournal) FJournal->Forget();
  if (RecoverJournal()) return true;
  FDataFile->FreeAllBuffers();
  if (FIndexFile->IsOpen()) {
    FIndexFile->ReloadHeader();
    FIndexFile->FreeAllBuffers();
  }
  if (HasBlobFile() && FBlobFile->IsOpen()) {
    FBlobFile->ReloadHeader();
    FBlobFile->FreeAllBuffers();
  }
  return true;
}

// --- transactions ----------------------------------------------------------------------------------------------

void TDataTable::StartTransaction() {
  if (IsReadOnly() || FInTransaction) return;
  if (!IsRemote()) {
    if (FOpenOptions.Exclusive) FlushBuffers({});
    if (RestrictedTransaction()) {
      if (FLockEntry && FLockEntry->TransLockTable()) ReloadIfChanged();
    } else {
      if (FLockEntry) FLockEntry->Held |= LockHeldTrans;
      ReloadIfChanged();
    }
  }
  FInTransaction = true;
}

void TDataTable::CommitTransaction(bool flushOS, bool end) {
  if (IsReadOnly() || !FInTransaction) return;
  FInTransaction = false;
  const bool local = !IsRemote();
  const bool restricted = RestrictedTransaction();
  if (!end) {
    TScopeExit stillInTransaction([&] { FInTransaction = true; });
    if (local) {
      if (restricted && FLockEntry) {
        FLockEntry->WriteLockTable(false);
        TScopeExit unlock([&] {
          if (FCommitMaster == 0) ReleaseWriteLock(false);
        });
        FlushBuffers({.FlushOS = flushOS});
      } else {
        FlushBuffers({.FlushOS = flushOS});
      }
    }
    return;
  }
  // Also when the flush fails: it has then put the table back as before the transaction.
  TScopeExit unlockRecords([this] { UnlockAllRecords(true); });
  if (local) {
    if (restricted && FLockEntry) {
      {
        TScopeExit stillInTransaction([&] {
          FInTransaction = true;
          unlockRecords.Dismiss();
        });
        FLockEntry->WriteLockTable(false);
        stillInTransaction.Dismiss();
      }
      TScopeExit unlock([&] {
        // A commit over several tables keeps the write lock until its master commits.
        if (FCommitMaster == 0) ReleaseWriteLock(false);
        FLockEntry->TransUnlockTable();
      });
      FlushBuffers({.Trim = true, .FlushOS = flushOS});
    } else {
      FlushBuffers({.Trim = true, .FlushOS = flushOS});
    }
  }
}

void TDataTable::RollbackTransaction() {
  if (IsReadOnly() || !FInTransaction) return;
  FInTransaction = false;
  const bool local = !IsRemote();
  if (local) DiscardBuffers(true, true, false);
  UnlockAllRecords(true);
  if (local && RestrictedTransaction() && FLockEntry) FLockEntry->TransUnlockTable();
}
