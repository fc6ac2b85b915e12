#pragma once
// The storage of one open table inside one database directory object: its data, index
// and BLOB files with their caches, its password, and its record, table and semaphore
// locks. Shared by the cursors that open the table through the same directory object.
//
// What lives where: DataTable.cpp holds the files and the table's life; DataTableLocks.cpp its record,
// table and semaphore locks and its part of transactions; DataTableJournal.cpp the rollback
// journal that makes each flush all or nothing.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/storage/BlobFile.h"
#include "engine/core/file/BufferedFile.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/DataPassword.h"
#include "engine/core/EngineOptions.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/IndexFile.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/core/storage/StorageSession.h"
#include "engine/core/storage/TableFlushOptions.h"
#include "engine/core/storage/TableOpenOptions.h"
#include "platform/rtl/Types.h"

class TDataDirectory;
class TDataTableLocks;
class TReadHoldHeader;
class TRecordLockTable;
struct TRecordLockGeometry;
class TRemotePacket;
class TTableJournal;

// What a new table is made of.
struct TTableCreateParams {
  Cardinal LocaleId = 0;
  Word UserMajorVersion = 0;
  Word UserMinorVersion = 0;
  // The primary index first, then the secondary ones; slot 31 (the text index) may follow
  // as entry 31. Empty: the default primary index on the record identifier; without
  // entry 31 the text-index slot gets its default descriptor.
  std::vector<TIndexDesc> Indexes;
  Integer SecondaryCount = 0;
  // Stored sizes and offsets as table creation lays them out; fields that have none
  // yet are laid out in list order.
  std::vector<TFieldDesc> Fields;
  // -1 is stored as 0.
  Integer FirstAutoInc = 0;
  Integer BlobBlockSize = 512;
  Integer IndexPageSize = 1024;
  String Description;
  String Password;
  bool Encrypted = false;
};

class TDataTable : public TBufferedTable {
 public:
  explicit TDataTable(TDataDirectory* directory);
  ~TDataTable() override;
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // --- context (the buffered files ask these) -------------------------------------------
  // Nullptr without a directory; the whole session is for the callers above storage.
  TDataSession* GetSession() const;
  TStorageSession* GetStorageSession() const;
  TFileOptions GetFileOptions() const override;
  const TEngineLimits& GetLimits() const override { return FLimits; }
  // The file extensions and names of the engine the table was made under.
  const TEngineOptions& GetEngineOptions() const { return FEngineOptions; }
  bool GetExclusive() const override { return FOpenOptions.Exclusive; }
  bool InTransaction() const override { return FInTransaction; }
  bool GetEncrypted() const override;
  TCryptoContext* GetCipher() override;
  // The display name when set, else the table name.
  String GetTableName() const override;
  String GetDatabaseName() const override;
  bool GetWritten() const override { return Written; }
  void SetWritten() override { Written = true; }

  bool IsRemote() const;
  TDataDirectory* GetDirectory() const { return FDirectory; }
  Integer ReadReplyItem(void* buffer, size_t capacity);

  // Set by the directory before the first open (TableName is the key it lists it under).
  String DisplayName;
  // Read-only when its open options ask for it or any of its files refused writing.
  bool IsReadOnly() const { return FReadOnly || FOpenOptions.ReadOnly; }
  // The files could be opened for reading only: the table takes no locks.
  bool GetReadOnlyFiles() const { return FReadOnlyFiles; }

  // --- users -------------------------------------------------------------------------------
  void AddUser() { ++FUseCount; }
  void ReleaseUser() {
    if (FUseCount > 0) --FUseCount;
  }
  SmallInt GetUseCount() const { return FUseCount; }
  void AddLayoutUser() { ++FLayoutUseCount; }
  void ReleaseLayoutUser() {
    if (FLayoutUseCount > 0) --FLayoutUseCount;
  }
  SmallInt GetLayoutUseCount() const { return FLayoutUseCount; }

