/*
 * Runs a table as a set of data, index and BLOB files that are opened, created, renamed, flushed
 * and closed together. Open settles unfinished swaps and flushes before it reloads the headers
 * under a read lock. Changes gather in buffers and header images until FlushBuffers writes them,
 * with a journal to undo a failed flush and the data header's change counter to tell other
 * processes. Users are counted, and the files stay open while one remains or a transaction runs. A
 * remote table has no local files: its layout and counters come from the session's reply.
 */
#include "engine/core/storage/DataTable.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/TableJournal.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/text/TextRoutines.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace detail {
namespace {

constexpr Cardinal InitialLockBitmapCount = 8192;

// A table file with the extension it takes in a table, a temporary table and a backup.
struct TTableFileNames {
  TBufferedFile* File;
  // The extensions are references into the engine options, so such an entry must not outlive the
  // options it was made from.
  const String& Normal;
  const String& Temporary;
  const String& Backup;
};

std::array<TTableFileNames, 3> TableFileNames(const TEngineOptions& e, TBufferedFile* data, TBufferedFile* index,
                                              TBufferedFile* blob) {
  return {{{data, e.TableDataExtension, e.TableDataTempExtension, e.TableDataBackupExtension},
           {index, e.TableIndexExtension, e.TableIndexTempExtension, e.TableIndexBackupExtension},
           {blob, e.TableBlobExtension, e.TableBlobTempExtension, e.TableBlobBackupExtension}}};
}

// A table made without a directory (tests, tools) follows the process's engine.
const TDataEngine& OwningEngine(const TDataDirectory* directory) {
  const TStorageSession* session = directory ? directory->GetStorageSession() : nullptr;
  return session ? *session->GetEngine() : *Engine();
}

}  // namespace
}  // namespace detail

TDataTable::TDataTable(TDataDirectory* directory)
    : FLimits(detail::OwningEngine(directory).GetLimits()),
      FEngineOptions(detail::OwningEngine(directory).GetOptions()),
      FDirectory(directory),
      FLockedRecords(detail::InitialLockBitmapCount),
      FUnlockedInTransaction(detail::InitialLockBitmapCount),
      FPassword(directory ? directory->GetStorageSession()->GetEngine() : nullptr) {
  // A limit of zero or below gives 1,024 semaphores.
  FLockedSemaphores.SetCount(Cardinal(FLimits.MaxSemaphores > 0 ? FLimits.MaxSemaphores : 1024));
  // The data file is made first because the index and BLOB files take it in their constructors.
  FDataFile = std::make_unique<TDataFile>(this);
  FIndexFile = std::make_unique<TIndexFile>(this, FDataFile.get());
  FBlobFile = std::make_unique<TBlobFile>(this, *FDataFile);
  // An encrypted table's password comes from the session's passwords or its handler.
  FDataFile->OnTablePassword = [this](TDataFile& file, String& password) {
    const TPasswordCheck stored = file.Header().GetPasswordCheck();
    // CheckPassword either leaves a fitting password in FPassword or fails, so the handler can
    // return true without a further test.
    CheckPassword(stored.data());
    password = FPassword.Password;
    return true;
  };
}

TDataTable::~TDataTable() {
  try {
    // Gives up one user and lets an exclusive temporary table drop its buffers unwritten. An
    // exception that left a destructor would end the process, so a failure is only reported.
    Close(true, false);
  } catch (...) {
    ReportUnthrowable("Internal error closing a table");
  }
  // The index and BLOB files were built on the data file, so it is freed after them.
  FBlobFile.reset();
  FIndexFile.reset();
  FDataFile.reset();
}

// --- context ---------------------------------------------------------------------------------------

TDataSession* TDataTable::GetSession() const { return FDirectory ? FDirectory->GetSession() : nullptr; }
TStorageSession* TDataTable::GetStorageSession() const { return FDirectory ? FDirectory->GetStorageSession() : nullptr; }

TFileOptions TDataTable::GetFileOptions() const {
  const TStorageSession* session = GetStorageSession();
  if (session == nullptr) return {};
  return {session->GetOptions().StrictChangeDetection, session->GetOptions().ForceBufferFlush};
}

bool TDataTable::IsRemote() const {
  const TStorageSession* session = GetStorageSession();
  return session && session->GetRemote();
}

bool TDataTable::GetEncrypted() const { return FDataFile && FDataFile->GetHeaderEncrypted(); }

// Once FPassword holds a password, the cipher kept with it is used; until then the caller gets
// Cipher as it stands.
TCryptoContext* TDataTable::GetCipher() { return FPassword.Password.empty() ? Cipher : &FPassword.Cipher; }

String TDataTable::GetTableName() const { return DisplayName.empty() ? TableName : DisplayName; }

String TDataTable::GetDatabaseName() const { return FDirectory ? FDirectory->GetDisplayName() : DatabaseName; }

Integer TDataTable::ReadReplyItem(void* buffer, size_t capacity) { return GetStorageSession()->GetExchange().ReadValue(buffer, capacity); }

void TDataTable::Fail(Word code) const {
  TEngineErrorContext context;
  context.Table = GetTableName();
  context.Database = GetDatabaseName();
  Engine()->RaiseError(code, context);
}

// The answer comes from the data header's image, so that header must be read or set up before
// anything asks.
bool TDataTable::HasBlobFile() const { return GetBlobFieldCount() > 0; }

Integer TDataTable::GetLockSlot() const { return FLockEntry ? FLockEntry->Slot : 0; }

// --- life cycle -----------------------------------------------------------------------------------------

