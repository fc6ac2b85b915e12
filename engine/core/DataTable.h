#pragma once
// The storage of one open table inside one database directory object: its data, index
// and BLOB files with their caches, its password, and its record, table and semaphore
// locks. Shared by the cursors that open the table through the same directory object.
#include <memory>
#include <vector>

#include <functional>

#include "engine/core/BufferedFile.h"
#include "engine/core/DataFileFormat.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/IndexFileFormat.h"
#include "engine/core/RecordsBitmap.h"
#include "engine/core/Session.h"
#include "platform/rtl/Types.h"

class TDataDirectory;
class TDataTableLocks;
class TDataTable;
struct TTableCreateParams;

// How an open table makes its three files and does what only the file kinds know. The data,
// index and BLOB file units install it; the table raises 11047 when a creator is missing.
struct TTableFileKinds {
  std::function<std::unique_ptr<TBufferedFile>(TDataTable*)> CreateDataFile;
  std::function<std::unique_ptr<TBufferedFile>(TDataTable*)> CreateIndexFile;
  std::function<std::unique_ptr<TBufferedFile>(TDataTable*)> CreateBlobFile;
  // Writes the data file's field descriptors or the index file's index descriptors when
  // forced or modified; true when written. Unset: nothing to write.
  std::function<bool(TBufferedFile& file, bool force)> WriteDescriptors;
  // Fills a new table's data header and field descriptors, and its index descriptors.
  std::function<void(TDataTable& table, const TTableCreateParams& params, const TPasswordCheck& check)> InitDataFile;
  std::function<void(TDataTable& table, const TTableCreateParams& params)> InitIndexFile;
  // An empty index file's descriptors after its recreation (the default layout).
  std::function<void(TBufferedFile& index)> InitRecreatedIndex;
  std::function<void(TBufferedFile& index)> ReloadIndexDescriptors;
  // The data file's part of the remote open reply after its header (password, fields).
  std::function<void(TDataTable& table)> LoadRemoteDataLayout;
  std::function<void(TDataTable& table)> LoadRemoteIndexLayout;
};

// What a new table is made of.
struct TTableCreateParams {
  Cardinal LocaleId = 0;
  Word UserMajorVersion = 0;
  Word UserMinorVersion = 0;
  // The primary index first, then the secondary ones; slot 31 (the text index) may follow
  // as entry 31.
  std::vector<TIndexDesc> Indexes;
  Integer SecondaryCount = 0;
  std::vector<TFieldDesc> Fields;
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
  TDataSession* GetSession() const override;
  bool GetExclusive() const override { return Exclusive; }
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
  bool ReadOnly = false;
  bool ReadOnlyFiles = false;
  bool Temporary = false;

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
  void SetFileNames(bool withTemporary);
  void Open(bool noUser, bool verify);
  void Close(bool discardTemporary, bool noUser);
  bool IsOpen() const { return FOpen; }
  bool GetIndexRecreated() const { return FIndexRecreated; }
  void CreateFiles(const TTableCreateParams& params);
  void DeleteFiles();
  void RenameFiles(const String& targetDirectory, const String& newName, bool toBackup);
  void BackupIndexFile(const String& directory);
  void RestoreIndexFile(const String& directory, bool keepCurrent, bool deleteBackup);
  void EmptyFiles();
  void Empty();
  void EmptyIndexes();

  // --- buffers and headers ---------------------------------------------------------------------
  void FlushBuffers(bool trim, bool dataHeader, bool indexHeader, bool blobHeader, bool flushOS);
  void TouchHeaders(bool data, bool index, bool blob);
  void DiscardBuffers(bool trim, bool reloadHeaders, bool reloadIndexDescs);
  void FlushOSBuffers();
  void ReloadHeaders();
  void VerifyHeaders();
  bool GetRecord(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction, TBuffer*& buffer);
  bool GetIndexPage(TBufferCursor* cursor, Byte indexNumber, Integer pageNumber, TBuffer*& buffer);
  bool GetBlobBlock(TBufferCursor* cursor, Integer number, bool readAhead, Byte direction, TBuffer*& buffer);
  void ReleaseRecord(TBuffer* buffer);
  void ReleaseIndexPage(TBuffer* buffer);
  void ReleaseBlobBlock(TBuffer* buffer);

  // --- password ------------------------------------------------------------------------------------
  void CheckPassword(const Byte* storedValue);
  void GetPasswordDigest(const String& password, Byte* value);
  String GetPassword() const { return FPassword.Password; }
  void EncryptBuffer(Byte* buffer, Integer length);
  void DecryptBuffer(Byte* buffer, Integer length);

  // --- remote layout ----------------------------------------------------------------------------------
  void LoadRemoteLayout();
  void LoadRemoteCounters();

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

  TBufferedFile* GetDataFile() const { return FDataFile.get(); }
  TBufferedFile* GetIndexFile() const { return FIndexFile.get(); }
  TBufferedFile* GetBlobFile() const { return FBlobFile.get(); }
  static TTableFileKinds& FileKinds();
  TDataTableLocks* GetLockEntry() const { return FLockEntry; }
  // 0 without a lock entry.
  Integer GetLockSlot() const;

  // --- locks of the open table (TableLocks.cpp) -------------------------------------------------------
  bool LockRecord(Integer n);
  void UnlockRecord(Integer n);
  bool IsRecordLocked(Integer n) const;
  bool IsRecordUnlockPending(Integer n) const;
  bool LockTable();
  void UnlockTable();
  bool LockSemaphore(Integer n);
  // False for a semaphore this table does not hold.
  bool UnlockSemaphore(Integer n);
  void UnlockAllRecords(bool transactionEnd);
  void UnlockAllSemaphores();
  bool GetTableLocked() const { return FTableLocked; }
  bool GetTableUnlockPending() const { return FTableUnlockPending; }
  bool BeginRead();
  void EndRead();
  bool BeginWrite();
  void EndWrite();
  bool ReloadIfChanged();
  void StartTransaction();
  void CommitTransaction(bool flushOS, bool end);
  void RollbackTransaction();

  // Byte offsets of the data file's lock ranges.
  Int64 RecordLockOffset(Integer n) const;
  Int64 TableLockOffset() const;
  Int64 TableLockLength() const;
  Int64 SemaphoreOffset(Integer n) const;

 private:
  bool HasBlobFile() const;
  [[noreturn]] void Fail(Word code) const;
  bool TryDataLock(bool lock, Int64 offset, Int64 length);
  bool RestrictedTransaction() const;
  void UnlockRecordByte(Integer n);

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
  std::unique_ptr<TBufferedFile> FDataFile;
  std::unique_ptr<TBufferedFile> FIndexFile;
  std::unique_ptr<TBufferedFile> FBlobFile;
  bool FIndexRecreated = false;
  bool FInTransaction = false;
  TDataPassword FPassword;
  bool FOwnsCipher = false;
};
