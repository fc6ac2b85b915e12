#pragma once
// A cursor whose table a server holds: each operation is one exchange of the wire catalogue's
// items through the cursor's session.
#include <functional>
#include <vector>

#include "engine/cursor/CursorBackend.h"
#include "engine/cursor/CursorState.h"

class TDataCursor;
class TRemotePacket;

class TRemoteCursorBackend final : public TCursorBackend {
 public:
  // noServerCursor: the server's handle arrives later (TDataCursor::ReadOpenInfo).
  TRemoteCursorBackend(TDataCursor& cursor, const TCursorState& state, bool noServerCursor);

  bool ReadsTableFiles() const override { return false; }

  void Open(bool inExchange) override;
  void BeginClose(std::exception_ptr& failure) override;
  void EndClose() override {}
  void Discard() override;
  void Refresh() override;

  void SetToBegin() override;
  void SetToEnd() override;
  bool SetToRecordNumber(Integer n) override;
  void SetToCursor(TDataCursor& other) override;
  Word GetCurrentRecord(Byte* buffer, bool lock) override;
  Word CloneCurrentRecord(Byte* buffer) override;
  Word GetNextRecord(Byte* buffer) override;
  Integer GetNextRecords(Byte* records, Integer* numbers, Integer max) override;
  Word GetPriorRecord(Byte* buffer) override;