void TDataTable::SetFileNames(bool withTemporary) {
  const TEngineOptions& e = FEngineOptions;
  const String dir = FDirectory ? FDirectory->GetDirectory() : String();
  const bool inMemory = FDirectory && FDirectory->IsMemory();
  const String base = TableName + e.TableDataExtension;
  for (const detail::TTableFileNames& f : detail::TableFileNames(e, FDataFile.get(), FIndexFile.get(), FBlobFile.get())) {
    f.File->FileName =
        dir + ChangeTableFileExt(base, e.TableDataExtension, FOpenOptions.Temporary ? f.Temporary : f.Normal);
    f.File->SetOpenOptions({.InMemory = inMemory,
                            .Exclusive = FOpenOptions.Exclusive,
                            .Temporary = withTemporary && FOpenOptions.Temporary,
                            .ReadOnly = IsReadOnly(),
                            .ExactName = FOpenOptions.MadeName});
  }
}

void TDataTable::Open(const TTableOpenOptions& options) {
  const bool noUser = options.Uncounted;
  if (!noUser) AddUser();
  // A table that is already open just gains the user counted above; options.Verify has no effect
  // then.
  if (FOpen) return;
  if (IsRemote()) {
    // There are no local files to open; the layout arrives through LoadRemoteLayout.
    FOpen = true;
    return;
  }
  TScopeExit failed([&] {
    // The user added above must not keep the half-opened files from closing.
    if (!noUser) ReleaseUser();
    // Close returns early while users are counted, so the count is set to zero for the call and
    // put back afterwards, also when Close throws.
    const SmallInt users = FUseCount;
    FUseCount = 0;
    TScopeExit restore([&] {
      FUseCount = users;
      FOpen = false;
    });
    Close(true, true);
  });
  {
    FIndexRecreated = false;
    // Set before any file is opened, because the cleanup above goes through Close, which does
    // nothing for a table not marked open.
    FOpen = true;
    // Recovery works on the table's files by name, so it has to run before they are opened here.
    if (FDirectory && !FOpenOptions.Temporary) TTableSwap::Recover(FDirectory->GetDirectory(), TableName, FDirectory->IsMemory());
    SetFileNames(true);
    // The data header is read first, since HasBlobFile below is answered from it.
    FDataFile->ReadHeader(!FOpenOptions.Repair);
    try {
      FIndexFile->Open();
    } catch (const EZDBEngineError& e) {
      // Only a missing file is made anew: one that exists but can't be read (a failing
      // disk, a cut header) fails this open and keeps its secondary indexes and its keys'
      // uniqueness for an open once it reads again.
      if (e.EngineErrorCode != ZDB_OSENOENT) throw;
      RecreateIndexFile();
    }
    if (HasBlobFile()) FBlobFile->Open();
    bool readOnly = FDataFile->IsReadOnly() || FIndexFile->IsReadOnly();
    bool readOnlyFiles = FDataFile->WriteRefused || FIndexFile->WriteRefused;
    if (HasBlobFile()) {
      readOnly = readOnly || FBlobFile->IsReadOnly();
      readOnlyFiles = readOnlyFiles || FBlobFile->WriteRefused;
    }
    FReadOnlyFiles = readOnlyFiles;
    // One file that can't be written makes the whole table read-only, as a change to a record may
    // touch all its files. The flag is only ever turned on here, so a table that was read-only
    // before stays so.
    FReadOnly = FReadOnly || readOnly || readOnlyFiles;
    // A null entry means that the table is used without shared table locks, and the code below
    // tests for it. An exclusive table has nobody to share with.
    FLockEntry = (FOpenOptions.Exclusive || FReadOnlyFiles || !FDirectory || !FDirectory->GetLocks())
                     ? nullptr
                     : FDirectory->GetLocks()->GetTableLocks(TableName);
    EnableJournal();
    // A flush its process did not finish goes back before anything is read.
    if (RecoverJournal()) FDataFile->ReadHeader(!FOpenOptions.Repair);
    // The headers were first read without a lock. They are reloaded under it so that a writer
    // can't change them between one file and the next, and the unlock runs only when the lock was
    // really taken.
    const bool locked = FLockEntry && FLockEntry->ReadLockTable();
    {
      TScopeExit unlock([&] {
        if (locked) FLockEntry->ReadUnlockTable();
      });
      ReloadHeaders();
      if (options.Verify) VerifyHeaders();
    }
  }
  failed.Dismiss();
}

void TDataTable::RecreateIndexFile() {
  // While this is set, VerifyHeaders leaves the index file out.
  FIndexRecreated = true;
  FIndexFile->Close();
  FIndexFile->CreateFile();
  // The default layout makes the new file valid on its own, also when no cursor comes
  // to install it before the table is closed.
  FIndexFile->SetPrimaryIndex(DefaultPrimaryIndexDesc());
  FIndexFile->SetIndexDesc(TextIndexSlot, DefaultTextIndexDesc());
  FIndexFile->WriteHeader(true);
  FIndexFile->WriteIndexDescriptors(true);
  // The new file then goes through the ordinary open, so the rest of Open finds it in the same
  // state as an index file that was there before.
  FIndexFile->Close();
  FIndexFile->Open();
}

