// The rollback journal of an open table: the old bytes of everything a flush overwrites,
// kept until the flush is complete, so that a process that dies in between leaves the
// table as it was before that flush.
#include <array>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/TableJournal.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

String TDataTable::GetJournalName() const { return FJournal ? FJournal->GetName() : String(); }

void TDataTable::EnableJournal() {
  FJournal.reset();
  if (IsReadOnly() || FOpenOptions.Temporary || IsRemote() || !FDirectory || FDirectory->IsMemory()) return;
  FJournal =
      std::make_unique<TTableJournal>(TTableJournal::NameFor(FDirectory->GetDirectory(), TableName), FOpenOptions.Exclusive);
}

void TDataTable::BeforeFileWrite(TBufferedFile& file, Int64 offset, Integer count) {
  if (FJournal && !FJournalRestoring) Journal(file, offset, count);
  TTableJournal::Step();
}

void TDataTable::BeginJournal() {
  if (FJournal->IsActive()) return;
  // A new journal would overwrite the one that still holds the old bytes.
  if (FJournalLeft) Fail(ZDB_WRITEERR);
  // No other process rolls back a journal while its writer holds the table's write lock;
  // a writer without it (under a table lock, or exclusive) marks its journal as live.
  const bool writeLocked = FLockEntry && FLockEntry->Holds(LockHeldWrite);
  FJournalLive = !writeLocked && TryDataLock(true, FLimits.DataFileLockTop, 1);
  // The journal names the table by its data header as it is on disk.
  std::array<Byte, TableHeaderSize> disk{};
  const Byte* header = FDataFile->GetDiskHeader();
  if (header == nullptr) {
    FDataFile->ReadAt(0, disk.data(), TableHeaderSize);
    header = disk.data();
  }
  FJournal->Begin({FDataFile.get(), FIndexFile.get(), FBlobFile.get()}, header);
}

void TDataTable::SaveHeader(Integer which) {
  TBufferedFile* file = AllFiles()[size_t(which)];
  FJournal->Save(which, 0, TableHeaderSize, file->GetDiskHeader());
}

void TDataTable::Journal(TBufferedFile& file, Int64 offset, Integer count) {
  const auto files = AllFiles();
  Integer which = 0;
  while (which < TTableJournal::FileCount && files[size_t(which)] != &file) ++which;
  if (which == TTableJournal::FileCount) return;
  const bool forced = FFlushForced || (GetStorageSession() && GetStorageSession()->GetOptions().ForceBufferFlush);
  if (!FJournal->IsActive()) {
    BeginJournal();
    // Other processes look for a flush left unfinished only when the data header's counter
    // moved, so it is the first thing a flush writes.
    if (FLockEntry && (which != 0 || offset != 0)) {
      SaveHeader(0);
      FJournal->Persist(forced);
      FJournal->Wrote(0, 0, TableHeaderSize);
      FDataFile->WriteHeader(true);
    }
  }
  if (offset == 0 && count == TableHeaderSize) {
    SaveHeader(which);
    // Only the data file's header is written whole at offset 0, from its image in memory.
    if (which == 0) FJournal->HeaderWritten(FDataFile->Header().Image);
  } else {
    FJournal->Save(which, offset, count);
  }
  FJournal->Wrote(which, offset, count);
  FJournal->Persist(forced);
}

void TDataTable::JournalPendingWrites(const std::array<bool, 3>& headers) {
  static_assert(TTableJournal::FileCount == 3);
  if (!FJournal || FJournalRestoring) return;
  const auto files = AllFiles();
  std::array<std::vector<std::pair<Int64, Integer>>, TTableJournal::FileCount> ranges;
  std::array<bool, TTableJournal::FileCount> writes{};
  bool any = false;
  // A header left out here would be saved at its write, with a sync of the journal of its own.
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i]->IsOpen()) {
      files[i]->PendingWrites(ranges[i]);
      writes[i] = !ranges[i].empty() || files[i]->GetHeaderModified() || headers[i];
      any = any || writes[i];
    }
  if (!any) return;
  BeginJournal();
  for (Integer which = 0; which < TTableJournal::FileCount; ++which) {
    // Every file whose buffers go out rewrites its header; the data header always changes.
    if (which != 0 && !writes[size_t(which)]) continue;
    SaveHeader(which);
    FJournal->SaveRuns(which, ranges[size_t(which)]);
  }
}

void TDataTable::CommitJournal() {
  if (!FJournal || !FJournal->IsActive()) return;
  FJournal->Commit();
  if (FJournalLive) TryDataLock(false, FLimits.DataFileLockTop, 1);
  FJournalLive = false;
}

