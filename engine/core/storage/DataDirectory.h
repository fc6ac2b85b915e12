#pragma once
// One open database of a session: a directory, the in-memory database "Memory", or a
// database of a remote server; its lock file, open tables, cursors, statements and
// transaction state.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/storage/DirectoryMember.h"
#include "engine/core/storage/StorageSession.h"
#include "engine/core/storage/TableCloseOptions.h"
#include "engine/core/storage/TableOpenOptions.h"
#include "engine/core/sys/SafeObject.h"
#include "platform/rtl/Types.h"

class TDataTable;
class TDataDirectoryLocks;
class TTempTableRecords;
class TStrings;
struct TTableCreateParams;

inline constexpr size_t MaxDatabaseNameLength = 60;

using TDirectoryProgressEvent = std::function<void(const String& text, Word percent)>;
using TDirectoryMessageEvent = std::function<void(const String& text)>;

class TDataDirectory : public TSafeObject {
 public:
  TDataDirectory(TStorageSession* session, const String& directory, const String& databaseName);
  ~TDataDirectory() override;

  // The whole session, for the callers above storage.
  TDataSession* GetSession() const { return FSession->GetDataSession(); }
  TStorageSession* GetStorageSession() const { return FSession; }
  const String& GetDatabaseName() const { return FDatabaseName; }
  const String& GetDirectory() const { return FDirectory; }
  String GetDisplayName() const;
  bool IsMemory() const;
  bool IsRemote() const;
  void CheckWritable(const String& tableName) const;
  Int64 GetServerVersion() const;
  Integer GetProgressStep() const;

  Cardinal RemoteHandle = 0;
  // The database component the engine hooks made to hand this database to event handlers.
  std::unique_ptr<TObject> TriggerDatabaseComponent;
  bool ReadOnly = false;
  // What the session's rights hook granted on this database (bit i: right i); 0 until asked.
  Cardinal Rights = 0;
  bool KeepTablesOpen = false;
  Word UseCount = 0;

  TDataDirectoryLocks* GetLocks() const { return FLocks.get(); }

  // --- members ---------------------------------------------------------------------------
  // Members unregister themselves when they go; the destructor deletes those still here.
  void AddCursor(IDirectoryMember* cursor);
  void RemoveCursor(IDirectoryMember* cursor);
  void AddStatement(IDirectoryMember* statement);
  void RemoveStatement(IDirectoryMember* statement);
  const std::vector<IDirectoryMember*>& GetCursors() const { return FCursors; }
  const std::vector<IDirectoryMember*>& GetStatements() const { return FStatements; }
  // Server side, after a reconnection: every registered cursor and statement calls back on the
  // new connection thread. The directory's own handlers reach it through the session.
  void SetHandlerOwner(TObject* connectionThread);

  // --- tables ------------------------------------------------------------------------------
  void GetTableNames(TStrings& list);
  bool TableExists(const String& name, bool openOnly, bool temporary);
  // The name is recorded beside the database until its table is gone, so that the next open
  // removes what a killed process left.
  String MakeTempTableName();
  // A temporary table's name that MakeTempTableName gave and that is still recorded.
  bool MadeTempName(const String& tableName, bool temporary) const;
  // For a folder of result tables: the records of a few gone tables stay for the next names.
  void KeepTempRecordsForReuse();
  // For a step that renamed such a table away; deleting it through here releases it too.
  void ReleaseTempTable(const String& tableName);
  // A work file (a name inside the folder) recorded the same way while it is made and used;
  // false when it could not be (a memory or read-only database, or recorded already).
  bool RecordWorkFile(const String& fileName);
  // After the file is gone; a file still there keeps its record for the next open.
  void ReleaseWorkFile(const String& fileName);
  // The listed table of that name, or nullptr.
  TDataTable* FindTable(const String& tableName, bool temporary = false) const;
  TDataTable* OpenTable(const String& tableName, const String& displayName, const TTableOpenOptions& options);
  // filesGoWithClose: a temporary table's files are removed by its last close, as an opened one's are.
  TDataTable* CreateTable(const String& tableName, const String& displayName, bool exclusive, bool temporary,
                          const TTableCreateParams& params, bool filesGoWithClose = false);
  // An opener closes with the flags it opened with.
  void CloseTable(TDataTable* table, const TTableCloseOptions& options = {});
  void CloseTable(const String& tableName, bool temporary = false);
  void RenameTable(const String& tableName, const String& newName, bool temporary = false);
  void DeleteTable(const String& tableName, bool temporary = false);
  Integer GetTableCount() const { return Integer(FTables.size()); }
  TDataTable* GetTable(Integer index) const { return FTables[index].get(); }

  // --- transactions ---------------------------------------------------------------------------
  // An empty list is a transaction over every table.
  void StartTransaction(bool noRequest, const std::vector<String>* tables = nullptr);
  void CommitTransaction(bool forceFlush, bool endTransaction, bool noRequest);
  void RollbackTransaction(bool noRequest);
  void CommitPendingTransaction();
  bool InTransaction() const { return FInTransaction; }
  bool IsRestrictedTransaction() const { return FRestrictedTransaction; }
  const std::vector<TDataTable*>& GetTransactionTables() const { return FTransactionTables; }

  // --- remote plumbing ----------------------------------------------------------------------------
  // A request of this code on the session; the caller writes its items.
  void BeginRemote(Word code);
  // Sends it and checks the reply, passing progress and log callbacks to the handlers below.
  void FinishRemote();
  void SetProgressHandler(TDirectoryProgressEvent h) { FOnProgress = std::move(h); }
  void SetMessageHandler(TDirectoryMessageEvent h) { FOnMessage = std::move(h); }
  void DoProgress(const String& text, Word percent);
  void DoMessage(const String& text);

 private:
  bool Find(const String& tableName, bool temporary, size_t& index) const;
  void InsertTable(std::unique_ptr<TDataTable> table);
  std::unique_ptr<TDataTable> DetachTable(TDataTable* table);
  // Takes an unused table out of the directory, closed; raises 11013 while it is in use.
  std::unique_ptr<TDataTable> DetachClosedTable(TDataTable* table);
  void CloseUnusedTables();
  void CloseAndFree(TDataTable* table);
  // Flushes the tables of a commit, the last first; two or more with changes commit as one
  // through a master journal, and a failure then rolls the whole transaction back.
  void CommitTables(const std::vector<TDataTable*>& tables, bool forceFlush, bool endTransaction);
  [[noreturn]] void Fail(Word code, const String& tableName) const;

  TStorageSession* FSession;
  String FDatabaseName;
  // Asked at every open, lookup and file name the directory makes: the name never changes.
  const bool FMemory;
  String FDirectory;
  const String FTempNamePrefix;
  std::unique_ptr<TDataDirectoryLocks> FLocks;
  std::unique_ptr<TTempTableRecords> FTempTables;  // not for memory, remote or read-only databases
  std::vector<std::unique_ptr<TDataTable>> FTables;  // sorted by name
  std::vector<TDataTable*> FTransactionTables;
  std::vector<IDirectoryMember*> FCursors;
  std::vector<IDirectoryMember*> FStatements;
  bool FInTransaction = false;
  bool FRestrictedTransaction = false;
  TDirectoryProgressEvent FOnProgress;
  TDirectoryMessageEvent FOnMessage;
};
