#pragma once
// What a cursor does differently on its own files and through a server: TDataCursor makes
// the checks both share, then hands the operation to the implementation it chose when it was
// made (TLocalCursorBackend or TRemoteCursorBackend). Per-record steps of the local paths stay
// direct calls on the cursor; an operation here costs one call, not one per record.
#include <cstddef>
#include <exception>
#include <memory>
#include <vector>

#include "engine/core/storage/DataFileFormat.h"
#include "engine/cursor/AppendOptions.h"
#include "engine/cursor/FlushOptions.h"
#include "engine/cursor/IndexAddOptions.h"
#include "engine/cursor/RepairOptions.h"
#include "platform/rtl/Types.h"

class TBlobBuffer;
class TDataCursor;
class TDataTableLocks;
class TFilter;
class TStrings;
struct TFieldDesc;
struct TIndexDesc;
struct TCursorState;
struct TTableCreateParams;
struct TTextCharSet;

class TCursorBackend {
 public:
  virtual ~TCursorBackend() = default;

  // False for a cursor that reaches its table only through a server.
  virtual bool ReadsTableFiles() const = 0;

  // --- life cycle -------------------------------------------------------------------------------
  virtual void Open(bool inExchange) = 0;
  // Before the shared state is dropped; a failure to keep goes to failure.
  virtual void BeginClose(std::exception_ptr& failure) = 0;
  virtual void EndClose() = 0;
  // The cursor is going away for good.
  virtual void Discard() = 0;
  virtual void Refresh() = 0;

  // --- navigation ----------------------------------------------------------------------------------
  // One call per step: a scan's records cost one call each here, as the session's check did.
  virtual void SetToBegin() = 0;
  virtual void SetToEnd() = 0;
  virtual bool SetToRecordNumber(Integer n) = 0;
  virtual void SetToCursor(TDataCursor& other) = 0;
  virtual Word GetCurrentRecord(Byte* buffer, bool lock) = 0;
  virtual Word CloneCurrentRecord(Byte* buffer) = 0;
  virtual Word GetNextRecord(Byte* buffer) = 0;
  virtual Integer GetNextRecords(Byte* records, Integer* numbers, Integer max) = 0;
  virtual Word GetPriorRecord(Byte* buffer) = 0;

