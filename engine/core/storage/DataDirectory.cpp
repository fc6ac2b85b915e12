/*
 * Runs one open database: its sorted list of tables, the cursors and statements on it, and a
 * transaction over all tables or a listed few. Opening or creating a table puts it into FTables,
 * and closing takes it out once nobody uses it and it need not stay open. For a remote session,
 * table lookups and transactions are put to the server through the session's exchange, and the
 * local table objects then follow. Lock files exist only for a local database, temporary table
 * records only for a writable one on disk.
 */
#include "engine/core/storage/DataDirectory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/file/FileRegistry.h"
#include "engine/core/storage/LockFile.h"
#include "engine/core/storage/MasterJournal.h"
#include "engine/core/storage/TableSwap.h"
#include "engine/core/storage/TempTableRecords.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/StorageSession.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Unthrowable.h"

namespace {

// Five digits that differ between the directories a process opens (a server's sessions share
// one temporary folder) and most likely between processes; a name's record settles the rest.
// Thread ids would not do: threads come and go, and two of them may share their first digits.
String NewTempNamePrefix() {
  static std::atomic<Cardinal> serial{0};
  // With process id 4321 the product is 34217999, so the first directory gets 17999 and the second
  // 18000. Unsigned overflow merely wraps, which does no harm here.
  const Cardinal n = OsGetProcessId() * 7919u + serial.fetch_add(1, std::memory_order_relaxed);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(n % 100000u));
  return digits;
}

}  // namespace

// FMemory is worked out from the already shortened FDatabaseName, so the name must be declared
// before it in the class. FTempTables stays null for a remote, in-memory or read-only directory,
// which is why its users test it first.
TDataDirectory::TDataDirectory(TStorageSession* session, const String& directory, const String& databaseName)
    : FSession(session),
      FDatabaseName(databaseName.substr(0, MaxDatabaseNameLength)),
      FMemory(IsMemoryDatabase(FDatabaseName)),
      FDirectory(directory),
      FTempNamePrefix(NewTempNamePrefix()) {
  SetOwner(session);
  if (!IsRemote()) {
    FLocks = std::make_unique<TDataDirectoryLocks>(FSession->GetEngine(), FDirectory, IsMemory());
    FLocks->DisplayName = [this] { return GetDisplayName(); };
    FLocks->Open();
    // Without locks, changes could not be coordinated with other users, so the directory becomes
    // read-only and the cleanup below is skipped.
    ReadOnly = FLocks->GetLocksDisabled();
    if (!ReadOnly && !IsMemory()) {
      FTempTables = std::make_unique<TTempTableRecords>(FSession->GetEngine()->GetOptions(), FDirectory);
      FTempTables->RemoveLeftovers();
      TMasterJournal::RemoveOrphans(FDirectory);
    }
  }
}

// The order matters: the rollback needs tables and locks alive, statements and cursors go before
// the tables, and the locks go last.
TDataDirectory::~TDataDirectory() {
  // Before anything goes: a server thread may still hold the directory through its handle.
  Retire();
  if (!IsRemote() && FInTransaction) {
    // An exception leaving a destructor would end the process, so a failed rollback is only
    // reported.
    try {
      RollbackTransaction(true);
    } catch (...) {
      ReportUnthrowable("Internal error rolling back the transaction of a closing database");
    }
  }
  while (!FStatements.empty()) {
    IDirectoryMember* s = FStatements.back();
    delete s;
    // A member may already have taken itself off the list while being deleted. Only the pointer
    // value is compared here, and an entry still present is dropped so that the loop cannot delete
    // it twice.
    if (!FStatements.empty() && FStatements.back() == s) FStatements.pop_back();
  }
  while (!FCursors.empty()) {
    IDirectoryMember* c = FCursors.back();
    delete c;
    if (!FCursors.empty() && FCursors.back() == c) FCursors.pop_back();
  }
  FTransactionTables.clear();
  FTables.clear();
  FTempTables.reset();
  FLocks.reset();
}

String TDataDirectory::GetDisplayName() const {
  if (IsRemote() || IsMemory() || HidePathsForSession(FSession)) return FDatabaseName;
  return RemoveTrailingPathDelimiter(FDirectory);
}

bool TDataDirectory::IsMemory() const { return FMemory; }

bool TDataDirectory::IsRemote() const { return FSession->GetRemote(); }