void TDataTable::Close(bool discardTemporary, bool noUser) {
  if (!FOpen) return;
  if (!noUser) ReleaseUser();
  // With other users or a running transaction, this call has only given up its own user. A caller
  // that passes noUser must see to the count itself, as the failure path of Open does.
  if (FInTransaction || FUseCount > 0) return;
  // The files may stay open without users so that the next open finds them ready. An exclusive
  // table is excepted, since holding it would shut others out, and so is a forced close with
  // noUser.
  if (FDirectory && FDirectory->KeepTablesOpen && !noUser && !FOpenOptions.Exclusive) return;
  if (IsRemote()) {
    UnlockAllRecords(false);
    FOpen = false;
    return;
  }
  // Scope exits run in reverse order of declaration: AbortWrite if the flush failed, then the
  // locks, and the files last. So the locks are held until the last write is over, and the files
  // close whatever fails before.
  TScopeExit closeFiles([this] {
    FJournal.reset();
    FIndexFile->Close();
    FBlobFile->Close();
    FDataFile->Close();
    FIndexRecreated = false;
    Written = false;
    FOpen = false;
    FLockEntry = nullptr;
  });
  // The locks go also when the last flush fails; that flush has then put the files back.
  TScopeExit releaseLocks([this] {
    // Each step has its own try block, so one release that fails doesn't keep the later ones from
    // running.
    for (const auto& step : {std::function<void()>([this] { UnlockAllRecords(false); }),
                             std::function<void()>([this] { UnlockAllSemaphores(); }),
                             std::function<void()>([this] {
                               // A snapshot still open here has lost its holders: its lock goes too.
                               FSnapshots = 0;
                               FSnapshotLock = false;
                               EndRead();
                             }),
                             std::function<void()>([this] { ForgetProcessLocks(); })}) {
      try {
        step();
      } catch (...) {
        ReportUnthrowable("Internal error releasing the locks of the table " + TableName);
      }
    }
  });
  TScopeExit abortWrite([this] { AbortWrite(); });
  if (FOpenOptions.Exclusive && !IsReadOnly()) {
    // The pages of a temporary table that is going away are dropped, which saves writing them.
    if (FOpenOptions.Temporary && discardTemporary)
      DiscardBuffers(true, false, false);
    else
      FlushBuffers({.Trim = true});
  }
  // AbortWrite is meant for a failed flush; after a good one the write ends the normal way.
  abortWrite.Dismiss();
  EndWrite();
}

void TDataTable::CreateFiles(const TTableCreateParams& params, bool filesGoWithClose) {
  AddUser();
  FOpen = true;
  if (IsRemote()) return;
  TScopeExit failed([this, filesGoWithClose] {
    for (TBufferedFile* f : AllFiles()) {
      try {
        // Asked before Close, because only a file that this call has open is its own to remove. A
        // file that goes with its close needs no Delete.
        const bool existed = f->IsOpen();
        f->Close();
        if (existed && !(filesGoWithClose && FOpenOptions.Temporary)) f->Delete();
      } catch (...) {
        ReportUnthrowable("Internal error removing a file of a failed table creation");
      }
    }
    FOpen = false;
    ReleaseUser();
  });
  {
    SetFileNames(filesGoWithClose);
    FDataFile->CreateFile();
    // The session must know the password before SetHeaderInfo runs, since GetPasswordDigest looks
    // it up there.
    if (params.Encrypted) GetStorageSession()->AddPassword(params.Password);
    // A FirstAutoInc of -1 is stored as 0, and a description is cut to 100 characters.
    SetHeaderInfo(params.LocaleId, params.UserMajorVersion, params.FirstAutoInc == -1 ? 0 : params.FirstAutoInc,
                  params.BlobBlockSize, params.IndexPageSize, params.Description.substr(0, MaxTableDescriptionLength),
                  params.Password, params.Encrypted, params.UserMinorVersion);
    std::vector<TFieldDesc> fields = params.Fields;
    // One stored field without an offset is enough to lay out the whole list anew. A list that
    // brings all its offsets keeps them, so a given record layout survives.
    const bool laidOut = std::all_of(fields.begin(), fields.end(),
                                     [](const TFieldDesc& f) { return f.Computed || f.Offset != 0; });
    if (!laidOut) LayoutRecordFields(fields.data(), Integer(fields.size()));
    FDataFile->SetFieldDescriptors(fields);
    FDataFile->WriteHeader(true);
    FDataFile->WriteFieldDescriptors();
    FIndexFile->CreateFile();
    InitIndexFile(params);
    FIndexFile->WriteHeader(true);
    FIndexFile->WriteIndexDescriptors(true);
    if (HasBlobFile()) {
      FBlobFile->CreateFile();
      FBlobFile->WriteHeader(true);
    }
    // Sized as an open sizes them, now that the headers give the buffers' sizes: the caches of a
    // new table would otherwise start empty and grow only a step at a time when nothing is clean,
    // so a table filled right after its creation (a result table) wrote its pages out a few at a
    // time.
    for (TBufferedFile* f : AllFiles())
      if (f->IsOpen()) f->ResetCache();
    // Under a forced flush a table whose creation was acknowledged is on the disk, its
    // folder's entries included.
    if (FDirectory && !FDirectory->IsMemory() && GetStorageSession() &&
        GetStorageSession()->GetOptions().ForceBufferFlush) {
      for (TBufferedFile* f : AllFiles())
        if (f->IsOpen()) f->Flush();
      // A folder that can't be synced fails the creation, and the guard above then removes the
      // files.
      if (!OsSyncDirectory(FDirectory->GetDirectory())) FDataFile->RaiseError(ZDB_WRITEERR);
    }
    FLockEntry = (FOpenOptions.Exclusive || !FDirectory || !FDirectory->GetLocks())
                     ? nullptr
                     : FDirectory->GetLocks()->GetTableLocks(TableName);
    // Enabled after the first headers are written, since a table being created has no earlier
    // state to return to.
    EnableJournal();
  }
  failed.Dismiss();
}

void TDataTable::InitIndexFile(const TTableCreateParams& params) {
  const auto& list = params.Indexes;
  // The list holds the primary index at 0, secondary ones from 1 and the text index at
  // TextIndexSlot. A missing primary or text index gets its default.
  FIndexFile->SetPrimaryIndex(list.empty() ? DefaultPrimaryIndexDesc() : list[0]);
  // The count is bounded by the list: 3 secondaries asked for with a list of 2 entries add only
  // entry 1. For an empty list the bound is -1 and the loop doesn't run.
  const Integer secondary = std::min<Integer>(params.SecondaryCount, Integer(list.size()) - 1);
  for (Integer i = 1; i <= secondary && i <= MaxSecondaryIndexes; ++i) FIndexFile->AddIndex(list[size_t(i)]);
  FIndexFile->SetIndexDesc(TextIndexSlot, list.size() > size_t(TextIndexSlot) ? list[TextIndexSlot]
                                                                            : DefaultTextIndexDesc());
}