  // --- life cycle -----------------------------------------------------------------------------
  // How the table opens: its files take theirs from it. Changed only while the table is closed.
  const TTableOpenOptions& GetOpenOptions() const { return FOpenOptions; }
  void SetOpenOptions(const TTableOpenOptions& options) { FOpenOptions = options; }
  bool IsTemporary() const { return FOpenOptions.Temporary; }
  void SetFileNames(bool withTemporary);
  // Uncounted adds no user; Verify checks the files' headers.
  void Open(const TTableOpenOptions& options);
  void Close(bool discardTemporary, bool noUser);
  bool IsOpen() const { return FOpen; }
  bool GetIndexRecreated() const { return FIndexRecreated; }
  // filesGoWithClose: the files of a temporary table are removed by its close.
  void CreateFiles(const TTableCreateParams& params, bool filesGoWithClose = false);
  void DeleteFiles();
  void RenameFiles(const String& targetDirectory, const String& newName, bool toBackup);
  void BackupIndexFile(const String& directory);
  void RestoreIndexFile(const String& directory, bool keepCurrent, bool deleteBackup);
  void EmptyFiles();
  void Empty();
  void EmptyIndexes();

  // --- buffers and headers ---------------------------------------------------------------------
  void FlushBuffers(const TTableFlushOptions& options);
  void TouchHeaders(bool data, bool index, bool blob);
  void DiscardBuffers(bool trim, bool reloadHeaders, bool reloadIndexDescs);
  void FlushOSBuffers();
  void ReloadHeaders();
  void VerifyHeaders();
  // Each file's header verification or repair; 1 for a good header. A table without
  // BLOB fields reports its BLOB header as good. The fixes stay in memory until a flush.
  void RepairHeaders(TBufferCursor* cursor, bool verifyOnly, Byte& dataResult, Byte& indexResult,
                     Byte& blobResult);
  bool GetRecord(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction, TBuffer*& buffer);
  bool GetIndexPage(TBufferCursor* cursor, Byte indexNumber, Integer pageNumber, TBuffer*& buffer);
  bool GetBlobBlock(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction, TBuffer*& buffer);
  void ReleaseRecord(TBuffer* buffer);
  void ReleaseIndexPage(TBuffer* buffer);
  void ReleaseBlobBlock(TBuffer* buffer);
  // Free-standing buffers of the data and index files, cleared; not in any cache.
  std::unique_ptr<TRecord> CreateRecordBuffer();
  void FreeRecordBuffer(std::unique_ptr<TRecord>& buffer) { buffer.reset(); }
  std::unique_ptr<TPage> CreatePage(Byte kind);
  void FreePage(std::unique_ptr<TPage>& page) { page.reset(); }

  // --- password ------------------------------------------------------------------------------------
  void CheckPassword(const Byte* storedValue);
  void GetPasswordDigest(const String& password, Byte* value);
  String GetPassword() const { return FPassword.Password; }
  void EncryptBuffer(Byte* buffer, Integer length);
  void DecryptBuffer(Byte* buffer, Integer length);
  // The stored password value is the enciphered digest when encrypted, else zeros.
  void SetHeaderInfo(Cardinal localeId, Word userMajorVersion, Integer lastAutoInc, Integer blobBlockSize,
                     Integer indexPageSize, const String& description, const String& password, bool encrypted,
                     Word userMinorVersion);

  // --- remote layout ----------------------------------------------------------------------------------
  void LoadRemoteLayout();
  void LoadRemoteCounters();
  // The same four values from a cursor's read-ahead block, read at its current item.
  void LoadRemoteCountersFromBlock(TRemotePacket& block);