  // --- record blocks ------------------------------------------------------------------------------
  virtual Word ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) = 0;
  virtual Word ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records,
                                       Byte* keys, bool returnToBookmark) = 0;
  virtual void RefreshRecordBlock(Integer count, Byte* records, Byte* keys) = 0;
  virtual void AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) = 0;
  virtual void UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) = 0;
  virtual void DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) = 0;
  // --- indexes ------------------------------------------------------------------------------------
  // name: as the caller gave it; null for the slot's own name.
  virtual void ChooseIndex(Integer slot, const String* name) = 0;
  virtual void AddIndex(const TIndexDesc& desc, bool primary, const TIndexAddOptions& options) = 0;
  virtual void DeleteIndex(const String& name) = 0;
  virtual void DeleteAllIndexes() = 0;

  // --- search ------------------------------------------------------------------------------------
  virtual bool FindNearest(const Byte* keyOrRecord, bool asKey, Integer fieldCount, bool nearest,
                           Integer partialLength, Byte* result) = 0;
  virtual void FindKeyPrefix(const Byte* record, Integer fieldCount) = 0;
  virtual bool FindKey(const Byte* record, Byte* result) = 0;
  virtual bool Locate(Integer fieldCount, const Word* fields, const Byte* values, bool caseInsensitive,
                      Integer partialLength, Byte* result) = 0;
  virtual bool SetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld) = 0;

  // --- view ----------------------------------------------------------------------------------------
  virtual Integer GetRecordCount() const = 0;
  virtual Integer GetRecordNumber() const = 0;
  virtual Integer GetPhysicalRecordNumber() const = 0;
  // The range keys are set; the view follows them.
  virtual void ApplyRange(Integer startFieldCount, Integer endFieldCount) = 0;
  virtual void ResetRange() = 0;

  // --- filters -------------------------------------------------------------------------------------
  // A new filter before it joins the list: the server keeps it, or the optimiser levels it here.
  virtual void AddFilter(TFilter& filter, bool estimate) = 0;
  // change: 0 drop, 1 activate, 2 deactivate; filter nil for every filter. The view follows.
  virtual void ChangeFilter(TFilter* filter, Byte change, bool skipServer) = 0;

  // --- edits and locks -------------------------------------------------------------------------------
  virtual void AppendRecord(Byte* record, const TAppendOptions& options) = 0;
  // Rows of a query's private result table, in one batch.
  virtual void AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) = 0;
  virtual void ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition) = 0;
  virtual void DeleteRecord(Byte* record, bool reposition) = 0;
  virtual void CancelRecord() = 0;
  virtual void FlushBuffers(const TFlushOptions& options) = 0;
  virtual void FlushOSBuffers() = 0;
  // After the table took the record lock; readHeld: the read lock was held before.
  virtual void RecordLocked(TDataTableLocks* entry, bool readHeld, bool changed) = 0;
  // Before the table drops the record lock.
  virtual void UnlockingRecord(Integer recordNumber, bool clientOnly) = 0;
  virtual void LockTable() = 0;
  virtual void UnlockTable() = 0;
  virtual bool LockSemaphore(Integer n) = 0;
  virtual bool UnlockSemaphore(Integer n) = 0;
  virtual Int64 GetTableSize() = 0;

  // --- BLOBs -----------------------------------------------------------------------------------------
  virtual void OpenBlob(Integer field, Byte* record, bool localOnly, Integer& size, bool autoFree, bool physical,
                        Byte mode) = 0;
  // The last user of a buffer let it go.
  virtual void BlobFreed(Integer field, Byte* record, bool passThrough, bool physical, const TFieldDesc& desc,
                         TBlobBuffer& blob) = 0;
  virtual void FreeAllBlobs(bool localOnly) = 0;

  // --- the table as a whole ----------------------------------------------------------------------------
  virtual void CreateTable(const TTableCreateParams& params, const TStrings* stopWords,
                           const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                           bool replaceExisting) = 0;
  // After the directory dropped or renamed the closed table.
  virtual void TableDeleted() = 0;
  virtual void TableRenamed(const String& newName) = 0;
  virtual void EmptyTable() = 0;
  // An operation on the table's files themselves (requestCode names it).
  virtual void RequireFiles(Word requestCode) = 0;
  virtual void ReadClosedDataHeader(TTableHeaderImage& header, String& password) = 0;
  virtual void ReadTextIndexParams() = 0;
  // One BLOB field's chain, as the repair checks it.
  virtual bool CheckBlobChain(bool verifyOnly, Integer& firstBlock, bool upgrade, Integer recordID,
                              Integer physicalRecord, Integer blobId) = 0;
  virtual bool RepairTable(const TRepairOptions& options) = 0;
  // definition as the caller gave it; params renumbered and checked, identity the caller's fields.
  virtual void AlterTable(const TTableCreateParams& definition, const TTableCreateParams& params,
                          const std::vector<TFieldDesc>& identity, bool dataLostWanted, bool progressWanted,
                          bool noBackup, const TStrings* stopWords, const TTextCharSet& spaceChars,
                          const TTextCharSet& includeChars, Integer lastAutoInc) = 0;
  virtual void OptimizeTable(const String& indexName, bool noBackup, bool progress) = 0;
  virtual void CopyTable(const String& databaseName, const String& tableName, bool progress, bool copyIndexes) = 0;
  // code: REQUEST_IMPORTTABLE or REQUEST_EXPORTTABLE.
  virtual Integer TransferText(Word code, const String& fileName, char delimiter,
                               std::vector<const TFieldDesc*> fields, const String& dateFormat,
                               const String& timeFormat, char decimalSeparator, bool fieldNames, bool progress) = 0;
  virtual void UpgradeTable(bool steppedProgressWanted, bool logWanted) = 0;
  virtual void SaveToStream(std::vector<Byte>& block, Byte mode, bool progress) = 0;
  virtual void LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress, bool errorHandler) = 0;
};

// Each made in its own folder, so the face names neither implementation.
std::unique_ptr<TCursorBackend> MakeLocalCursorBackend(TDataCursor& cursor, const TCursorState& state);
std::unique_ptr<TCursorBackend> MakeRemoteCursorBackend(TDataCursor& cursor, const TCursorState& state,
                                                        bool noServerCursor);