void TDataTable::DeleteFiles() {
  if (IsRemote()) return;
  SetFileNames(true);
  FDataFile->Delete();
  FIndexFile->Delete();
  // The data header need not have been read here, so the file's presence decides and not
  // HasBlobFile.
  if (FBlobFile->Exists()) FBlobFile->Delete();
  // A shared writer leaves its cleared journal beside the table.
  if (FDirectory && !FDirectory->IsMemory() && !FOpenOptions.Temporary)
    OsDeleteFile(TTableJournal::NameFor(FDirectory->GetDirectory(), TableName));
}

void TDataTable::RenameFiles(const String& targetDirectory, const String& newName, bool toBackup) {
  if (IsRemote()) return;
  SetFileNames(true);
  const TEngineOptions& e = FEngineOptions;
  // The new name may bring a path or the data extension. Both are taken off and the extension is
  // put back once, so that each file's own extension can replace it.
  const String stem = RemoveFileExt(ExtractFileName(NormalizePathDelimiters(newName)), e.TableDataExtension) +
                      e.TableDataExtension;
  const String dir = AppendPathDelimiter(targetDirectory);
  for (const detail::TTableFileNames& f : detail::TableFileNames(e, FDataFile.get(), FIndexFile.get(), FBlobFile.get())) {
    const String target = dir + ChangeTableFileExt(stem, e.TableDataExtension, toBackup ? f.Backup : f.Normal);
    // A backup takes the place of an earlier one. The old file is removed before the test for a
    // source file, so an earlier BLOB backup doesn't stay beside a set that has none. A plain
    // rename leaves its target alone.
    if (toBackup && FileRegistry().FileExists(target, f.File->IsInMemory()))
      (void)FileRegistry().DeleteFile(target, f.File->IsInMemory());
    if (!f.File->Exists()) continue;
    f.File->Rename(target);
  }
  // The table follows its files to a new name, but keeps its own name when they became a backup.
  if (!toBackup) TableName = RemoveFileExt(stem, e.TableDataExtension);
}

void TDataTable::BackupIndexFile(const String& directory) {
  if (IsRemote()) return;
  // Changes still in the buffers would be absent from the copy.
  FlushBuffers({});
  const TEngineOptions& e = FEngineOptions;
  FIndexFile->WriteCompressed(AppendPathDelimiter(directory) + TableName + e.TableIndexBackupExtension, 0);
}

void TDataTable::RestoreIndexFile(const String& directory, bool keepCurrent, bool deleteBackup) {
  if (IsRemote()) return;
  const TEngineOptions& e = FEngineOptions;
  const String backup = AppendPathDelimiter(directory) + TableName + e.TableIndexBackupExtension;
  const bool inMemory = FIndexFile->IsInMemory();
  if (!keepCurrent) {
    FIndexFile->ReadCompressed(backup);
    // The file's content was replaced beneath the object, so neither the remembered disk header
    // nor what the journal noted about the old bytes holds any longer.
    FIndexFile->ForgetDiskHeader();
    if (FJournal) FJournal->Forget();
  }
  if (deleteBackup) {
    if (FileRegistry().FileExists(backup, inMemory)) (void)FileRegistry().DeleteFile(backup, inMemory);
    return;
  }
  const String own = FDirectory ? FDirectory->GetDirectory() : String();
  // A backup that already lies in the table's own directory needs no move.
  if (AnsiSameText(AppendPathDelimiter(directory), own)) return;
  TEngineFile temp;
  temp.FileName = backup;
  temp.SetOpenOptions({.InMemory = inMemory, .Exclusive = true});
  if (!temp.Exists()) return;
  temp.Open();
  // The move is a copy followed by a delete, in this order, so that a failed copy leaves the
  // backup where it was.
  temp.WriteCompressed(own + TableName + e.TableIndexBackupExtension, 0);
  temp.Close();
  temp.Delete();
}

void TDataTable::EmptyFiles() {
  for (TBufferedFile* f : AllFiles())
    if (f->IsOpen()) f->EmptyFile();
}

void TDataTable::Empty() {
  // A failure halfway could leave an emptied data file beside a full index, so the guard stays
  // armed until the journal is committed.
  TScopeExit failed([this] { DropFailedFlush(); });
  EmptyFiles();
  // The buffers still hold pages of the old content; they are dropped because writing them would
  // bring it back.
  DiscardBuffers(true, false, false);
  CommitJournal();
  failed.Dismiss();
}

void TDataTable::EmptyIndexes() {
  FIndexFile->EmptyFile();
  // The buffers go as well, or old index pages could still be served from memory.
  FIndexFile->FreeAllBuffers();
}

// --- buffers and headers ----------------------------------------------------------------------------------

void TDataTable::TouchHeaders(bool data, bool index, bool blob) {
  if (data && FDataFile->IsOpen()) FDataFile->TouchHeader();
  if (index && FIndexFile->IsOpen()) FIndexFile->TouchHeader();
  if (blob && FBlobFile->IsOpen()) FBlobFile->TouchHeader();
}