  // --- header accessors ---------------------------------------------------------------------------------
  Integer GetRecordCount() const;
  void SetRecordCount(Integer value);
  void IncRecordCount();
  void DecRecordCount();
  Integer GetFieldCount() const;
  Integer GetBlobFieldCount() const;
  Integer GetRecordSize() const;
  Integer GetBlobBlockSize() const;
  Integer GetIndexPageSize() const;
  Cardinal GetLocaleId() const;
  Word GetUserMajorVersion() const;
  Word GetUserMinorVersion() const;
  Byte GetTableVersion() const;
  String GetDescription() const;
  TDateTime GetLastUpdated() const;
  Integer GetNextRecordID() const;
  void SetNextRecordID(Integer value);
  // The next identifier, wrapping from 2,147,483,647 to 1; skipping identifiers still in
  // use is the caller's.
  Integer AllocRecordID();
  Integer GetLastAutoIncValue() const;
  void SetLastAutoIncValue(Integer value);
  Integer AllocBlobID();
  Integer GetFreeRecordHead() const;
  void SetFreeRecordHead(Integer value);
  Integer GetDataChangeCount() const;
  Integer GetIndexChangeCount() const;
  Integer GetBlobChangeCount() const;
  Integer GetPhysicalRecordCount() const;
  Integer GetIndexPageCount() const;
  Integer GetBlobBlockCount() const;
  Int64 GetDataFileSize() const;
  Int64 GetIndexFileSize() const;
  Int64 GetBlobFileSize() const;
  const Byte* GetDataHeader() const;
  const Byte* GetIndexHeader() const;
  const Byte* GetBlobHeader() const;

  // --- descriptor accessors -----------------------------------------------------------------------
  // -1 and -2 give the RecordID and RecordHash descriptors; nullptr outside the fields.
  TFieldDesc* GetFieldDesc(Integer number);
  // Name, description, default and constraint texts of the field at that position.
  void SetFieldDesc(Integer number, const TFieldDesc& desc);
  TFieldDesc* FindFieldDesc(Integer fieldNumber);
  TFieldDesc* FindFieldDescByName(const String& name);
  // -1, -2, the 1-based position, or 0.
  Integer GetFieldNumber(const String& name);
  Integer GetIndexCount() const;
  void SetIndexCount(Integer count);
  bool IsDefaultPrimaryIndex() const;
  const TIndexDesc& GetIndexDesc(Integer slot) const;
  void SetIndexDesc(Integer slot, const TIndexDesc& desc);
  void SetIndexDescTexts(Integer slot, const TIndexDesc& desc);
  void DefinePrimaryIndex(const TIndexDesc& desc);
  void AddIndexDesc(const TIndexDesc& desc);
  // With remove, drops secondary slot 1 to 30; else empties the index.
  void RemoveIndexDesc(Integer slot, bool remove);
  bool IndexExists(const String& name) const;
  Integer GetIndexRootPage(Integer slot) const;
  void SetIndexRootPage(Integer slot, Integer page);
  Integer GetTextIndexPage(Integer slot) const;
  void SetTextIndexPage(Integer slot, Integer page);
  // The chain heads fall back to the next page or block when the chain is empty.
  Integer GetFreePageHead() const;
  void SetFreePageHead(Integer page);
  Integer GetFreeBlockHead() const;
  void SetFreeBlockHead(Integer block);

  TDataFile* GetDataFile() const { return FDataFile.get(); }
  TIndexFile* GetIndexFile() const { return FIndexFile.get(); }
  TBlobFile* GetBlobFile() const { return FBlobFile.get(); }
  TDataTableLocks* GetLockEntry() const { return FLockEntry; }
  // 0 without a lock entry.
  Integer GetLockSlot() const;