void TDataTable::RollbackJournal() {
  if (!FJournal) return;
  if (!FJournal->IsActive()) {
    if (FJournalLeft && !RetryLeftJournal()) Fail(ZDB_WRITEERR);
    return;
  }
  FJournalRestoring = true;
  TScopeExit done([this] {
    FJournalRestoring = false;
    if (FJournalLive) TryDataLock(false, FLimits.DataFileLockTop, 1);
    FJournalLive = false;
  });
  TScopeExit failed([this] {
    FJournal->Abandon();
    FJournalLeft = true;
  });
  FJournal->RollBack();
  failed.Dismiss();
}

bool TDataTable::RetryLeftJournal() {
  FJournalRestoring = true;
  TScopeExit restoring([this] { FJournalRestoring = false; });
  if (FJournal->Left() && !FJournal->Recover({FDataFile.get(), FIndexFile.get(), FBlobFile.get()})) return false;
  FJournalLeft = false;
  return true;
}

void TDataTable::DropFailedFlush() noexcept {
  try {
    RollbackJournal();
  } catch (...) {
    ReportUnthrowable("Internal error rolling back a failed flush of the table " + TableName +
                      "; its journal is kept for the next writer");
  }
  try {
    ReloadAfterRollback();
  } catch (...) {
    ReportUnthrowable("Internal error reloading the table " + TableName + " after a failed flush");
    for (TBufferedFile* f : AllFiles()) f->FreeAllBuffers();
  }
}

bool TDataTable::RecoverJournal() {
  if (!FJournal || FJournal->IsActive() || !FJournal->Left()) return false;
  // Only the holder of the write lock puts a table back; a reader steps up for it.
  const bool readHeld = FLockEntry && FLockEntry->Holds(LockHeldRead);
  if (readHeld) FLockEntry->ReadUnlockTable();
  TScopeExit reread([&] {
    if (readHeld) FLockEntry->ReadLockTable();
  });
  const bool writeTaken = FLockEntry && !FLockEntry->Holds(LockHeldWrite);
  if (writeTaken) FLockEntry->WriteLockTable(false);
  TScopeExit unlock([&] {
    if (writeTaken) FLockEntry->WriteUnlockTable(false);
  });
  const Int64 live = FLimits.DataFileLockTop;
  // A writer still alive (in this process or another) holds its journal's byte.
  if (!TryDataLock(true, live, 1)) return false;
  TScopeExit release([&] { TryDataLock(false, live, 1); });
  FJournalRestoring = true;
  TScopeExit restoring([this] { FJournalRestoring = false; });
  FJournal->Forget();
  if (!FJournal->Recover({FDataFile.get(), FIndexFile.get(), FBlobFile.get()})) return false;
  FJournalLeft = false;
  ReloadAfterRollback();
  return true;
}

void TDataTable::ReloadAfterRollback() {
  DiscardBuffers(false, true, true);
  // An in-place restructure changes descriptors that only the data file holds.
  if (FDataFile->IsOpen()) FDataFile->ReadFieldDescriptors();
}

bool TDataTable::HasJournaledChanges() {
  if (!FJournal || IsReadOnly() || IsRemote()) return false;
  bool any = false;
  std::vector<std::pair<Int64, Integer>> ranges;
  for (TBufferedFile* f : AllFiles()) {
    if (!f->IsOpen()) continue;
    ranges.clear();
    f->PendingWrites(ranges);
    f->ForgetPendingWrites();
    any = any || !ranges.empty() || f->GetHeaderModified();
  }
  return any;
}

void TDataTable::PrepareCommit(UInt64 master) {
  ZDB_ASSERT(master != 0 && FCommitMaster == 0 && FJournal && !FJournal->IsActive());
  if (FLockEntry && !FLockEntry->Holds(LockHeldWrite)) {
    FLockEntry->WriteLockTable(false);
    FCommitLockTaken = true;
  }
  FCommitMaster = master;
  FJournal->SetMaster(master);
}

void TDataTable::FinishCommit() noexcept {
  if (FCommitMaster == 0) return;
  FCommitMaster = 0;
  FJournal->SetMaster(0);
  try {
    CommitJournal();
  } catch (...) {
    ReportUnthrowable("Internal error clearing the journal of the table " + TableName +
                      " after its transaction committed");
  }
  if (FCommitLockTaken) ReleaseWriteLock(false);
  FCommitLockTaken = false;
}

bool TDataTable::AbandonCommit() noexcept {
  if (FCommitMaster == 0) return true;
  FCommitMaster = 0;
  FJournal->SetMaster(0);
  DropFailedFlush();
  if (FCommitLockTaken) ReleaseWriteLock(false);
  FCommitLockTaken = false;
  return !FJournalLeft;
}