void TDataTable::FlushBuffers(const TTableFlushOptions& options) {
  if (IsReadOnly() || IsRemote()) return;
  // Inside a transaction the changes stay in the buffers, and only the headers asked for are
  // touched.
  if (FInTransaction) {
    TouchHeaders(options.DataHeader, options.IndexHeader, options.BlobHeader);
    return;
  }
  const bool forceFlush =
      options.FlushOS || (GetStorageSession() && GetStorageSession()->GetOptions().ForceBufferFlush);
  // Declared before the failure guard and so run after it: the pending writes are forgotten last,
  // after success and failure alike.
  TScopeExit forget([this] {
    for (TBufferedFile* f : AllFiles()) f->ForgetPendingWrites();
  });
  // A flush that fails at any step, its commit included, leaves the files and the
  // buffers as the last commit left them, so that a retry starts from there.
  TScopeExit failed([this] { DropFailedFlush(); });
  if (FJournalLeft) {
    // This flush's changes were made over what a failed rollback left: once the files are
    // back, they go too.
    RollbackJournal();
    // The caller's changes went with the rollback, so the call fails even when the rollback itself
    // succeeded.
    Fail(ZDB_WRITEERR);
  }
  // Under a forced flush the journal reaches the disk before the first table write, together
  // with the data header that write carries: one sync, not one for the saved bytes and another
  // for the header's entry.
  FFlushForced = forceFlush;
  TScopeExit unforce([this] { FFlushForced = false; });
  // The journal must know what is about to be overwritten before the first write, or a rollback
  // would have nothing to put back.
  JournalPendingWrites({options.DataHeader, options.IndexHeader, options.BlobHeader && HasBlobFile()});
  // Other processes look for a flush left unfinished only when the data header's counter
  // moved, so it goes out before the rest.
  const bool headerFirst = FJournal && FJournal->IsActive() && FDataFile->IsOpen() && FDataFile->WriteHeader(true);
  // The files are synced together once all are written: the device serves their syncs at once.
  std::array<bool, TTableJournal::FileCount> written{};
  auto flushOne = [&](TBufferedFile& file, Integer which, bool header, bool headerWritten) {
    const bool buffers = file.FlushBuffers(false);
    // The header goes out when it was asked for or when buffers were written, but not a second
    // time if it went first. With headerWritten true the call gets false, and the result still
    // says that the header is out.
    const bool wroteHeader = file.WriteHeader(!headerWritten && (header || buffers)) || headerWritten;
    bool descriptors = false;
    if (&file == FDataFile.get()) descriptors = FDataFile->WriteFieldDescriptors();
    if (&file == FIndexFile.get()) descriptors = FIndexFile->WriteIndexDescriptors(false);
    written[size_t(which)] = written[size_t(which)] || buffers || wroteHeader || descriptors;
    if (options.Trim) file.TrimCache();
    return wroteHeader;
  };
  bool dataWritten = false, otherWritten = false;
  if (FDataFile->IsOpen()) dataWritten = flushOne(*FDataFile, 0, options.DataHeader, headerFirst);
  if (FIndexFile->IsOpen()) otherWritten = flushOne(*FIndexFile, 1, options.IndexHeader, false) || otherWritten;
  if (HasBlobFile() && FBlobFile->IsOpen())
    otherWritten = flushOne(*FBlobFile, 2, options.BlobHeader, false) || otherWritten;
  // Other processes poll only the data header's counter.
  if (FDataFile->IsOpen() && !dataWritten && otherWritten) {
    FDataFile->WriteHeader(true);
    written[0] = true;
  }
  if (forceFlush) {
    const auto files = AllFiles();
    std::vector<TEngineFile*> toSync;
    for (size_t i = 0; i < files.size(); ++i)
      if (written[i]) toSync.push_back(files[i]);
    // The journal's record of the writes reaches the disk with them: its clear needs no sync.
    if (FJournal && FJournal->IsActive())
      FJournal->SyncWithFiles(toSync);
    else if (!toSync.empty())
      TEngineFile::FlushAll(toSync);
  }
  // A commit over several tables commits through its master.
  if (FCommitMaster == 0) CommitJournal();
  failed.Dismiss();
}

// Throws away buffered changes without writing them. The header images are reread only on request,
// so a caller that has just changed them on purpose, such as Empty, passes false and keeps them.
void TDataTable::DiscardBuffers(bool trim, bool reloadHeaders, bool reloadIndexDescs) {
  for (TBufferedFile* f : AllFiles()) {
    if (!f->IsOpen()) continue;
    f->FreeAllBuffers();
    if (trim) f->TrimCache();
    if (reloadHeaders) f->ReloadHeader();
  }
  if (reloadIndexDescs && FIndexFile->IsOpen()) FIndexFile->ReadIndexDescriptors();
}

void TDataTable::FlushOSBuffers() {
  // With ForceBufferFlush on, FlushBuffers has already synced what it wrote, so there is nothing
  // left to do.
  if (IsReadOnly() || IsRemote() || (GetStorageSession() && GetStorageSession()->GetOptions().ForceBufferFlush)) return;
  for (TBufferedFile* f : AllFiles())
    if (f->IsOpen()) f->Flush();
}

void TDataTable::ReloadHeaders() {
  for (TBufferedFile* f : AllFiles())
    if (f->IsOpen()) {
      f->ReloadHeader();
      // The headers give the sizes of the buffers, so the cache is set up again only after the
      // reload.
      f->ResetCache();
    }
}

void TDataTable::VerifyHeaders() {
  FDataFile->VerifyHeader();
  // An index file made during this open holds just the default layout, so it isn't held to the
  // check that an existing one must pass.
  if (!FIndexRecreated) FIndexFile->VerifyHeader();
  if (HasBlobFile() && FBlobFile->IsOpen()) FBlobFile->VerifyHeader();
}

void TDataTable::RepairHeaders(TBufferCursor* cursor, bool verifyOnly, Byte& dataResult, Byte& indexResult,
                               Byte& blobResult) {
  dataResult = FDataFile->RepairHeader(cursor, verifyOnly) ? 1 : 0;
  indexResult = FIndexFile->RepairHeader(cursor, verifyOnly) ? 1 : 0;
  // A table without an open BLOB file reports 1, the same as a good header, so the caller needs no
  // separate case.
  blobResult = HasBlobFile() && FBlobFile->IsOpen() ? (FBlobFile->RepairHeader(cursor, verifyOnly) ? 1 : 0) : 1;
}

std::unique_ptr<TRecord> TDataTable::CreateRecordBuffer() {
  auto record = std::make_unique<TRecord>(FDataFile.get());
  record->Clear(0);
  return record;
}

std::unique_ptr<TPage> TDataTable::CreatePage(Byte kind) {
  auto page = std::make_unique<TPage>(FIndexFile.get());
  page->Clear(kind);
  return page;
}