  // --- locks of the open table (DataTableLocks.cpp) -----------------------------------------------------
  bool LockRecord(Integer n);
  void UnlockRecord(Integer n);
  bool IsRecordLocked(Integer n) const;
  bool IsRecordUnlockPending(Integer n) const;
  bool LockTable();
  // The table lock in one attempt, false (nothing held) when it is not free at once or a
  // record of this table is locked here; changed tells whether the table was reloaded.
  bool TryLockTable(bool& changed);
  void UnlockTable();
  bool LockSemaphore(Integer n);
  // False for a semaphore this table does not hold.
  bool UnlockSemaphore(Integer n);
  void UnlockAllRecords(bool transactionEnd);
  void UnlockAllSemaphores();
  // For a change of many records: the table's range in the data file, in one attempt, so that
  // their record locks ask the system nothing. Refused (false) while another process holds any
  // of it. Each true is ended by EndBulkChange; records locked meanwhile keep the range held
  // until they are released.
  bool BeginBulkChange();
  void EndBulkChange();
  bool GetTableLocked() const { return FTableLocked; }
  bool GetTableUnlockPending() const { return FTableUnlockPending; }
  bool BeginRead();
  // The same, telling whether the read lock was taken here (none is while any is held).
  bool BeginRead(bool& took);
  void EndRead();
  bool BeginWrite();
  // The success form: commits what was written under the write lock, then releases it; a
  // commit that fails rolls back and releases before its error goes on.
  void EndWrite();
  // The failure form, for scope guards: rolls back what was written under the write lock,
  // then releases it. Raises nothing; what fails is reported.
  void AbortWrite() noexcept;
  bool ReloadIfChanged();
  // --- read snapshots (DataTableSnapshot.cpp) ------------------------------------------------------------
  // One read lock and one change check for every read until the matching EndSnapshot, so
  // that what is read between them is one committed state; nested ones share the first.
  // True when the table had changed (its buffers were dropped).
  bool BeginSnapshot();
  void EndSnapshot();
  bool InSnapshot() const { return FSnapshots > 0; }
  // --- the images the process's sessions share (DataTableSharedCache.cpp) ------------------------------
  TSharedPageCache* GetSharedCache(const TBufferedFile& file, Byte& slot) override;
  const Byte* GetSharedCacheStamp() override;
  bool HoldsWriteLock() const override;
  void StartTransaction();
  void CommitTransaction(bool flushOS, bool end);
  void RollbackTransaction();

  // --- rollback journal (DataTableJournal.cpp) --------------------------------------------------------
  void BeforeFileWrite(TBufferedFile& file, Int64 offset, Integer count) override;
  // The commit point of what was written since the last one.
  void CommitJournal();
  // Puts back what was written since the last commit point. When that fails the journal
  // stays on disk and every later write fails until a retry of the rollback succeeds.
  void RollbackJournal();
  // After a failed write, sync or commit: the files and the buffers back at the last commit
  // point. Raises nothing.
  void DropFailedFlush() noexcept;
  // Rolls back a journal a dead process left, under the table's write lock; true when
  // the files changed (the buffers are then dropped).
  bool RecoverJournal();
  // Empty for tables that keep none (memory, temporary, read-only and remote ones).
  String GetJournalName() const;
  // --- one commit over several tables (DataTableJournal.cpp) -------------------------------------------
  // A table with a journal whose next flush would write something.
  bool HasJournaledChanges();
  // Until FinishCommit or AbandonCommit, the table's flushes leave their journal, which names
  // the master, uncommitted, and the write lock stays held (taken here unless held already).
  void PrepareCommit(UInt64 master);
  // The master committed: the journal is cleared and the write lock taken here released.
  void FinishCommit() noexcept;
  // The master did not commit: what the flush wrote goes back. False when that failed and the
  // journal, which names the master, waits on disk.
  bool AbandonCommit() noexcept;

  // Byte offsets of the data file's lock ranges.
  Int64 RecordLockOffset(Integer n) const;
  Int64 TableLockOffset() const;
  Int64 TableLockLength() const;
  Int64 SemaphoreOffset(Integer n) const;

 private:
  // The plain field of a table-less file; this table answers from its open options.
  using TBufferedTable::Exclusive;

  TTableOpenOptions FOpenOptions;
  // Once a file was found read-only the table stays so, also when it opens again.
  bool FReadOnly = false;
  bool FReadOnlyFiles = false;
  // The settings of the engine that owns the table's session; that engine outlives it.
  const TEngineLimits& FLimits;
  const TEngineOptions& FEngineOptions;