  Word ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) override;
  Word ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) override;
  Word ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records, Byte* keys,
                               bool returnToBookmark) override;
  void RefreshRecordBlock(Integer count, Byte* records, Byte* keys) override;
  void AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) override;
  void UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) override;
  void DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) override;
  void ChooseIndex(Integer slot, const String* name) override;
  void AddIndex(const TIndexDesc& desc, bool primary, const TIndexAddOptions& options) override;
  void DeleteIndex(const String& name) override;
  void DeleteAllIndexes() override;
  bool FindNearest(const Byte* keyOrRecord, bool asKey, Integer fieldCount, bool nearest,
                    Integer partialLength, Byte* result) override;
  void FindKeyPrefix(const Byte* record, Integer fieldCount) override;
  bool FindKey(const Byte* record, Byte* result) override;
  bool Locate(Integer fieldCount, const Word* fields, const Byte* values, bool caseInsensitive,
               Integer partialLength, Byte* result) override;
  bool SetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld) override;
  Integer GetRecordCount() const override;
  Integer GetRecordNumber() const override;
  Integer GetPhysicalRecordNumber() const override;
  void ApplyRange(Integer startFieldCount, Integer endFieldCount) override;
  void ResetRange() override;
  void AddFilter(TFilter& filter, bool estimate) override;
  void ChangeFilter(TFilter* filter, Byte change, bool skipServer) override;
  void AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) override;
  void AppendRecord(Byte* record, const TAppendOptions& options) override;
  void ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) override;
  void DeleteRecord(Byte* record, bool reposition) override;
  void CancelRecord() override;
  void FlushBuffers(const TFlushOptions& options) override;
  void FlushOSBuffers() override;
  void RecordLocked(TDataTableLocks* entry, bool readHeld, bool changed) override;
  void UnlockingRecord(Integer recordNumber, bool clientOnly) override;
  void LockTable() override;
  void UnlockTable() override;
  bool LockSemaphore(Integer n) override;
  bool UnlockSemaphore(Integer n) override;
  Int64 GetTableSize() override;
  void OpenBlob(Integer field, Byte* record, bool localOnly, Integer& size, bool autoFree, bool physical,
                 Byte mode) override;
  void BlobFreed(Integer field, Byte* record, bool passThrough, bool physical, const TFieldDesc& desc,
                  TBlobBuffer& blob) override;
  void FreeAllBlobs(bool localOnly) override;
  void CreateTable(const TTableCreateParams& params, const TStrings* stopWords,
                    const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                    bool replaceExisting) override;
  void TableDeleted() override;
  void TableRenamed(const String& newName) override;
  void EmptyTable() override;
  void RequireFiles(Word requestCode) override;
  void ReadClosedDataHeader(TTableHeaderImage& header, String& password) override;
  void ReadTextIndexParams() override;
  bool CheckBlobChain(bool verifyOnly, Integer& firstBlock, bool upgrade, Integer recordID, Integer physicalRecord,
                      Integer blobId) override;
  bool RepairTable(const TRepairOptions& options) override;
  void AlterTable(const TTableCreateParams& definition, const TTableCreateParams& params,
                   const std::vector<TFieldDesc>& identity, bool dataLostWanted, bool progressWanted,
                   bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                   const TTextCharSet& includeChars, Integer lastAutoInc) override;
  void OptimizeTable(const String& indexName, bool noBackup, bool progress) override;
  void CopyTable(const String& databaseName, const String& tableName, bool progress, bool copyIndexes) override;
  Integer TransferText(Word code, const String& fileName, char delimiter,
                        std::vector<const TFieldDesc*> fields, const String& dateFormat,
                        const String& timeFormat, char decimalSeparator, bool fieldNames, bool progress) override;
  void UpgradeTable(bool steppedProgressWanted, bool logWanted) override;
  void SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) override;
  void LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress, bool errorHandler) override;

  // --- the exchange's building blocks (TRemoteTableMaintenance sends through them too) ---------
  TDataCursor& Cursor() const { return FCursor; }
  // One remote operation: the handle (and the position when positional), the items `items`
  // writes, then the reply read by `reply`.
  void RemoteCall(Word code, bool positional, const std::function<void()>& items,
                  const std::function<void(TRemotePacket& reply)>& reply);
  void PutByteItem(Byte value);
  void PutIntegerItem(Integer value);
  void PutTextItem(const String& text);
  // The remote branch of an operation whose request is not built here.
  [[noreturn]] void RemoteNotAvailable(Word requestCode) const;

 private:
  // The cursor's position items of a positional request.
  static void PutPosition(TDataCursor& cursor, const TCursorViewState& view);
  // The modified BLOB buffers that go with a record write.
  void PutChangedBlobs();
  void DropClientLock(Integer physicalRecord);
  // The record as the server sees it: our BLOB handles replaced by the server's.
  Byte* ServerBlobHandles(const Byte* record, std::vector<Byte>& copy) const;
  // The exchanges behind the operations above; each holds the session for one request.
  void OpenRequest(bool inExchange);
  void SimpleRequest(Word code);
  void PositionRequest(Word code);
  bool SetToRecordNumberRequest(Integer n);
  bool SetToBookmarkRequest(const Byte* bookmark, bool restore, bool readLockHeld);
  Word CurrentRecord(Word code, Byte* buffer, bool lock);
  // A step's record, from the read-ahead block while it lasts.
  Word ReadRecord(Word code, Byte* buffer);
  void AddFilterRequest(TFilter& filter, bool estimate);
  void FilterChange(Word code, TFilter* filter, bool skipServer);
  // A block read: the handle, the items `items` writes, then the records and their bookmarks.
  Word ReadBlock(Word code, const std::function<void()>& items, Integer& count, Byte* records, Byte* keys);
  // One record written from its field value entries.
  void WriteBlock(Word code, Integer& count, const Byte* fieldValues, Byte* key, Byte* record);
  // A block of records and their bookmarks sent for refreshing or deleting; `reply` reads what
  // follows the position.
  void SendRecordBlock(Word code, Integer count, const Byte* records, const Byte* keys,
                       const std::function<void(TRemotePacket& reply)>& reply);
  void Append(Byte* record, bool reposition);
  void Modify(Byte* record, bool unlock, bool reposition);
  void Delete(Byte* record, bool reposition);
  void SetRange(const Byte* startKey, Integer startCount, const Byte* endKey, Integer endCount);
  // Also the client's copy of the table's descriptors and the selected index.
  void SetIndexName(const String& name, Integer slot);
  void AddIndexRequest(Word code, const TIndexDesc& desc, bool dataLost, bool progress);
  void DeleteIndexRequest(Word code, const String& name);

  TDataCursor& FCursor;
  TCursorState FState;
};