void TDataDirectory::Fail(Word code, const String& tableName) const {
  TEngineErrorContext context;
  context.Table = tableName;
  context.Database = GetDisplayName();
  FSession->GetEngine()->RaiseError(code, context);
}

// Called at the start of creating, renaming and deleting, before any table is closed or file
// touched.
void TDataDirectory::CheckWritable(const String& tableName) const {
  if (ReadOnly) Fail(ZDB_OSEACCES, tableName);
}

Int64 TDataDirectory::GetServerVersion() const { return FSession->GetExchange().ServerVersion; }

Integer TDataDirectory::GetProgressStep() const { return FSession->GetOptions().ProgressStep(); }

// --- members -----------------------------------------------------------------------------------

void TDataDirectory::AddCursor(IDirectoryMember* cursor) { FCursors.push_back(cursor); }

// A member that is not listed is ignored, so removing one twice does no harm.
void TDataDirectory::RemoveCursor(IDirectoryMember* cursor) {
  auto it = std::find(FCursors.begin(), FCursors.end(), cursor);
  if (it != FCursors.end()) FCursors.erase(it);
}

void TDataDirectory::AddStatement(IDirectoryMember* statement) { FStatements.push_back(statement); }

void TDataDirectory::RemoveStatement(IDirectoryMember* statement) {
  auto it = std::find(FStatements.begin(), FStatements.end(), statement);
  if (it != FStatements.end()) FStatements.erase(it);
}

void TDataDirectory::SetHandlerOwner(TObject* connectionThread) {
  for (IDirectoryMember* c : FCursors) c->SetCallbackThread(connectionThread);
  for (IDirectoryMember* s : FStatements) s->SetCallbackThread(connectionThread);
}

// --- remote plumbing ---------------------------------------------------------------------------------

void TDataDirectory::BeginRemote(Word code) {
  FSession->GetExchange().EnsureConnected();
  FSession->GetExchange().SetRequestCode(code);
  FSession->GetExchange().ClearRequest();
}

void TDataDirectory::FinishRemote() {
  FSession->GetExchange().FinishAndExchange([this](const String& text, Word percent) { DoProgress(text, percent); },
                              [this](const String& text) { DoMessage(text); });
}

void TDataDirectory::DoProgress(const String& text, Word percent) {
  if (FOnProgress) FOnProgress(text, percent);
}

void TDataDirectory::DoMessage(const String& text) {
  if (FOnMessage) FOnMessage(text);
}

// --- tables ----------------------------------------------------------------------------------------------

bool TDataDirectory::Find(const String& tableName, bool temporary, size_t& index) const {
  // Binary search over FTables, ordered by name without regard to case and then permanent before
  // temporary, so a permanent "orders" stands directly before a temporary "Orders". On a miss,
  // index is the place where the table would have to be inserted, which InsertTable relies on.
  size_t lo = 0, hi = FTables.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const TDataTable* t = FTables[mid].get();
    int c = AnsiCompareText(t->TableName, tableName);
    if (c == 0) c = int(t->IsTemporary()) - int(temporary);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid;
    else {
      index = mid;
      return true;
    }
  }
  index = lo;
  return false;
}

TDataTable* TDataDirectory::FindTable(const String& tableName, bool temporary) const {
  size_t index = 0;
  return Find(tableName, temporary, index) ? FTables[index].get() : nullptr;
}

// The name and the temporary flag must be final before this call: they decide the position, and
// changing them on a listed table would break the search order.
void TDataDirectory::InsertTable(std::unique_ptr<TDataTable> table) {
  size_t index = 0;
  Find(table->TableName, table->IsTemporary(), index);
  FTables.insert(FTables.begin() + std::ptrdiff_t(index), std::move(table));
}

// Hands ownership to the caller, or returns null when the table is not listed. It compares
// pointers, so it scans the list instead of searching by name.
std::unique_ptr<TDataTable> TDataDirectory::DetachTable(TDataTable* table) {
  for (auto it = FTables.begin(); it != FTables.end(); ++it) {
    if (it->get() != table) continue;
    std::unique_ptr<TDataTable> owned = std::move(*it);
    FTables.erase(it);
    // The transaction list holds plain pointers, so the entry must go too or it would dangle once
    // the caller drops the table.
    auto t = std::find(FTransactionTables.begin(), FTransactionTables.end(), table);
    if (t != FTransactionTables.end()) FTransactionTables.erase(t);
    return owned;
  }
  return nullptr;
}

