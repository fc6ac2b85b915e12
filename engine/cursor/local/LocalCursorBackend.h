#pragma once
// A cursor on the table's own files.
#include <vector>

#include "engine/cursor/CursorBackend.h"
#include "engine/cursor/CursorState.h"

class TDataCursor;
class TIndexAppendRun;
class TRecordAppendBlock;
namespace streamformat {
class TStreamWriter;
}  // namespace streamformat

class TLocalCursorBackend final : public TCursorBackend {
 public:
  TLocalCursorBackend(TDataCursor& cursor, const TCursorState& state);

  bool ReadsTableFiles() const override { return true; }

  void Open(bool inExchange) override;
  void BeginClose(std::exception_ptr& failure) override;
  void EndClose() override;
  void Discard() override {}
  void Refresh() override;

  void SetToBegin() override;
  // The first record loaded in `direction` (BufferDirectionNone: alone, nothing read ahead).
  void PositionAtBegin(Byte direction);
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

 private:
  // The record an append wrote, for the view once its edit ends.
  struct TAppended {
    Integer Number;
    bool Reposition;
  };
  void ShowAppended(const TAppended& appended);
  struct TStreamLoad;
  struct TResultRowHashes;
  // A query's private result table, open exclusively without triggers: rows skip the edit bracket.
  bool LeanResultAppend();
  // Row i of a batch into the work buffer with its link, AutoInc values, RecordID and digest.
  void PrepareResultRow(Byte* work, Byte* const* records, size_t i, size_t count, TResultRowHashes& hashes);
  // The rows of a batch whose keys came along, each straight into its image (FillResultRecord).
  void FillResultRows(Byte* const* records, size_t count, const Byte* const* keys, Integer idPart,
                      TRecordAppendBlock& block, TIndexAppendRun& run, TResultRowHashes& hashes);
  // The ordinal-th visible record (SetToRecordNumber) in physical order, on the filtered key list
  // or through the tree.
  bool SetToVisibleOrdinal(Integer n);
  bool SetToListedNumber(Integer n);
  bool SetToTreeNumber(Integer n);
  void WriteStreamRecord(streamformat::TStreamWriter& out, Byte mode, Byte* record, bool deleted,
                         std::vector<Byte>& value);
  void ReadStreamFields(TStreamLoad& load);
  void ReadStreamRecord(TStreamLoad& load, Byte* record);
  void StoreStreamRecord(TStreamLoad& load, Byte* record);
  // Locate through an index whose first fields are the located ones, or by a filter's scan.
  bool LocateByIndex(Integer indexNo, Integer fieldCount, const Byte* values, Integer partialLength,
                     Byte* result);
  bool LocateByScan(Integer fieldCount, const Word* fields, const Byte* values, bool caseInsensitive,
                    Integer partialLength, Byte* result);
  // GetNextRecord's step served from the sequential read's block; false when the ordinary step must
  // take it.
  bool ServeSequentialRecord(Byte* buffer);
  bool ReadSequentialBlock(Integer number);
  // How many records from `number` a filtered view's block takes (at most count); 0 when the
  // view is too sparse there for a block.
  Integer FilteredBlockCount(Integer number, Integer count) const;
  // The view is one the sequential read may serve: physical order, nothing narrowing or computed.
  bool SequentialViewServed() const;
  // Up to max steps served as ServeSequentialRecord serves them, the records after the first
  // straight from the block; the count served.
  Integer ServeSequentialRun(Byte* records, Integer* numbers, Integer max);

  TDataCursor& FCursor;
  TCursorState FState;
};