  bool HasBlobFile() const;
  std::array<TBufferedFile*, 3> AllFiles() const { return {FDataFile.get(), FIndexFile.get(), FBlobFile.get()}; }
  [[noreturn]] void Fail(Word code) const;
  bool TryDataLock(bool lock, Int64 offset, Int64 length);
  // The process's record and table locks of the data file; nullptr while it is not open.
  TRecordLockTable* ProcessLocks() const;
  // The header the process's sessions read under their holds of the read region; null without a file.
  TReadHoldHeader* HoldHeader();
  TRecordLockGeometry LockGeometry() const;
  // One attempt through the process's table.
  bool TryRecordLock(Integer n);
  bool TryTableLock();
  // What the process's table still keeps for this table goes (it closes).
  void ForgetProcessLocks() noexcept;
  bool RestrictedTransaction() const;
  void UnlockRecordByte(Integer n);
  void InitIndexFile(const TTableCreateParams& params);
  void RecreateIndexFile();
  void EnableJournal();
  void BeginJournal();
  // The old bytes of a file's header, from its image of the disk when there is one.
  void SaveHeader(Integer which);
  void Journal(TBufferedFile& file, Int64 offset, Integer count);
  // Before the first write of a flush: the old bytes of everything the flush will write.
  // headers: the files whose header the flush writes whatever else it writes.
  void JournalPendingWrites(const std::array<bool, 3>& headers);
  // Puts back a journal a failed rollback left; false when it is still there.
  bool RetryLeftJournal();
  // After the files were put back: buffers, headers and descriptors as the files hold them.
  void ReloadAfterRollback();
  // Releases the write lock of a bracket whose changes are committed or rolled back: a refusal
  // is reported, and the lock stays recorded as held so that the next bracket or the close
  // releases it.
  void ReleaseWriteLock(bool withTransByte) noexcept;

  TDataDirectory* FDirectory;
  SmallInt FUseCount = 0;
  SmallInt FLayoutUseCount = 0;
  bool FOpen = false;
  TDataTableLocks* FLockEntry = nullptr;
  TRecordsBitmap FLockedRecords;
  TRecordsBitmap FUnlockedInTransaction;
  bool FTableLocked = false;
  bool FTableUnlockPending = false;
  TRecordsBitmap FLockedSemaphores;
  std::unique_ptr<TDataFile> FDataFile;
  std::unique_ptr<TIndexFile> FIndexFile;
  std::unique_ptr<TBlobFile> FBlobFile;
  bool FIndexRecreated = false;
  bool FInTransaction = false;
  TDataPassword FPassword;
  std::unique_ptr<TTableJournal> FJournal;
  bool FJournalRestoring = false;
  bool FJournalLive = false;
  // A flush that must reach the disk is running: its journal is synced before the table is written.
  bool FFlushForced = false;
  // A rollback failed: its journal waits on disk to be put back before anything is written.
  bool FJournalLeft = false;
  // The master of the commit under way over several tables, and whether PrepareCommit took the
  // write lock.
  UInt64 FCommitMaster = 0;
  bool FCommitLockTaken = false;
  Integer FSnapshots = 0;
  // The read lock is the snapshot's: read brackets inside it leave it alone.
  bool FSnapshotLock = false;
  // The process's hold of the read region under which this session last read the data header.
  UInt64 FCheckedHold = 0;
  // The shared cache of the data file object it was found on (by its serial).
  TSharedPageCache* FSharedCache = nullptr;
  UInt64 FSharedCacheFile = 0;
  // The same for the header the process's sessions read under their holds.
  TReadHoldHeader* FHoldHeader = nullptr;
  UInt64 FHoldHeaderFile = 0;
  // And for the process's record locks, asked for at each lock and unlock of a record.
  mutable TRecordLockTable* FProcessLocks = nullptr;
  mutable UInt64 FProcessLocksFile = 0;
};