// Closes a table for good before its files are renamed or deleted. A table with users or in a
// transaction is refused while it is still listed, so nothing has changed by then.
std::unique_ptr<TDataTable> TDataDirectory::DetachClosedTable(TDataTable* table) {
  if (table->GetUseCount() > 0 || table->InTransaction()) Fail(ZDB_OSEACCES, table->GetTableName());
  const bool keep = KeepTablesOpen;
  // Switched off so that Close does not leave the files open for later use; the guard below puts
  // the old setting back on success and on failure.
  KeepTablesOpen = false;
  std::unique_ptr<TDataTable> owned = DetachTable(table);
  // A table that would not close stays listed.
  TScopeExit relist([&] { InsertTable(std::move(owned)); });
  TScopeExit restore([&] { KeepTablesOpen = keep; });
  owned->Close(true, true);
  // From here the table belongs to the caller; left armed, the guard would move it back into the
  // list.
  relist.Dismiss();
  return owned;
}

void TDataDirectory::GetTableNames(TStrings& list) {
  list.Clear();
  if (IsRemote()) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_GETTABLENAMES);
    FSession->GetExchange().GetRequest().WriteCardinal(RemoteHandle);
    FinishRemote();
    TRemotePacket& reply = FSession->GetExchange().GetReply();
    const Integer count = reply.ReadInteger();
    // The count comes from the reply, so the loop also stops when the packet runs out of data.
    for (Integer i = 0; i < count && !reply.AtEnd(); ++i) list.Add(reply.ReadText());
    return;
  }
  const String ext = FSession->GetEngine()->GetOptions().TableDataExtension;
  FileRegistry().ListFiles(IsMemory(), FDirectory + "*" + ext, list, false);
}

// Looks at the open tables first, which needs neither server nor disk, then asks the server or the
// file system. The name may come with or without its extension.
bool TDataDirectory::TableExists(const String& name, bool openOnly, bool temporary) {
  const TEngineOptions& options = FSession->GetEngine()->GetOptions();
  const String ext = temporary ? options.TableDataTempExtension : options.TableDataExtension;
  const String key = RemoveFileExt(Trim(name), ext);
  if (FindTable(key, temporary)) return true;
  if (openOnly) return false;
  if (IsRemote()) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_TABLEEXISTS);
    FSession->GetExchange().GetRequest().WriteCardinal(RemoteHandle);
    FSession->GetExchange().GetRequest().WriteText(name);
    FinishRemote();
    return FSession->GetExchange().GetReply().ReadBool();
  }
  // A name recorded by this directory has a known exact spelling, so this one lookup settles the
  // answer.
  if (MadeTempName(key, temporary)) return FileRegistry().MadeFileExists(FDirectory + key + ext, IsMemory());
  if (FileRegistry().FileExists(FDirectory + key + ext, IsMemory())) return true;
  // A table caught between the renames of a swap is still there.
  return !temporary && TTableSwap::Recover(FDirectory, key, IsMemory()) &&
         FileRegistry().FileExists(FDirectory + key + ext, IsMemory());
}

// Counts from 0 on every call and returns the first free name, extension included: with prefix
// 17999 the candidates are 179990, 179991 and so on. Names of open tables and of existing files
// are passed over.
String TDataDirectory::MakeTempTableName() {
  const String ext = FSession->GetEngine()->GetOptions().TableDataTempExtension;
  for (Int64 n = 0;; ++n) {
    const String candidate = FTempNamePrefix + IntToStr(n) + ext;
    // Every maker spells these names alike, so the exact name is the only one to look for.
    const String key = RemoveFileExt(candidate, ext);
    if (FindTable(key, true) || FileRegistry().MadeFileExists(FDirectory + candidate, IsMemory())) continue;
    // The record reserves the name. If it cannot be taken, the next number is tried; a directory
    // that keeps no records returns the name as it is.
    if (!FTempTables || FTempTables->TryRecord(RemoveFileExt(candidate, ext))) return candidate;
  }
}

bool TDataDirectory::MadeTempName(const String& tableName, bool temporary) const {
  return temporary && FTempTables && FTempTables->Holds(tableName);
}