// The buffer goes back through ReleaseRecord; index pages and BLOB blocks have their own release
// methods, one for each file. The 0 fills the index number, which has a meaning only for index
// pages.
bool TDataTable::GetRecord(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction, TBuffer*& buffer) {
  return FDataFile->GetBuffer(cursor, 0, number, readAhead, direction, buffer);
}

bool TDataTable::GetIndexPage(TBufferCursor* cursor, Byte indexNumber, Integer pageNumber, TBuffer*& buffer) {
  return FIndexFile->GetBuffer(cursor, indexNumber, pageNumber, false, BufferDirectionNone, buffer);
}

bool TDataTable::GetBlobBlock(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction,
                              TBuffer*& buffer) {
  return FBlobFile->GetBuffer(cursor, 0, number, readAhead, direction, buffer);
}

void TDataTable::ReleaseRecord(TBuffer* buffer) { FDataFile->ReleaseBuffer(buffer); }
void TDataTable::ReleaseIndexPage(TBuffer* buffer) { FIndexFile->ReleaseBuffer(buffer); }
void TDataTable::ReleaseBlobBlock(TBuffer* buffer) { FBlobFile->ReleaseBuffer(buffer); }

// --- password ------------------------------------------------------------------------------------------------

void TDataTable::CheckPassword(const Byte* storedValue) {
  TStorageSession* session = GetStorageSession();
  for (;;) {
    // Each turn searches the passwords the session knows, and then lets DoPassword supply another.
    // The loop ends when one fits the stored value or when DoPassword returns false.
    if (TDataPassword* entry = session->FindPasswordForDigest(storedValue)) {
      FPassword.Assign(*entry);
      return;
    }
    if (!session->DoPassword()) Fail(ZDB_NOTSUFFTABLERIGHTS);
  }
}

// Fills value, which must have room for 16 bytes, with the check value for the header. CreateFiles
// adds the password to the session beforehand, so the first turn can find it.
void TDataTable::GetPasswordDigest(const String& password, Byte* value) {
  TStorageSession* session = GetStorageSession();
  for (;;) {
    if (TDataPassword* entry = session->FindPassword(password)) {
      FPassword.Assign(*entry);
      // The digest is copied out before it is enciphered, because EncryptBuffer works in place and
      // the session's entry must keep its plain digest.
      std::memcpy(value, entry->Digest.data(), 16);
      session->GetEngine()->EncryptBuffer(FPassword.Cipher, value, 16);
      return;
    }
    if (!session->DoPassword()) Fail(ZDB_NOTSUFFTABLERIGHTS);
  }
}

void TDataTable::EncryptBuffer(Byte* buffer, Integer length) {
  // Uses the cipher kept with FPassword, not the choice GetCipher makes, so a password must have
  // been assigned first.
  GetStorageSession()->GetEngine()->EncryptBuffer(FPassword.Cipher, buffer, length);
}

void TDataTable::DecryptBuffer(Byte* buffer, Integer length) {
  GetStorageSession()->GetEngine()->DecryptBuffer(FPassword.Cipher, buffer, length);
}

void TDataTable::SetHeaderInfo(Cardinal localeId, Word userMajorVersion, Integer lastAutoInc, Integer blobBlockSize,
                               Integer indexPageSize, const String& description, const String& password,
                               bool encrypted, Word userMinorVersion) {
  TPasswordCheck check{};
  if (encrypted) GetPasswordDigest(password, check.data());
  FDataFile->SetHeaderInfo(localeId, userMajorVersion, lastAutoInc, blobBlockSize, indexPageSize, description, check,
                           encrypted, userMinorVersion);
}

// --- remote layout ----------------------------------------------------------------------------------------------

void TDataTable::LoadRemoteLayout() {
  // The reply is a stream read in a fixed order: flags, data header, password, field descriptors,
  // index header, index descriptors, BLOB header. A part skipped or read out of turn would shift
  // all that follow.
  TRemotePacket& reply = GetStorageSession()->GetExchange().GetReply();
  FReadOnly = reply.ReadBool();
  FReadOnlyFiles = reply.ReadBool();
  // As in Open, files that refuse writes make the table read-only whatever the first flag says.
  if (FReadOnlyFiles) FReadOnly = true;
  auto readExact = [&](Byte* dest, Integer size) {
    if (reply.ReadValue(dest, size_t(size)) != size) Fail(ZDB_HEADERCORRUPT);
  };

  std::vector<Byte> header(TableHeaderSize);
  readExact(header.data(), TableHeaderSize);
  String password;
  // A server below this number sends no password. Trying to read one from it would eat into the
  // first field descriptor.
  const bool withPassword = GetStorageSession()->GetExchange().ServerVersion >= 41600;
  if (withPassword) password = reply.ReadText(255);
  const Integer fieldCount = TDataHeader(header.data()).GetFieldCount();
  // The count is bounded before it sizes the allocation: at most 1,024 descriptors of 768 bytes,
  // which is 786,432 bytes.
  if (fieldCount > MaxTableFieldCount) Fail(ZDB_HEADERCORRUPT);
  std::vector<Byte> descriptors(size_t(fieldCount) * FieldDescSize);
  for (Integer i = 0; i < fieldCount; ++i) readExact(descriptors.data() + size_t(i) * FieldDescSize, FieldDescSize);
  if (!password.empty()) FPassword.SetPassword(password);
  FDataFile->ReadRemoteHeader(header.data(), withPassword && !password.empty() ? &password : nullptr,
                              descriptors.data(), descriptors.size());

  readExact(header.data(), IndexHeaderSize);
  const Integer indexCount = header[IDXH_INDEXCOUNT];
  if (indexCount > MaxSecondaryIndexes) Fail(ZDB_HEADERCORRUPT);
  // Two more than the secondary count, for the primary and the text index. With 3 secondary
  // indexes, five descriptors follow the header, in slots 0 to 4.
  std::vector<Byte> index(size_t(IndexHeaderSize) + size_t(indexCount + 2) * IndexDescSize);
  std::copy(header.begin(), header.end(), index.begin());
  for (Integer slot = 0; slot <= indexCount + 1; ++slot)
    readExact(index.data() + IndexHeaderSize + size_t(slot) * IndexDescSize, IndexDescSize);
  FIndexFile->ReadRemoteHeader(index.data(), Integer(index.size()));

  // The BLOB header is part of the reply also for a table without BLOB fields, so it is read in
  // both cases to keep the stream in step.
  readExact(header.data(), TableHeaderSize);
  if (HasBlobFile())
    FBlobFile->ReadRemoteHeader(header.data());
  else
    std::copy(header.begin(), header.end(), FBlobFile->GetHeader());
}