void TDataDirectory::KeepTempRecordsForReuse() {
  // A session making a result table per statement would otherwise create and delete a record
  // each time, and every such change of the folder waits on the other sessions' changes.
  constexpr size_t kept = 4;
  if (FTempTables) FTempTables->SetKeptFree(kept);
}

void TDataDirectory::ReleaseTempTable(const String& tableName) {
  if (FTempTables) FTempTables->Release(tableName);
}

bool TDataDirectory::RecordWorkFile(const String& fileName) {
  return FTempTables && FTempTables->TryRecordFile(fileName);
}

void TDataDirectory::ReleaseWorkFile(const String& fileName) {
  if (FTempTables) FTempTables->ReleaseFile(fileName);
}

// Returns the listed table after opening it once more, or makes, opens and lists a new one. The
// directory keeps ownership, and a counted open is to be matched by a CloseTable call.
TDataTable* TDataDirectory::OpenTable(const String& tableName, const String& displayName,
                                      const TTableOpenOptions& requested) {
  TTableOpenOptions options = requested;
  options.ReadOnly = options.ReadOnly || ReadOnly;
  // CloseTable makes the same comparison, so a pair of calls with equal cursor options adds and
  // releases one layout user.
  const bool sharesLayout = options.ResultCursor == options.SourceCursor;
  TTableOpenOptions own = options;
  own.MadeName = MadeTempName(tableName, options.Temporary);
  size_t index = 0;
  if (Find(tableName, options.Temporary, index)) {
    TDataTable* table = FTables[index].get();
    // Exclusive use conflicts from either side: an exclusive request fails on a table with one
    // user, and so does a plain request on a table held exclusively. Uncounted opens are not
    // subject to this test.
    if (!options.Uncounted && (table->GetUseCount() > 0 || table->IsOpen()) &&
        (options.Exclusive || table->GetExclusive())) {
      // Held only by a transaction (no users), the table may be taken again.
      const bool heldByTransactionOnly = table->GetUseCount() == 0 && table->InTransaction();
      if (!heldByTransactionOnly) Fail(ZDB_OSEACCES, table->GetTableName());
    }
    // A table that is already open keeps the options it was opened with; new ones are stored only
    // while it is closed.
    if (!table->IsOpen()) table->SetOpenOptions(own);
    table->Open(options);
    if (sharesLayout) table->AddLayoutUser();
    return table;
  }
  auto table = std::make_unique<TDataTable>(this);
  table->TableName = tableName;
  table->DisplayName = displayName;
  table->SetOpenOptions(own);
  table->Open(options);  // a failed open has closed itself; the object dies here
  // A table opened in the middle of a transaction over all tables has to join it, because commit
  // and rollback walk all of FTables. A transaction over listed tables leaves newcomers out.
  if (FInTransaction && !FRestrictedTransaction) {
    // The table is not listed yet, so if its transaction cannot start nobody else would close it.
    TScopeExit close([&] { table->Close(true, options.Uncounted); });
    table->StartTransaction();
    close.Dismiss();
  }
  if (sharesLayout) table->AddLayoutUser();
  TDataTable* result = table.get();
  // Listed last, so that a failure in any step above leaves FTables as it was.
  InsertTable(std::move(table));
  return result;
}

// Replaces a table of the same name only if it is idle. One that is merely kept open, with no
// users and no transaction, is closed and dropped first.
TDataTable* TDataDirectory::CreateTable(const String& tableName, const String& displayName, bool exclusive,
                                        bool temporary, const TTableCreateParams& params, bool filesGoWithClose) {
  CheckWritable(displayName.empty() ? tableName : displayName);
  size_t index = 0;
  if (Find(tableName, temporary, index)) {
    TDataTable* existing = FTables[index].get();
    if (existing->GetUseCount() > 0 || existing->InTransaction()) Fail(ZDB_OSEACCES, existing->GetTableName());
    CloseAndFree(existing);
  }
  auto table = std::make_unique<TDataTable>(this);
  table->TableName = tableName;
  table->DisplayName = displayName;
  table->SetOpenOptions({.Exclusive = exclusive, .Temporary = temporary, .MadeName = MadeTempName(tableName, temporary)});
  table->CreateFiles(params, filesGoWithClose);
  TDataTable* result = table.get();
  InsertTable(std::move(table));
  return result;
}

// The table leaves the list before it is closed, so it is destroyed even when Close throws.
// DetachClosedTable differs in that it lists such a table again.
void TDataDirectory::CloseAndFree(TDataTable* table) {
  std::unique_ptr<TDataTable> owned = DetachTable(table);
  if (owned) owned->Close(true, true);
}

void TDataDirectory::CloseTable(const String& tableName, bool temporary) {
  TDataTable* table = FindTable(tableName, temporary);
  if (!table) {
    const TEngineOptions& options = FSession->GetEngine()->GetOptions();
    Fail(ZDB_OSENOENT, tableName + (temporary ? options.TableDataTempExtension : options.TableDataExtension));
  }
  CloseTable(table);
}

// Ends one use of the table. It leaves the list only when no user, no transaction and no setting
// keeps it open.
void TDataDirectory::CloseTable(TDataTable* table, const TTableCloseOptions& options) {
  auto it = std::find_if(FTables.begin(), FTables.end(), [&](const auto& t) { return t.get() == table; });
  if (it == FTables.end()) Fail(ZDB_OSENOENT, table ? table->TableName : String());
  if (options.ResultCursor == options.SourceCursor) table->ReleaseLayoutUser();
  table->Close(options.Final, options.Uncounted);
  // A table closed by its last user during a transaction stays listed, and CloseUnusedTables
  // removes it after the commit or rollback.
  if (table->GetUseCount() > 0 || table->InTransaction()) return;
  if (table->IsOpen()) return;  // kept open for the database
  // Copied because DetachTable returns the owner, which is discarded here, and the table is
  // destroyed with it.
  const String name = table->TableName;
  DetachTable(table);
  // A temporary table's files went with its last handle.
  ReleaseTempTable(name);
}

// Drops tables with no users and no transaction. With KeepTablesOpen set, those not opened
// exclusively are spared.
void TDataDirectory::CloseUnusedTables() {
  std::vector<TDataTable*> unused;
  for (const auto& t : FTables)
    if (t->GetUseCount() == 0 && !t->InTransaction() && !(KeepTablesOpen && !t->GetExclusive()))
      unused.push_back(t.get());
  // A second loop is needed because DetachTable erases from FTables, which would invalidate the
  // iteration above.
  for (TDataTable* t : unused) {
    t->Close(true, true);
    if (!t->IsOpen()) DetachTable(t);
  }
}

void TDataDirectory::RenameTable(const String& tableName, const String& newName, bool temporary) {
  CheckWritable(tableName);
  TDataTable* table = FindTable(tableName, temporary);
  if (!table) {
    // A table that is not open needs an object only for its file names and options, so a local one
    // does the work and is never listed.
    TDataTable scratch(this);
    scratch.TableName = tableName;
    scratch.SetOpenOptions({.Temporary = temporary});
    scratch.RenameFiles(FDirectory, newName, false);
    ReleaseTempTable(tableName);
    return;
  }
  // Fails if the table is in use. Afterwards owned is the only holder, so the object goes when
  // this method returns.
  std::unique_ptr<TDataTable> owned = DetachClosedTable(table);
  owned->RenameFiles(FDirectory, newName, false);
  // The object stays with the directory under its new name only while open; closed now, it goes.
  ReleaseTempTable(tableName);
}

void TDataDirectory::DeleteTable(const String& tableName, bool temporary) {
  CheckWritable(tableName);
  TDataTable* table = FindTable(tableName, temporary);
  if (!table) {
    TDataTable scratch(this);
    scratch.TableName = tableName;
    // MadeName is looked up here, before ReleaseTempTable below gives up the record it depends on.
    scratch.SetOpenOptions({.Temporary = temporary, .MadeName = MadeTempName(tableName, temporary)});
    scratch.DeleteFiles();
    ReleaseTempTable(tableName);
    return;
  }
  std::unique_ptr<TDataTable> owned = DetachClosedTable(table);
  owned->DeleteFiles();
  ReleaseTempTable(tableName);
}

// --- transactions: over every table, or over listed tables, which are
// locked in ascending slot order so that two transactions never wait on each other in a cycle.
namespace {

constexpr Int64 ListedTransactionVersion = 40600;

// Names are cut to the same length here and when StartTransaction compares them with the listed
// tables, so an overlong name still matches.
String TransactionKey(const String& name, const String& dataExtension) {
  return RemoveFileExt(Trim(name), dataExtension).substr(0, MaxDatabaseNameLength);
}

// Undoing a start that failed part of the way: every table gets its chance, and the failure
// that stopped the start is the one reported.
void RollbackQuietly(TDataTable& table) {
  try {
    table.RollbackTransaction();
  } catch (...) {
    ReportUnthrowable("Internal error rolling back a table after a failed start");
  }
}

}  // namespace