void TDataTable::LoadRemoteCounters() { LoadRemoteCountersFromBlock(GetStorageSession()->GetExchange().GetReply()); }

void TDataTable::LoadRemoteCountersFromBlock(TRemotePacket& block) {
  // The values are read into locals one by one because C++ doesn't fix the order in which the
  // arguments of a call are evaluated, and here each read moves the block on.
  const Integer physical = block.ReadInteger();
  const Integer lastAutoInc = block.ReadInteger();
  const TDateTime lastUpdated = block.ReadDouble();
  const Integer records = block.ReadInteger();
  FDataFile->ReadRemoteCounters(physical, lastAutoInc, lastUpdated, records);
}

// --- header accessors ---------------------------------------------------------------------------------------------

namespace detail {
namespace {

void SetHeaderInt(TBufferedFile& file, Integer offset, Integer value, bool always = false) {
  Byte* h = file.GetHeader();
  // Setting a field to the value it already has leaves the header unmodified and so causes no
  // write. Callers that change a counter by one pass always and skip the comparison.
  if (!always && LoadI32(h + offset) == value) return;
  StoreI32(h + offset, value);
  file.SetHeaderModified(true);
}

Int64 EndOffsetOf(TBufferedFile& file) { return file.GetEndOffset(); }

}  // namespace
}  // namespace detail

// The getters from here on read the header image directly. They show changes that aren't written
// yet, and mean nothing until an open, a creation or a remote layout has filled the image.
Integer TDataTable::GetRecordCount() const { return LoadI32(FDataFile->GetHeader() + DataHeaderRecordCount); }
void TDataTable::SetRecordCount(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderRecordCount, value); }
void TDataTable::IncRecordCount() { detail::SetHeaderInt(*FDataFile, DataHeaderRecordCount, GetRecordCount() + 1, true); }
void TDataTable::DecRecordCount() { detail::SetHeaderInt(*FDataFile, DataHeaderRecordCount, GetRecordCount() - 1, true); }
Integer TDataTable::GetFieldCount() const { return LoadU16(FDataFile->GetHeader() + DataHeaderFieldCount); }
Integer TDataTable::GetBlobFieldCount() const { return LoadU16(FDataFile->GetHeader() + DataHeaderBlobFieldCount); }
Integer TDataTable::GetRecordSize() const { return LoadU16(FDataFile->GetHeader() + DataHeaderRecordLength); }
Integer TDataTable::GetBlobBlockSize() const { return LoadI32(FDataFile->GetHeader() + DataHeaderBlobBlockSize); }
Integer TDataTable::GetIndexPageSize() const { return LoadI32(FDataFile->GetHeader() + DataHeaderIndexPageSize); }
Cardinal TDataTable::GetLocaleId() const { return LoadU32(FDataFile->GetHeader() + DataHeaderLocaleId); }
Word TDataTable::GetUserMajorVersion() const { return LoadU16(FDataFile->GetHeader() + DataHeaderUserMajor); }
Word TDataTable::GetUserMinorVersion() const { return LoadU16(FDataFile->GetHeader() + DataHeaderUserMinor); }
Byte TDataTable::GetTableVersion() const { return FDataFile->GetHeader()[TableHeaderVersionOffset]; }

String TDataTable::GetDescription() const {
  const Byte* h = FDataFile->GetHeader() + DataHeaderDescription;
  // The length byte is capped as in TDataHeader::GetDescription, so a damaged one can't carry the
  // read past the slot.
  const size_t n = std::min<size_t>(h[0], MaxTableDescriptionLength);
  return String(reinterpret_cast<const char*>(h + 1), n);
}

TDateTime TDataTable::GetLastUpdated() const {
  // Adds back the bias that the file leaves out: a stored -648,000 becomes day 45,594.
  return LoadDouble(FDataFile->GetHeader() + DataHeaderLastUpdated) + LastUpdatedBias;
}

// Gives the last identifier handed out, not the next one; AllocRecordID adds one to it before use.
Integer TDataTable::GetNextRecordID() const { return LoadI32(FDataFile->GetHeader() + DataHeaderLastRecordID); }
void TDataTable::SetNextRecordID(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderLastRecordID, value); }

Integer TDataTable::AllocRecordID() {
  const Integer next = IncrementWrap(GetNextRecordID());
  // The new identifier is stored in the header image at once, so the next call goes on from it.
  detail::SetHeaderInt(*FDataFile, DataHeaderLastRecordID, next, true);
  return next;
}

Integer TDataTable::GetLastAutoIncValue() const { return LoadI32(FDataFile->GetHeader() + DataHeaderLastAutoInc); }
void TDataTable::SetLastAutoIncValue(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderLastAutoInc, value); }

Integer TDataTable::AllocBlobID() {
  const Integer next = IncrementWrap(LoadI32(FDataFile->GetHeader() + DataHeaderLastBlobId));
  detail::SetHeaderInt(*FDataFile, DataHeaderLastBlobId, next, true);
  return next;
}