// Does nothing if the directory is read-only or already in a transaction, so transactions do not
// nest. An absent or empty list means all tables. The server is asked first, and local tables
// follow only if it agreed.
void TDataDirectory::StartTransaction(bool noRequest, const std::vector<String>* tables) {
  if (ReadOnly || FInTransaction) return;
  const bool listed = tables && !tables->empty();
  if (IsRemote() && !noRequest) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_STARTTRANS);
    TRemotePacket& request = FSession->GetExchange().GetRequest();
    request.WriteCardinal(RemoteHandle);
    // An older server is sent just the handle, without a count or names. For a newer one, a count
    // of 0 stands for all tables.
    if (FSession->GetExchange().ServerVersion >= ListedTransactionVersion) {
      request.WriteInteger(listed ? Integer(tables->size()) : 0);
      if (listed)
        for (const String& name : *tables) request.WriteText(name);
    }
    FinishRemote();
  }
  const String ext = FSession->GetEngine()->GetOptions().TableDataExtension;
  if (listed) {
    FRestrictedTransaction = true;
    std::vector<String> keys;
    for (const String& name : *tables) keys.push_back(TransactionKey(name, ext));
    {
      // If one table fails to open, those opened so far have no users, so CloseUnusedTables can
      // drop them.
      TScopeExit failed([this] {
        FRestrictedTransaction = false;
        CloseUnusedTables();
      });
      for (const String& key : keys)
        if (!FindTable(key)) {
          auto table = std::make_unique<TDataTable>(this);
          table->TableName = key;
          table->SetOpenOptions({.ReadOnly = ReadOnly});
          // Opened uncounted, since the transaction is not a user. CloseUnusedTables can therefore
          // drop the table when the transaction ends.
          table->Open({.Uncounted = true});
          InsertTable(std::move(table));
        }
      failed.Dismiss();
    }
    FTransactionTables.clear();
    for (const auto& t : FTables) {
      const bool isListed = std::any_of(keys.begin(), keys.end(), [&](const String& k) {
        return AnsiSameText(k, t->TableName.substr(0, MaxDatabaseNameLength));
      });
      if (isListed && !t->IsTemporary()) FTransactionTables.push_back(t.get());
    }
    // Tables in slots 7, 2 and 5 are started as 2, 5, 7, whatever order the caller named them in.
    std::stable_sort(FTransactionTables.begin(), FTransactionTables.end(),
                     [](const TDataTable* a, const TDataTable* b) { return a->GetLockSlot() < b->GetLockSlot(); });
    TScopeExit failed([this] {
      for (TDataTable* t : FTransactionTables) RollbackQuietly(*t);
      FTransactionTables.clear();
      FRestrictedTransaction = false;
      CloseUnusedTables();
    });
    for (TDataTable* t : FTransactionTables) t->StartTransaction();
    failed.Dismiss();
  } else {
    FRestrictedTransaction = false;
    // Taken before the guard is set up, so a lock that could not be had is not released by
    // mistake.
    if (!IsRemote()) FLocks->TransLockAll();
    TScopeExit failed([this] {
      for (const auto& t : FTables) RollbackQuietly(*t);
      if (!IsRemote()) FLocks->TransUnlockAll();
    });
    for (const auto& t : FTables) t->StartTransaction();
    failed.Dismiss();
  }
  // Set only after every start succeeded; a failure above leaves the directory outside a
  // transaction.
  FInTransaction = true;
}

// With endTransaction false the changes are committed but the transaction goes on: its flags, its
// table list and the transaction locks stay.
void TDataDirectory::CommitTransaction(bool forceFlush, bool endTransaction, bool noRequest) {
  if (ReadOnly || !FInTransaction) return;
  if (IsRemote() && !noRequest) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_COMMITTRANS);
    TRemotePacket& request = FSession->GetExchange().GetRequest();
    request.WriteCardinal(RemoteHandle);
    request.WriteBool(endTransaction);
    request.WriteBool(forceFlush);
    FinishRemote();
  }
  if (FRestrictedTransaction) {
    CommitTables(FTransactionTables, forceFlush, endTransaction);
  } else {
    if (!IsRemote()) FLocks->WriteLockAllTables();
    {
      // The inner scope releases the write locks, even after an error, before the transaction
      // locks are given up below.
      TScopeExit unlock([this] {
        if (!IsRemote()) FLocks->WriteUnlockAllTables();
      });
      std::vector<TDataTable*> tables;
      for (const auto& t : FTables) tables.push_back(t.get());
      CommitTables(tables, forceFlush, endTransaction);
    }
    if (!IsRemote() && endTransaction) FLocks->TransUnlockAll();
  }
  if (endTransaction) {
    FInTransaction = false;
    FRestrictedTransaction = false;
    FTransactionTables.clear();
    CloseUnusedTables();
  }
}

// Commits several tables so that all of them or none take effect. If two or more have journaled
// changes, their journals are tied to one master journal, whose commit decides for all.
void TDataDirectory::CommitTables(const std::vector<TDataTable*>& list, bool forceFlush, bool endTransaction) {
  // A copy, because list may be FTransactionTables itself, which the failure guard clears.
  const std::vector<TDataTable*> tables = list;
  std::vector<TDataTable*> joined;
  if (!IsRemote())
    for (TDataTable* t : tables)
      if (t->HasJournaledChanges()) joined.push_back(t);
  // With a single changed table there is nothing to keep in step, so its own commit is enough.
  // Remote tables are never joined and take this path too.
  if (joined.size() < 2) {
    // Goes backwards, so the table started last is committed first.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->CommitTransaction(forceFlush, endTransaction);
    return;
  }
  std::unique_ptr<TMasterJournal> master;
  // Runs on any error up to the master's commit: joined tables take back their prepared commit,
  // tables still in the transaction roll back, and the directory leaves the transaction whatever
  // endTransaction said.
  TScopeExit failed([&] {
    bool allBack = true;
    // The call stands to the left of && so that every table is abandoned, even after one has
    // returned false.
    for (TDataTable* t : joined) allBack = t->AbandonCommit() && allBack;
    // A journal that could not be put back names the master: its next writer rolls it back.
    if (!allBack && master) master->Keep();
    for (TDataTable* t : tables)
      if (t->InTransaction()) RollbackQuietly(*t);
    if (!FRestrictedTransaction && !IsRemote()) FLocks->TransUnlockAll();
    FInTransaction = false;
    FRestrictedTransaction = false;
    FTransactionTables.clear();
  });
  master = std::make_unique<TMasterJournal>(FDirectory, forceFlush || FSession->GetOptions().ForceBufferFlush);
  // Every joined table must carry the master's id before the first one commits, or an interruption
  // could leave some committed with no link to the others.
  for (TDataTable* t : joined) t->PrepareCommit(master->GetId());
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->CommitTransaction(forceFlush, endTransaction);
  master->Commit();
  // Once the master is committed the changes stand, so an error in FinishCommit must not set off
  // the rollback above.
  failed.Dismiss();
  for (TDataTable* t : joined) t->FinishCommit();
}

// Undoes the tables in the reverse of their starting order, then drops the shared lock if the
// transaction covered all tables. The noRequest flag keeps a remote directory from telling the
// server.
void TDataDirectory::RollbackTransaction(bool noRequest) {
  if (ReadOnly || !FInTransaction) return;
  if (IsRemote() && !noRequest) {
    TSessionLock lock(*FSession);
    BeginRemote(REQUEST_ROLLBACKTRANS);
    FSession->GetExchange().GetRequest().WriteCardinal(RemoteHandle);
    FinishRemote();
  }
  if (FRestrictedTransaction) {
    for (auto it = FTransactionTables.rbegin(); it != FTransactionTables.rend(); ++it) (*it)->RollbackTransaction();
  } else {
    for (auto it = FTables.rbegin(); it != FTables.rend(); ++it) (*it)->RollbackTransaction();
    if (!IsRemote()) FLocks->TransUnlockAll();
  }
  FInTransaction = false;
  FRestrictedTransaction = false;
  FTransactionTables.clear();
  // Comes after the flags are reset; by now the tables have left the transaction, so those without
  // users can be closed.
  CloseUnusedTables();
}

// Commits with a forced flush and ends the transaction; without one it does nothing.
void TDataDirectory::CommitPendingTransaction() {
  if (FInTransaction) CommitTransaction(true, true, false);
}