Integer TDataTable::GetFreeRecordHead() const {
  const Integer head = LoadI32(FDataFile->GetHeader() + DataHeaderFreeHead);
  // A head of 0 means that no freed record waits for reuse, so the place after the last record is
  // offered: head 0 with next record 42 gives 42, head 7 gives 7. The call only looks; the chain
  // moves on through SetFreeRecordHead.
  return head != 0 ? head : LoadI32(FDataFile->GetHeader() + DataHeaderNextRecord);
}
void TDataTable::SetFreeRecordHead(Integer value) { detail::SetHeaderInt(*FDataFile, DataHeaderFreeHead, value); }

Integer TDataTable::GetDataChangeCount() const { return FDataFile->GetChangeCount(); }
Integer TDataTable::GetIndexChangeCount() const { return FIndexFile->GetChangeCount(); }
// Without BLOB fields there is no open BLOB file to ask, so the count is 0.
Integer TDataTable::GetBlobChangeCount() const { return HasBlobFile() ? FBlobFile->GetChangeCount() : 0; }
Integer TDataTable::GetPhysicalRecordCount() const { return FDataFile->GetPhysicalCount(); }
Integer TDataTable::GetIndexPageCount() const { return FIndexFile->GetPhysicalCount(); }
Integer TDataTable::GetBlobBlockCount() const { return FBlobFile->GetPhysicalCount(); }
Int64 TDataTable::GetDataFileSize() const { return detail::EndOffsetOf(*FDataFile); }
Int64 TDataTable::GetIndexFileSize() const { return detail::EndOffsetOf(*FIndexFile); }
Int64 TDataTable::GetBlobFileSize() const { return HasBlobFile() ? detail::EndOffsetOf(*FBlobFile) : 0; }
const Byte* TDataTable::GetDataHeader() const { return FDataFile->GetHeader(); }
const Byte* TDataTable::GetIndexHeader() const { return FIndexFile->GetHeader(); }
// Null for a table without BLOB fields, which the caller has to test for.
const Byte* TDataTable::GetBlobHeader() const { return HasBlobFile() ? FBlobFile->GetHeader() : nullptr; }

// --- descriptor accessors ------------------------------------------------------------------------------------------

TFieldDesc* TDataTable::GetFieldDesc(Integer number) { return FDataFile->GetFieldDesc(number); }
void TDataTable::SetFieldDesc(Integer number, const TFieldDesc& desc) {
  TFieldDesc* slot = FDataFile->GetFieldDesc(number);
  // Numbers below 1 are passed over without an error; -1 and -2 belong to the system fields, whose
  // descriptors are fixed.
  if (slot == nullptr || number < 1) return;
  // Only texts are taken over, each cut to its limit. Type, size and offset stay as they are,
  // since the stored records were laid out by them.
  slot->FieldName = desc.FieldName.substr(0, MaxIndexNameLength);
  slot->Description = desc.Description.substr(0, MaxTableDescriptionLength);
  slot->DefaultValue = desc.DefaultValue.substr(0, MaxTableDescriptionLength);
  slot->MinValue = desc.MinValue.substr(0, MaxTableDescriptionLength);
  slot->MaxValue = desc.MaxValue.substr(0, MaxTableDescriptionLength);
  FDataFile->SetDescriptorsModified(true);
}
TFieldDesc* TDataTable::FindFieldDesc(Integer fieldNumber) {
  // Negative numbers, such as -1 for RecordID, name system fields and take the direct route
  // instead of the search by field number.
  return fieldNumber < 0 ? FDataFile->GetFieldDesc(fieldNumber) : FDataFile->FindFieldDesc(fieldNumber);
}
TFieldDesc* TDataTable::FindFieldDescByName(const String& name) { return FDataFile->FindFieldDescByName(name); }
Integer TDataTable::GetFieldNumber(const String& name) { return FDataFile->GetFieldNumber(name); }
Integer TDataTable::GetIndexCount() const { return FIndexFile->GetIndexCount(); }
void TDataTable::SetIndexCount(Integer count) { FIndexFile->SetIndexCount(count); }
bool TDataTable::IsDefaultPrimaryIndex() const { return FIndexFile->HasDefaultPrimary(); }
const TIndexDesc& TDataTable::GetIndexDesc(Integer slot) const { return FIndexFile->GetIndexDesc(slot); }
void TDataTable::SetIndexDesc(Integer slot, const TIndexDesc& desc) { FIndexFile->SetIndexDesc(slot, desc); }
void TDataTable::SetIndexDescTexts(Integer slot, const TIndexDesc& desc) { FIndexFile->UpdateIndexDesc(slot, desc); }
void TDataTable::DefinePrimaryIndex(const TIndexDesc& desc) { FIndexFile->SetPrimaryIndex(desc); }
void TDataTable::AddIndexDesc(const TIndexDesc& desc) { FIndexFile->AddIndex(desc); }
void TDataTable::RemoveIndexDesc(Integer slot, bool remove) { FIndexFile->DeleteIndex(slot, remove); }
bool TDataTable::IndexExists(const String& name) const { return FIndexFile->IndexExists(name); }
Integer TDataTable::GetIndexRootPage(Integer slot) const { return FIndexFile->GetRoot(slot); }
void TDataTable::SetIndexRootPage(Integer slot, Integer page) { FIndexFile->SetRoot(slot, page); }
Integer TDataTable::GetTextIndexPage(Integer slot) const { return FIndexFile->GetTextParamPage(slot); }
void TDataTable::SetTextIndexPage(Integer slot, Integer page) { FIndexFile->SetTextParamPage(slot, page); }
Integer TDataTable::GetFreePageHead() const { return FIndexFile->GetNextFreePage(); }
void TDataTable::SetFreePageHead(Integer page) { FIndexFile->SetFreePageHead(page); }
// Both calls go to the BLOB file without asking HasBlobFile, so they are for tables that have BLOB
// fields.
Integer TDataTable::GetFreeBlockHead() const { return FBlobFile->GetNextFreeBlock(); }
void TDataTable::SetFreeBlockHead(Integer block) { FBlobFile->SetFreeBlockHead(block); }
