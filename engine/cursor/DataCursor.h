#pragma once
// The engine's cursor over one table of one database, local or remote: the face every caller
// uses. Its state lives in members of their own types (view, filters, edits, layout, remote
// exchange, ...); what differs between a cursor on the table's files and one through a server is
// done by its TCursorBackend. Each concern file (CursorView.cpp, CursorEdits.cpp, ...) holds the
// face's members of that concern and both implementations of them.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/file/BufferedFile.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DirectoryMember.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/LocaleStringList.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/sys/SafeObject.h"
#include "engine/cursor/AppendOptions.h"
#include "engine/cursor/CursorBackend.h"
#include "engine/cursor/CursorEditState.h"
#include "engine/cursor/CursorEventHandlers.h"
#include "engine/cursor/CursorFieldLayout.h"
#include "engine/cursor/CursorFilterOptions.h"
#include "engine/cursor/CursorFilterSet.h"
#include "engine/cursor/CursorOpenOptions.h"
#include "engine/cursor/CursorOpenState.h"
#include "engine/cursor/CursorRemoteState.h"
#include "engine/cursor/CursorResultTable.h"
#include "engine/cursor/CursorScan.h"
#include "engine/cursor/CursorScanSteps.h"
#include "engine/cursor/CursorState.h"
#include "engine/cursor/CursorSteps.h"
#include "engine/cursor/CursorSwitches.h"
#include "engine/cursor/CursorViewState.h"
#include "engine/cursor/Filter.h"
#include "engine/cursor/FilterChange.h"
#include "engine/cursor/FlushOptions.h"
#include "engine/cursor/IndexAddOptions.h"
#include "engine/cursor/IndexTree.h"
#include "engine/cursor/KeyBounds.h"
#include "engine/cursor/KeyProbeMemo.h"
#include "engine/cursor/Keys.h"
#include "engine/cursor/LoadedRecordImage.h"
#include "engine/cursor/RecordIDAllocation.h"
#include "engine/cursor/RecordImageBatch.h"
#include "engine/cursor/RecordImageBlocks.h"
#include "engine/cursor/RepairOptions.h"
#include "engine/cursor/SequentialReadBlock.h"
#include "engine/cursor/ServedCursor.h"
#include "engine/cursor/TextIndexParams.h"
#include "engine/expr/ExpOwner.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpVerifier.h"
#include "platform/rtl/Types.h"

class TDataDirectory;
class TDenseLeafRuns;
class TIndexAppendRun;
class TIndexBuildKeys;
class TDataSession;
class TStrings;

inline constexpr Integer MaxCursorTableNameLength = 60;
inline constexpr Integer MaxCursorFieldNameLength = 60;
inline constexpr Integer BlobBlockHeaderBytes = 18;

class TDataCursor final : public TSafeObject,
                    public TBufferCursor,
                    public IKeyRecordSource,
                    public IExpParserOwner,
                    public IExpVerifierOwner,
                    public IExpErrorNames,
                    public IExpColumnSource,
                    public IDirectoryMember,
                    private ICursorSteps,
                    private ICursorScanSteps,
                    private ICursorResultTable,
                    private IServedCursor {
 public:
  // noServerCursor: a remote cursor whose server handle arrives later (ReadOpenInfo).
  TDataCursor(TDataDirectory* database, bool noServerCursor);
  // A cursor for one table: every later open, and the table operations of a closed cursor, use
  // these options.
  TDataCursor(TDataDirectory* database, const TCursorOpenOptions& options);
  ~TDataCursor() override;
  TDataCursor(const TDataCursor&) = delete;
  TDataCursor& operator=(const TDataCursor&) = delete;

  // --- names and context --------------------------------------------------------------------
  void SetTableName(const String& name);
  const String& GetTableName() const { return FOptions.TableName; }
  void SetDisplayName(const String& name);
  String GetDisplayName() const;
  TDataDirectory* GetDatabase() const { return FDatabase; }
  TDataSession* GetSession() const;
  bool IsRemote() const;
  TDataTable* GetTable() const { return FTable; }
  // The table takes part in its database's transaction; a restricted transaction leaves the
  // tables it does not list to be written as outside one.
  bool TableInTransaction() const;
  // What only a server asks of the cursor it serves to a client.
  IServedCursor& Served() { return *this; }
  const IServedCursor& Served() const { return *this; }
  Integer GetServerVersion() const;
  Integer GetProgressStep() const;

  // --- options (set while closed, read by OpenCursor) ------------------------------------------
  void SetOpenOptions(const TCursorOpenOptions& options);
  TCursorOpenOptions GetOpenOptions() const;
  Cardinal GetRemoteHandle() const { return FRemote.Handle; }
  bool GetExclusive() const { return FOptions.Exclusive; }
  bool GetReadOnly() const { return FOptions.ReadOnly; }
  bool GetTemporary() const { return FOptions.Temporary; }
  bool IsResultCursor() const { return FSwitches.ResultCursor; }
  bool IsSourceCursor() const { return FOptions.SourceCursor; }
  // Switches that hold while open too.
  void SetKeepRecordIDs(bool on) { FSwitches.KeepRecordIDs = on; }
  // The new table of an alteration or upgrade, built on this side: opened without verification.
  void SetAlterTarget(bool on) { FSwitches.AlterTarget = on; }
  Integer GetReadAheadCount() const { return FSwitches.ReadAheadCount; }
  void SetReadAheadCount(Integer count) { FSwitches.ReadAheadCount = count; }
  // Made by the database components for trigger handlers; freed by closing.
  std::unique_ptr<TObject> TriggerRecord;

  // --- life cycle -------------------------------------------------------------------------------
  void OpenCursor(bool inExchange = false);
  // Takes the options for this and every later open.
  void OpenCursor(const TCursorOpenOptions& options, bool inExchange = false);
  void CloseCursor(bool final);
  bool GetActive() const { return FOpenState.Active; }
  void CheckClosed() const;
  void CheckOpen() const;
  void CheckExclusive() const;
  void CheckWritable() const;
  void CommitPendingTransaction();
  // Items of a reply that describe a result cursor the server opened.
  void ReadOpenInfo();

  // --- change snapshot ------------------------------------------------------------------------
  void SaveChangeCounters();
  bool TableChanged() const;
  void CheckForChanges();
  void Resync();
  void BeginRead();
  void EndRead();
  void RefreshIfChanged();
  void Refresh();
  // What SQL's planner and executor and a filter's evaluation reach beyond the face's routines
  // (CursorScan.h): taken once per statement, lookup or filter step.
  TCursorScan Scan() { return TCursorScan(*this, FView, *this); }
  // What a statement does to the cursor holding its result (CursorResultTable.h).
  ICursorResultTable& ResultTable() { return *this; }

  // --- keys of the current index (Keys.cpp) ------------------------------------------------------
  const TDataCursorKeys& GetKeys() const { return FKeys; }
  // The index routines take a cursor for its keys.
  operator const TDataCursorKeys&() const { return FKeys; }
  const TCursorIndexInfo& GetKeyIndex() const { return FKeys.GetKeyIndex(); }
  bool IsPhysicalOrder() const { return FKeys.IsPhysicalOrder(); }
  Integer GetKeySize() const { return FKeys.GetKeySize(); }
  void BuildKey(const Byte* record, Byte* key) const { FKeys.BuildKey(record, key); }
  int CompareKeys(const Byte* a, const Byte* b, Integer length) const { return FKeys.CompareKeys(a, b, length); }
  bool KeyMatchesCurrent(const Byte* key, Integer length) const { return FKeys.KeyMatchesCurrent(key, length); }
  void PadKeyLow(Byte* key, Integer length) const { FKeys.PadKeyLow(key, length); }
  void PadKeyHigh(Byte* key, Integer length) const { FKeys.PadKeyHigh(key, length); }
  void GetLowestKey(Byte* buffer) const { FKeys.GetLowestKey(buffer); }
  void GetHighestKey(Byte* buffer) const { FKeys.GetHighestKey(buffer); }

  // --- visible set, positions and ranges (CursorView.cpp) ---------------------------------------
  Integer GetIndexNumber() const { return FView.IndexNo; }
  // 0..30, 31 (text index) or 255 (physical order); only switches the key index.
  void SelectIndex(Integer indexNo);
  // Within an edit the table's index definitions hold still: an index the edit selected already
  // is not described again, which costs more than the key built with it. Edits nest.
  void BeginEditSelections();
  void EndEditSelections();
  void SelectIndexForEdit(Integer indexNo);
  bool GetBOF() const { return FView.AtBOF; }
  bool GetEOF() const { return FView.AtEOF; }
  Integer GetOrdinal();
  Integer GetRangeLow() const { return FView.RangeLow; }
  Integer GetRangeHigh() const { return FView.RangeHigh; }
  bool GetRanged() const { return FView.Ranged; }
  // Set while filters are active or physical order is selected.
  bool GetBitmapView() const { return FView.BitmapView; }
  void ComputeRangeBounds();
  Integer GetRecordCount() const;
  Integer GetRecordNumber() const;
  Integer GetPhysicalRecordNumber() const;
  Integer GetTableRecordCount() const;
  // start and end are record buffers, or keys with asKeys; either may be null.
  void SetRange(const Byte* start, Integer startFieldCount, const Byte* end, Integer endFieldCount, bool asKeys);
  void ResetRange();
  void RecomputeView();
  void Reposition();
  void SetEmpty();
  // Not deleted, key inside the range, every active filter true; keeps the bitmaps current.
  bool RecordPassesView(Integer physicalRecord, const Byte* record);
  // Every active filter's bits say what testing a record would, the table unchanged since they
  // were set: a record read now passes the filters exactly when its bit is set.
  bool FilterBitsStand() const;
  // Puts the cursor on a live record (its key and record loaded), or the empty state. Local
  // cursors only (a server's own among them). A record the view hides is a place between its
  // neighbours: the next step goes to the visible record after it, the prior to the one before.
  void SetCurrentRecord(Integer physicalRecord);
  // The stored bytes of a record this cursor has just read in a block, for the edit that follows
  // to find in the cache. Taken only inside a transaction, which keeps other writers away.
  void OfferRecordImage(Integer physicalRecord, const Byte* image, Integer size);
  // The position as it stands, current record or not (what a server reports to its client).
  const TCursorViewState& GetViewState() const { return FView; }

  // --- navigation and current record (CursorNavigation.cpp) -----------------------------------------
  void MoveToFirst();
  void MoveToLast();
  void MoveBy(Integer n);
  // One step of a walk: after a resynchronisation that lost the current record, the record the
  // cursor landed on is itself the step that way.
  void StepOnce(bool forward);
  // direction 0 where it stands, 1 forward, 2 backward.
  void LoadCurrentRecord(Byte direction);
  void SettleOnVisible(Byte direction);
  // On the first key of a filter's key list: no visible record lies before the current one.
  bool OnFirstListedKey() const;
  void SetToBegin();
  void SetToEnd();
  bool SetToRecordNumber(Integer n);
  void SetToCursor(TDataCursor& other);
  void SetToPhysicalRecord(Integer n);
  // Result codes 0, ZDB_BOF, ZDB_EOF, ZDB_NOCURRREC; buffer may be null (move only).
  Word GetCurrentRecord(Byte* buffer, bool lock);
  Word CloneCurrentRecord(Byte* buffer);
  Word GetNextRecord(Byte* buffer);
  // Sequential read is on and this view is one its blocks serve; any other view is read through
  // the cache.
  bool SequentialBlocksServeView() const;
  Word GetPriorRecord(Byte* buffer);
  void ClearRecord(Byte* buffer) const;
  void InitRecordDefaults(Byte* buffer);
  // Slots are 1-based; slot i is keys + (i-1) * key size and records + (i-1) * record size.
  // Returns the last slot filled; result is 0 or ZDB_EOF (ZDB_BOF backward).
  Integer FillNextRecords(Integer firstSlot, Integer count, Byte* keys, Byte* records, Word& result);
  // Fills from slot count down to firstSlot; returns how many were filled, moved to the
  // front of the arrays (from firstSlot on) when toFront is set.
  Integer FillPriorRecords(Integer firstSlot, Integer count, Byte* keys, Byte* records, bool toFront, Word& result);
  // direction 1 forward, 2 backward.
  Integer CountPhysicalRun(Integer count, Byte direction);

  // --- index management (CursorIndexes.cpp) --------------------------------------------------------
  // The descriptor is copied; the copy gets the key size and field count.
  void AddPrimaryIndex(const TIndexDesc& desc, const TIndexAddOptions& options = {});
  void AddSecondaryIndex(const TIndexDesc& desc, const TIndexAddOptions& options = {});
  void DeleteIndex(const String& name);
  void DeleteIndexByNumber(Integer n, bool rebuildPrimary);
  void DeleteAllIndexes();
  void RebuildPrimaryIndex();
  void ResetIndexesAfterRecreate();
  void SetIndexName(const String& name);
  // 255 selects physical order.
  void SetIndexNumber(Integer n);
  // The number of secondary indexes.
  Integer GetIndexCount() const;
  bool IsUniqueIndex(Integer n) const;
  bool IsDefaultPrimaryIndex() const;
  void SetIndexCount(Integer count);

  // --- search and locate (CursorSearch.cpp) -------------------------------------------------------------
  // True when an entry equal to key over the whole key size was found.
  bool FindKeyPosition(const Byte* key, bool nearest, bool keepEnds);
  // keyOrRecord is a key with asKey, else a record buffer; result may be null.
  bool FindNearest(const Byte* keyOrRecord, bool asKey, Integer fieldCount, bool nearest, Integer partialLength,
                   Byte* result);
  void FindKeyPrefix(const Byte* record, Integer fieldCount);
  bool FindKey(const Byte* record, Byte* result);
  // fields: fieldCount 1-based field numbers (1..128); partialLength: characters of the
  // last field, 0 for whole values; result may be null.
  bool Locate(Integer fieldCount, const Word* fields, const Byte* values, bool caseInsensitive,
              Integer partialLength, Byte* result);

  // --- record edits and triggers (CursorEdits.cpp) -----------------------------------------------
  void AppendRecord(Byte* record, const TAppendOptions& options = {});
  void ModifyRecord(Byte* record, bool unlock, bool skipKeyCheck, bool reposition);
  void DeleteRecord(Byte* record, bool reposition);
  void CancelRecord();
  void CheckConstraints(const Byte* record);
  void AssignAutoIncValues(Byte* record, bool final);
  void AssignRecordID(Byte* record, bool final);
  void ComputeRecordHash(const Byte* record, TMD5Digest& digest) const;
  // The same for count records, several computed side by side.
  void ComputeRecordHashes(const Byte* const* records, size_t count, TMD5Digest* digests) const;
  void FlushBuffers(const TFlushOptions& options);
  void FlushOSBuffers();

  // --- cursor locks and change detection (CursorLocks.cpp) -----------------------------------------
  // 0 locks the current record.
  void LockRecord(Integer recordNumber);
  void UnlockRecord(Integer recordNumber, bool clientOnly);
  void LockTable();
  void UnlockTable();
  bool LockSemaphore(Integer n);
  bool UnlockSemaphore(Integer n);
  Int64 GetTableSize() const;
  void BeginWrite();
  void EndWrite();
  // The failure form of EndWrite: what was written under the lock is rolled back.
  void AbortWrite() noexcept;

  // --- BLOB access (CursorBlobs.cpp) ----------------------------------------------------------------
  static constexpr Integer MaxOpenBlobs = 128;
  void OpenBlob(Integer field, Byte* record, bool localOnly, Integer& size, bool autoFree, bool physical,
                Byte mode);
  void FreeBlob(Integer field, Byte* record, bool passThrough, bool physical);
  void GetBlob(Integer field, const Byte* record, bool physical, Integer& count, Integer length, void* destination,
               Integer offset);
  void PutBlob(Integer field, Byte* record, bool physical, Integer length, const void* source, Integer offset);
  void TruncateBlob(Integer field, Byte* record, bool physical, Integer size);
  Integer GetBlobSize(Integer field, const Byte* record, bool physical);
  // value is a BLOB slot's first four bytes; 10030 unless it names an open buffer of this cursor.
  TBlobBuffer* CheckBlobHandle(Integer value, Integer& position) const;
  void FreeAllBlobs(bool all, bool localOnly);
  void FreeRecordBlobs(Byte* record);
  void ReleaseRecordBlobs(Byte* record, bool physical);
  void EmptyRecordBlobs(Byte* record);
  void OpenTriggerBlobs(Byte* record, bool physical);
  void AssignBlobIds(Byte* record, bool physical);
  bool WriteBlobs();
  void StoreBlobBlocks(Byte* record, bool physical);

  // --- the remote exchange (CursorRemote.cpp) ---------------------------------------------------
  void LockSession();
  void UnlockSession();
  void CheckConnected();
  void SetRequestCode(Word code);
  void ClearRequest();
  void PutItem(const void* data, Integer length);
  void FinishRequest();
  void SendRequestOnce();
  // The final reply code, after serving the server's callbacks.
  Word ReceiveReply();
  // One send and receive, and after a transport failure one reconnect and resend.
  void SendRequest();
  void CheckReplyError();
  Integer GetItem(void* destination, Integer capacity);
  void ReadPosition();
  void LoadReadAheadBlock();
  Integer GetBlockItem(void* destination, Integer capacity);
  Integer SkipBlockItem();
  Integer GetRemainingBlock() const;
  void ReadBlockPosition();
  bool NeedsFetch(Word code) const;
  Word GetLastRequestCode() const;

  // --- record blocks (CursorRecordBlocks.cpp) ------------------------------------------------------
  // records: count x record size; keys: count x key size. count is in/out.
  Word ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys);
  Word ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys);
  Word ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys);
  Word ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys);
  Word ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys);
  Word ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records, Byte* keys,
                               bool returnToBookmark);
  void RefreshRecordBlock(Integer count, Byte* records, Byte* keys);
  // One field value entry per field: a not-null byte and the stored size of value bytes;
  // a BLOB's entry is the not-null byte, its 4-byte length and a pointer to its bytes.
  void AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record);
  void UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record);
  void DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys);

  // --- filtered key list ---------------------------------------------------------------------
  TFilteredKeyList& GetFilteredKeys() { return FFilterSet.FilteredKeys; }
  // index: the entry found, or the insertion point 0..count.
  bool FindFilteredKey(const Byte* key, Integer& index) const;
  bool HasActiveCallbackFilter() const;

  // --- filters (CursorFilters.cpp) ----------------------------------------------------------------
  // Exactly one of text, tree or callback is used, in that order of preference.
  TFilter* AddFilter(TObject* callbackData, const String& text, const TCursorFilterOptions& options = {},
                     TFilterCallback callback = {}, TExpToken* tree = nullptr);
  // nil: every filter.
  void DropFilter(TFilter* filter, bool skipServer = false);
  void ActivateFilter(TFilter* filter);
  void DeactivateFilter(TFilter* filter);
  void ReevaluateFilter(TFilter* filter);
  void DropAllFilters();
  Integer GetFilterCount() const { return Integer(FFilterSet.Filters.size()); }
  TFilter* GetFilter(Integer i) const { return FFilterSet.Filters[size_t(i)].get(); }
  TExpToken* ParseFilterExpression(const String& text);
  void VerifyFilterExpression(TExpToken* tree);
  static void NormalizeFilterComparisons(TExpToken* tree);
  // IExpErrorNames: a filter's errors name the cursor's database and table.
  void GetErrorNames(String& database, String& table) const override;
  bool ResolveFilterColumn(TExpToken* column);
  static void GetFilterColumnValue(void* owner, const Byte* record, TExpToken* column);
  void EvaluateFilter(TFilter* filter);
  void EvaluateAllFilters();
  // An incremental filter's bitmap holds only what the active filters ahead of it passed; when one
  // of those changes, the ones behind it from list place `from` are evaluated again.
  void ReevaluateIncrementalFrom(size_t from);
  void BuildFilteredKeyList();
  // The key list taken from the last key walk, when its keys are exactly the visible records'.
  bool ListFromWalkMemo();
  // Whether the last key walk's memo holds every visible record (those of its records the view
  // includes) and its index has not changed since.
  bool WalkMemoHoldsView() const;
  // The current record from images read ahead past the cache (CursorReadAhead.cpp): those of
  // the key list's next records, or the block a forward walk over neighbouring records is in;
  // false when it must be read through the cache.
  bool LoadListedImage(Byte direction);
  bool LoadRunImage();
  bool ReadsPastCache();
  // The current record buffer already holds what loading the current record would copy into it.
  bool HoldsCurrentImage() const;
  void NoteCurrentImage();
  // The current place as StorePosition read it from its leaf, which neither changed nor left the
  // cache since: what CurrentPositionHolds would read again, without the read.
  bool LeafMarkStands() const;
  // Forgets what was read ahead: a walk from an end reads it again, to see what became of the file.
  void DropReadAhead();
  void UpdateFiltersActive();
  void EvaluateRecords(TRecordsBitmap& bitmap, TExpToken* tree, const TFilterCallback& callback, TObject* data,
                       Byte parentCode);
  bool EvaluateFilterRecord(const Byte* record, Integer physicalRecord, const TFilterCallback& callback,
                            TObject* data, TExpToken* tree, TRecordsBitmap* bitmap);
  void RemoveDeletedRecords(TRecordsBitmap& bitmap);
  void UpdateViewForRecord(Integer physicalRecord, const Byte* record);
  void UpdateKeyListForRecord(Integer physicalRecord, const Byte* newRecord, const Byte* oldRecord);
  void RemoveRecordFromView(Integer physicalRecord);
  void RemoveFromKeyList(const Byte* record);
  // Forces record-by-record evaluation of every condition (differential checks).
  bool NoFilterIndexes = false;

  // --- text index (TextIndex.cpp) ------------------------------------------------------------------
  bool IsTextIndexedField(Integer field) const;
  // wildcard keeps "*" inside words (search texts); counting lists each word once with its count.
  void SplitTextWords(const String& tableName, const String& fieldName, bool wildcard, bool counting,
                      TLocaleStringList& words, Integer length, const char* text);
  void AddTextWords(SmallInt field, const String& fieldName, Integer physicalRecord, Integer recordId,
                    Integer length, const char* text);
  void DeleteTextWords(SmallInt field, const String& fieldName, Integer recordId, Integer length, const char* text);
  bool UpdateTextWords(SmallInt field, const String& fieldName, Integer physicalRecord, Integer oldRecordId,
                       Integer newRecordId, Integer oldLength, const char* oldText, Integer newLength,
                       const char* newText);
  bool CheckTextWords(SmallInt field, const String& fieldName, Integer physicalRecord, Integer recordId,
                      Integer length, const char* text);
  void TextIndexAddRecord(const Byte* record);
  bool TextIndexUpdateRecord(const Byte* newRecord, const Byte* oldRecord);
  void TextIndexDeleteRecord(const Byte* record);
  void TextIndexRebuildRecord(const Byte* record);
  bool TextIndexCheckRecord(const Byte* record);
  Integer EstimateTextSearch(SmallInt field, const String& columnName, Integer length, const char* text);
  // IExpColumnSource: a cursor is its filters' column source.
  bool IsQuerySourceTable() const override { return false; }
  String GetSourceTableName() const override { return FOptions.TableName; }
  bool TextSearch(SmallInt fieldNumber, const String& columnName, Integer columnSize, const Byte* columnValue,
                  const String& searchText) override;
  Integer TextOccurs(SmallInt fieldNumber, const String& columnName, Integer columnLength, const Byte* columnValue,
                     const String& searchText) override;

  // --- filter optimisation (FilterOptimizer.cpp) ---------------------------------------------------
  Byte OptimizeExpression(TExpToken* node, bool estimate);
  bool ReorderAndChain(TExpToken* node, bool estimate);
  static Byte CombineOptimisationAnd(Byte a, Byte b);
  static Byte CombineOptimisationOr(Byte a, Byte b);
  bool SelectIndexForField(SmallInt field, bool caseInsensitive, bool anyCase) {
    return SelectIndexForField(field, TableFieldByNumber(field), caseInsensitive, anyCase);
  }
  // desc: the field's description, as TableFieldByNumber gives it.
  bool SelectIndexForField(SmallInt field, const TFieldDesc* desc, bool caseInsensitive, bool anyCase);
  // startKey arrives holding the value's key; keyLength is the field's key bytes after its
  // not-null byte. Both keys come back as the inclusive range of the comparison.
  void GetConditionKeyRange(Byte op, bool isString, bool includeNulls, bool valueIsNull, Byte* endKey,
                            Byte* startKey, Integer prefixLength, Integer keyLength);
  Integer CountKeysInRange(const Byte* start, const Byte* end);
  void ScanKeyRange(const Byte* start, const Byte* end, TRecordsBitmap& bitmap);
  Integer EstimateConditionCount(Byte op, TExpToken* column, Integer prefixLength, TExpToken* value);

  // --- events ------------------------------------------------------------------------------------
  void SetSteppedProgressEvent(TObject* user, TCursorSteppedProgressEvent proc);
  void SetLogEvent(TObject* user, TCursorLogEvent proc);
  void SetProgressEvent(TObject* user, TCursorProgressEvent proc);
  void SetDataLostEvent(TObject* user, TCursorDataLostEvent proc);
  void DoSteppedProgress(const String& step, Word percent);
  void DoLogMessage(const String& line);
  void DoProgress(Word percent);
  void DoDataLost(Byte cause, const String& context, bool& doContinue, bool& stopAsking);
  void SetCallbackThread(TObject* thread) override;
  void SetErrorHandler(TObject* user, TCursorErrorHandler proc);
  void CallErrorHandler(Integer physicalRecord, const Byte* record, Byte& action, bool retry, Byte operation,
                        const Exception* error, Byte* secondRecord);

  // --- result cursors ---------------------------------------------------------------------------
  // Checked as table creation checks them (computed fields allowed, offsets as given).
  void SetResultFields(const std::vector<TFieldDesc>& fields);
  void RecomputeFieldLayout();
  // A remote statement's result fields from the current reply: a count, then each
  // descriptor and, for a computed one, its expression tree (legacy kinds from old servers).
  void ReadResultFields();
  // A remote live SELECT * takes the table's own fields as its columns, each with its origin.
  void PrepareStarColumns();

  // --- table creation and removal (CursorTables.cpp) ---------------------------------------------------
  // On a closed, exclusive, writable cursor; closed again afterwards. The index list is
  // slot 0 (primary), the secondary slots and, as entry 31, the text index; a missing
  // primary or text index gets its default. No stop-word list keeps the engine's
  // defaults, and so does an empty character set.
  void CreateTable(const TTableCreateParams& attributes, const TStrings* stopWords, const TTextCharSet& spaceChars,
                   const TTextCharSet& includeChars, bool replaceExisting);
  // The cursor's state checked and the definition validated and normalised, ready for the backend.
  TTableCreateParams ReadyToCreate(const TTableCreateParams& attributes);
  // Everything CreateTable checks except whether the table exists; fields and indexes
  // come back normalised (trimmed names, stored sizes, offsets, key lengths).
  void ValidateTableDefinition(Cardinal localeId, bool encrypted, const String& password,
                               std::vector<TFieldDesc>& fields, std::vector<TIndexDesc>& indexes,
                               Integer secondaryCount, Integer indexPageSize, Integer blobBlockSize);
  void ValidateFieldDescriptors(std::vector<TFieldDesc>& fields, bool assignOffsets, bool computedAllowed);
  // Resizes indexes to all 32 slots; slot 0 without fields becomes the default primary index.
  void ValidateIndexDescriptors(Integer indexPageSize, std::vector<TIndexDesc>& indexes, Integer secondaryCount,
                                const std::vector<TFieldDesc>& fields);
  // 4,096, 8,192 or 16,384 by the longest key.
  Integer SuggestIndexPageSize(const std::vector<TFieldDesc>& fields, const std::vector<TIndexDesc>& indexes,
                               Integer secondaryCount) const;
  void DeleteTable();
  // Closes the work cursor of a rebuild; its table goes too unless kept or a swap journal
  // still needs it. A failure is dropped: the rebuild's own outcome stands.
  void CloseWorkTable(bool keep, const String& journal);
  void RenameTable(const String& newName);
  void EmptyTable();
  void EmptyIndexes();

  // --- optimisation and copy (TableCopy.cpp) -------------------------------------------------
  // On a closed, exclusive, writable cursor; rebuilds the table in the named index's order.
  void OptimizeTable(const String& indexName, bool noBackup, bool progress);
  // Writes the visible records into a new table; an empty database name is the cursor's own.
  void CopyTable(const String& databaseName, const String& tableName, bool progress, bool copyIndexes);
  // Renames the closed table's files to the backup extensions.
  void BackupTable();
  void MoveTableTo(TDataDirectory* database, const String& name);

  // --- table streams (CursorStreams.cpp) ----------------------------------------------------------
  // mode 0 visible records, 1 with their system part, 2 deleted records by physical number.
  void SaveToStream(std::vector<Byte>& block, Byte mode, bool progress);
  void LoadFromStream(const Byte* block, Integer length, Byte mode, bool progress, bool errorHandler);

  // --- delimited text (TableImportExport.cpp) -------------------------------------------------------
  // fields: the table fields in the order of the file's columns (null entries skip a column).
  Integer ImportTable(const String& fileName, char delimiter, std::vector<const TFieldDesc*> fields,
                      const String& dateFormat, const String& timeFormat, char decimalSeparator, bool fieldNames,
                      bool progress);
  // Told of each text value the import stored cut to its field's size (1-based line and column);
  // local imports only.
  std::function<void(Integer line, Integer column)> OnImportValueCut;
  Integer ExportTable(const String& fileName, char delimiter, const std::vector<const TFieldDesc*>& fields,
                      const String& dateFormat, const String& timeFormat, char decimalSeparator, bool fieldNames,
                      bool progress);
  // --- verification and repair (TableRepair.cpp) -----------------------------------------------------
  // On a closed, exclusive cursor (repair: writable too); true when nothing was found.
  bool RepairTable(const TRepairOptions& options);
  void RepairHeaders(bool verifyOnly, Byte& dataResult, Byte& indexResult, Byte& blobResult);
  // One BLOB field's chain; firstBlock comes back 0 when repair cut the BLOB off.
  bool CheckBlobChain(bool verifyOnly, Integer& firstBlock, bool upgrade, Integer recordID, Integer physicalRecord,
                      Integer blobId);
  // Binary search in the repair list (sorted RecordIDs); index is the insertion place when not found.
  bool FindRepairRecordID(Integer recordID, Integer& index) const;

  // --- restructuring (TableRestructure.cpp) ---------------------------------------------------------
  // On a closed, exclusive, writable cursor. A new field with an old field's number is
  // that field; other numbers add fields, missing ones drop them. Records that cannot be
  // carried over go to the data-lost callback, whose continue answer decides. No stop
  // words or empty sets keep the table's; lastAutoInc -1 keeps the table's.
  void AlterTable(const TTableCreateParams& definition, bool dataLostWanted, bool progressWanted, bool noBackup,
                  const TStrings* stopWords, const TTextCharSet& spaceChars, const TTextCharSet& includeChars,
                  Integer lastAutoInc);
  static bool FieldDescChanged(const TFieldDesc& oldField, const TFieldDesc& newField);
  // 9985 when a key field number names no new field.
  bool IndexDescChanged(const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                        const std::vector<TFieldDesc>& newFields);
  static void FieldNumbersToPositions(TIndexDesc& desc, const std::vector<TFieldDesc>& fields);
  // Index field lists to positions, then every field numbered by its position.
  static void RenumberFields(TTableCreateParams& definition);

  // --- upgrade (TableUpgrade.cpp) ------------------------------------------------------------------------
  // A closed, exclusive, writable table of versions 0 to 5 becomes version 6; the old files
  // keep the upgrade extensions. The flags go on to the final repair.
  void UpgradeTable(bool steppedProgressWanted = false, bool logWanted = false);
  // Old minimum, maximum and default texts in today's syntax.
  static String ConvertLegacyValueText(const String& text, Byte type);

  // --- data header (CursorHeader.cpp) -----------------------------------------------------------------
  // The 512-byte data header in the current layout, from the open table or, closed, from
  // the data file; password is what the session knows for the table (empty when not
  // encrypted), cut to maxPasswordLength.
  void GetDataHeader(TTableHeaderImage& header, String& password, Integer maxPasswordLength = 255);
  Integer GetLastAutoIncValue();
  Integer GetBlobBlockSize();
  Integer GetIndexPageSize();
  Cardinal GetLocaleID();
  Word GetUserMajorVersion();
  Word GetUserMinorVersion();
  Integer GetBlobBlockDataSize();
  Integer GetIndexPageDataSize();
  String GetTableVersion();
  // Copies of the open table's headers; false (nothing copied) when closed, and for the
  // BLOB header of a table without BLOB fields.
  bool GetIndexHeader(Byte* header) const;
  bool GetBlobHeader(Byte* header) const;
  void SetTableHeaderInfo(Cardinal localeId, Word userMajorVersion, Integer lastAutoInc, Integer blobBlockSize,
                          Integer indexPageSize, const String& description, const String& password, bool encrypted,
                          Word userMinorVersion);

  // --- table information (TableInfo.cpp) --------------------------------------------------------------
  // The file counts need the open table: 0 when closed.
  Integer GetIndexPageCount() const;
  Integer GetBlobBlockCount() const;
  String GetDescription();
  TDateTime GetLastUpdated();
  bool GetEncrypted();
  String GetPassword();

  // --- text-index parameters (CursorTextParams.cpp) ---------------------------------------------------
  const TLocaleStringList& GetStopWords();
  void GetSpaceChars(TTextCharSet& chars);
  void GetIncludeChars(TTextCharSet& chars);
  void LoadTextIndexParams();
  void SetTextIndexParams(const TStrings* stopWords, const TTextCharSet& spaceChars, const TTextCharSet& includeChars);
  void PutTextIndexParams(const TStrings* stopWords, const TTextCharSet& spaceChars, const TTextCharSet& includeChars);
  void ReadTextIndexParamsReply();
  void ReadTextIndexParamPages();
  void WriteTextIndexParamPages();

  // --- storage access (CursorStorage.cpp) -------------------------------------------------------
  Integer GetFreePageHead() const;
  void SetFreePageHead(Integer page);
  Integer GetRootPage() const;
  void SetRootPage(Integer page);
  Integer GetTextParamsPage() const;
  void SetTextParamsPage(Integer page);
  bool ReadIndexPage(Integer number, TPage*& page);
  bool ReadTextIndexPage(Integer number, TPage*& page);
  void ReleaseIndexPage(TPage* page);
  std::unique_ptr<TRecord> CreateRecordBuffer();
  void FreeRecordBuffer(std::unique_ptr<TRecord>& buffer);
  Integer GetNextRecordID() const;
  void SetNextRecordID(Integer value);
  Integer AllocRecordID();
  void SetLastAutoIncValue(Integer value);
  Integer AllocBlobID();
  Integer GetFreeRecordHead() const;
  void SetFreeRecordHead(Integer value);
  void ReleaseRecord(TBuffer* buffer);
  Integer GetFreeBlockHead() const;
  void SetFreeBlockHead(Integer value);
  void ReleaseBlobBlock(TBuffer* block);
  void SetIndexDesc(Integer number, const TIndexDesc& desc);
  void UpdateIndexDesc(Integer number, const TIndexDesc& desc);
  bool IndexExists(const String& name) const;

  void AllocateIndexPage(TPage*& page);
  void AllocateTextIndexPage(TPage*& page);
  void FreeIndexPage(TPage& page);
  bool LoadRootPage(TPage*& page, bool& retry);
  // The record comes pinned; release it with ReleaseRecord.
  void AllocateRecord(TBuffer*& buffer);
  void FreeRecord(TBuffer& buffer);
  bool ReadRecord(Integer number, Byte direction, bool setNumber, TBuffer*& buffer, bool readAhead);
  void AllocateBlock(TBlock*& block);
  void FreeBlock(TBlock& block);
  bool ReadBlobBlock(Integer number, Byte direction, TBlock*& block, Integer blockCount);

  // Record system fields.
  static Byte GetRecordStatus(const Byte* record);
  static void SetRecordStatus(Byte* record, Byte status);
  static Integer GetRecordLink(const Byte* record);
  static void SetRecordLink(Byte* record, Integer value);
  static Integer GetRecordID(const Byte* record);
  static void SetRecordID(Byte* record, Integer value);
  static TMD5Digest GetRecordHash(const Byte* record);
  static void SetRecordHash(Byte* record, const TMD5Digest& hash);
  Integer GetBlobId(Integer field, const Byte* record, bool tableDesc);
  void SetBlobId(Integer field, Byte* record, bool tableDesc, Integer value);

  // Descent path.
  TDescentPath& GetPath() { return FPath; }
  Integer GetPathEntry() const { return FPath.GetPathEntry(); }
  void SetPathEntry(Integer value) { FPath.SetPathEntry(value); }
  Integer GetPathParent() const { return FPath.GetPathParent(); }
  void SetPathParent(Integer value) { FPath.SetPathParent(value); }
  void ClearPathEntries() { FPath.ClearPathEntries(); }
  void ClearPathParents() { FPath.ClearPathParents(); }
  void PushDepth() { FPath.PushDepth(); }
  void PopDepth() { FPath.PopDepth(); }

  // Computed fields.
  void ComputeFields(Byte* record);
  static void FieldValueForExpression(void* owner, const Byte* record, TExpToken* column);

  // --- bookmarks and field access (CursorFields.cpp) ---------------------------------------------
  void GetBookmark(Byte* buffer) const;
  void ClearBookmark(Byte* buffer) const;
  int CompareBookmarks(const Byte* a, const Byte* b) const;
  bool SetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld);
  // Server side: puts the cursor on the client's place unless it is in step.
  void RestorePosition(const Byte* bookmark, bool bof, bool eof);

  // value may be null to read only the null flag.
  void GetFieldValue(Integer field, const Byte* record, bool& isNull, Byte* value);
  void GetTableFieldValue(Integer field, const Byte* record, bool& isNull, Byte* value);
  // A null value writes NULL.
  void SetFieldValue(Integer field, Byte* record, bool compute, const Byte* value);
  void SetTableFieldValue(Integer field, Byte* record, const Byte* value);

  TFieldDesc* GetFieldDesc(Integer n);
  TFieldDesc* GetTableFieldDesc(Integer n);
  TFieldDesc* GetFieldDescByIndex(Integer n);
  TFieldDesc* GetFieldDescByNumber(Integer n);
  TFieldDesc* GetFieldDescByName(const String& name);
  bool FieldNameExists(const String& name);
  TFieldDesc* FindTableFieldDesc(const String& name);
  Integer GetTableFieldNumber(const String& name);
  void SetTableFieldDesc(Integer n, const TFieldDesc& desc);
  TFieldDesc* GetSourceFieldDesc(const String& name);
  const TIndexDesc& GetIndexDesc(Integer n) const;

  Integer GetFieldCount() const;
  Integer GetPhysicalRecordSize() const;
  Integer GetBlobFieldCount() const;
  Int64 GetDataFileSize() const;
  Int64 GetIndexFileSize() const;
  Int64 GetBlobFileSize() const;
  Byte* GetCurrentRecordBuffer();
  Integer GetBlobBlocksNeeded(Integer length) const;
  Integer GetPhysicalRecordCount() const;

  // Code 0 raises nothing.
  void RaiseError(Word code, const String& text) const;

  Word GetCursorFieldCount() const { return FLayout.FieldCount; }
  Word GetRecordSize() const { return FLayout.RecordSize; }
  TRecord* GetRecordBuffer(Integer n) const { return FRecords[size_t(n)].get(); }
  const std::vector<TFieldDesc>& GetFieldDescs() const { return FLayout.Descs; }
  Cardinal GetLocale() const { return FLayout.Locale; }
  bool HasConstraints() const { return FLayout.HasConstraints; }
  bool HasDefaults() const { return FLayout.HasDefaults; }
  bool HasComputedFields() const { return FLayout.HasComputed; }
  bool HasAutoInc() const { return FLayout.HasAutoInc; }

  // --- TBufferCursor ---------------------------------------------------------------------------------
  // At a cache miss without strict change detection: the table read lock for the read,
  // and whether another process changed the table (its buffers are then gone).
  bool CheckTableChanged() override;
  void TableReadDone() override;
  Integer GetBlobReadAhead() override { return FSwitches.BlobReadAhead < 1 ? 1 : FSwitches.BlobReadAhead; }
  void LogMessage(const String& text) override { DoLogMessage(text); }

 protected:
  // IKeyRecordSource: keys read fields as the cursor reads them.
  bool GetTableFieldValue(const TFieldDesc& field, const Byte* record, Byte* value) const override;
  const Byte* GetCurrentKeyRecord() const override;

 private:
  // What the implementation and a maintenance run work on.
  TCursorState State();
  [[noreturn]] void Fail(Word code) const override;
  [[noreturn]] void FailField(const String& fieldText) const override;
  [[noreturn]] void FailText(Word code, const String& field, const String& index) const;
  void LoadFieldDescriptors() override;
  void ReloadFieldLayout();
  void FillOrigin(TFieldDesc& field, Integer position) const;
  void ResetLocalState();
  void ReleaseFieldSlots();
  const TFieldDesc* TableFieldByNumber(SmallInt number) const;
  TFieldDesc* LookupField(Integer n, bool tableDesc) override;
  void ReadField(const TFieldDesc& field, const Byte* record, bool& isNull, Byte* value) const;
  void WriteField(const TFieldDesc& field, Byte* record, const Byte* value);
  void PlaceComputedFields();
  bool FindPhysical(Integer number) override;
  // Tree walks of the visible set.
  bool DescendCounting(const TPageChooser& choose, TPageRef& leaf, Integer& entry, Integer& ordinal) override;
  bool DescendToKey(const Byte* key, TPageSearch variant, TPageRef& leaf, Integer& entry, Integer& ordinal);
  bool FindNearest(const Byte* key, TPageRef& leaf, Integer& entry, Integer& ordinal) override;
  enum class TStep { Moved, End, Changed };
  TStep StepEntry(TPageRef& page, Integer& entry, bool forward);
  void StorePosition(const TPage& leaf, Integer entry, Integer ordinal) override;
  void StorePositionAt(Integer page, Integer entry, Integer ordinal, Integer record, const Byte* key);
  Integer CountedOrdinal() override;
  // The first size bytes of key as the current key, the rest zero.
  void SetCurrentKey(const Byte* key, Integer size);
  bool KeyBelowRange(const Byte* key) const override;
  bool KeyAboveRange(const Byte* key) const override;
  bool InView(Integer physicalRecord) const override;
  bool EntryVisible(const TPage& page, Integer entry) const;
  void DropFromView(Integer physicalRecord);
  void UpdateFilterView() override;
  void RebuildRangeBitmap();
  void EvaluateFilterInput(TFilter& filter, bool rangeBuilt);
  [[noreturn]] void FailFilter(const String& message, Integer line, Integer column) const;
  // Walks the keys between two bounds (each inclusive or not, nil: open); a bitmap gets their
  // records. nulls 1 keeps only keys whose first field is NULL, 2 leaves them out.
  Integer WalkKeyRange(const Byte* start, bool startExclusive, const Byte* end, bool endExclusive,
                       TRecordsBitmap* bitmap, Integer nulls);
  // The keys of the current index before key (and at it, with including), by a descent that adds
  // the subtree counts of the entries left of its path; nil stands above every key.
  Integer KeysBefore(const Byte* key, bool including);
  // The keys between two bounds (each inclusive or not, nil: open), from the ranks of both ends.
  Integer CountKeyRange(const Byte* start, bool startExclusive, const Byte* end, bool endExclusive);
  bool BuildValueKey(const TFieldDesc& field, TExpToken* value, Byte* key);
  void OrderingBounds(Byte op, const Byte* low, const Byte* high, TKeyBounds& bounds) const;
  // The bounds of `field op value` (an ordering) on the current index's first field.
  TKeyBounds FirstFieldBounds(const TFieldDesc& field, Byte op, TExpToken* value);
  // The text-index keys of one word (a prefix when it ends in "*") of a field, on index 31.
  Integer WalkTextWord(SmallInt field, const String& word, TRecordsBitmap* bitmap);
  bool UsesFilteredKeyList() const override;
  bool PositionOnListed(Integer index) override;
  // Whether the entry (the current one) is the last (first) visible: 1 it is, -1 it is not,
  // 0 not told without walking there.
  Integer EdgeOfView(TPageRef& leaf, Integer entry, bool last);
  // The leaf of the current position, when it still holds the current key at the current entry.
  bool RereadCurrentLeaf(TPageRef& leaf);
  // The same, when besides the index has not changed since the tree gave the position.
  bool CurrentPositionHolds(TPageRef& leaf);
  // The place of key as the last key walk met it, when the index has not changed since.
  bool FindInWalkMemo(const Byte* key, TPageRef& leaf, Integer& entry, Integer& ordinal);
  // The first entry at or above key from where the last probe started, when the index has not
  // changed since and key is no lower than that probe's; false leaves the search to a descent.
  bool FindFromProbeMemo(TKeyProbeMemo& memo, const Byte* key, TPageRef& leaf, Integer& entry);
  // One step along the leaf chain onto the listed key at index, when it is the neighbouring entry.
  bool StepToListed(Integer index, bool forward);
  void MoveToEdge(bool last);
  void MoveByIndex(Integer n);
  // Whether it read the record it stopped on.
  bool SettleOneWay(bool forward);
  // Stepped off the end of the visible set: back onto its last record, else after it.
  void SettleBehindEnd(bool loaded);
  // A hidden record's place taken straight from the filter's key list, where settling would step
  // there from the record; false leaves the place to that settling.
  bool SettleOnListAfter(const Byte* key);
  // Reposition's two orders: false when the cursor was emptied or settled already.
  bool RepositionPhysical(bool wasBOF, bool wasEOF);
  bool RepositionByKey(const Byte* key, bool wasBOF, bool wasEOF);
  // Back before the first (atEnd: after the last) visible record when the place found is that
  // record, else on the record found.
  void KeepViewEnd(const Byte* key, TPageRef& leaf, Integer entry, Integer ordinal, bool atEnd);
  [[noreturn]] void RaiseIndexCorrupt() const;
  // Index management and search helpers.
  [[noreturn]] void FailIndex(Word code, const String& indexName) const override;
  void AddIndex(const TIndexDesc& desc, bool primary, bool removeViolators) override;
  TIndexDesc SizedIndexDesc(const TIndexDesc& source, bool primary, Integer& total) const override;
  void RemoveViolatingRecord(Integer physicalRecord, Integer builtIndex);
  // Index builds, step by step.
  struct TIndexBuild;
  // Back to the copy of the index file taken before the build.
  void RestoreIndexCopy(const String& directory);
  // The new descriptor in its slot; the slot's number goes to the build.
  void DefineIndexSlot(TIndexBuild& build, bool primary, Integer previous);
  void BuildIndexKeys(TIndexBuild& build);
  // Whether a build's keys fit in memory to be sorted before the tree takes them.
  bool SortsBuildKeys() const;
  // Every record in file order, each live one handed to step; failures answered, or held.
  void ScanBuildRecords(TIndexBuild& build, const std::function<void(Integer, const Byte*)>& step);
  void ReportBuildProgress(TIndexBuild& build, Word percent);
  // The keys gathered and sorted, then appended to the tree from left to right.
  void BuildSortedIndex(TIndexBuild& build);
  // What a unique build held back, told with its violators (ascending record numbers) in file order.
  void TellHeldSteps(TIndexBuild& build, const std::vector<Integer>& violators);
  void TellBuildViolator(TIndexBuild& build, Integer n);
  void AppendSortedKeys(TIndexBuild& build, const TIndexBuildKeys& keys);
  // One live record's key into the tree; a violator is taken out or refused.
  void AddBuildKey(TIndexBuild& build, TIndexTree& tree, Integer n, const Byte* record, std::vector<Byte>& key);
  void RemoveBuildViolator(TIndexBuild& build, Integer n, const std::vector<Byte>& record);
  // A record the build could not take: asks the data-lost handler, or ends the build.
  void AnswerBuildFailure(TIndexBuild& build, Integer n, const std::vector<Byte>& record, const Exception& failure);
  // The index file kept or restored, the view rebuilt; the unanswered failure raised.
  void EndIndexBuild(TIndexBuild& build, Integer previous);
  void ChooseIndex(Integer n) override;
  bool KeySearch(const Byte* key, bool nearest) override;
  bool KeySearchPhysical(const Byte* key);
  bool KeySearchListed(const Byte* key);
  // Through the tree, restarting when the table changed under the walk.
  bool KeySearchTree(const Byte* key, bool nearest);
  bool SearchExact(const Byte* key, Integer length, TPageRef& leaf, Integer& entry) override;
  // The runs of dense leaves an exact search over `length` bytes may use; nullptr when it may not.
  TDenseLeafRuns* DenseRunsFor(Integer length);
  // SearchExact's descent, stopping above a leaf whose run answers: 1 found, 0 not there, -1
  // the usual search must answer.
  int SearchDense(TDenseLeafRuns& runs, const Byte* key);
  void NoteDenseLeaf(TDenseLeafRuns& runs, const TPage& leaf);


  // Edits.
  void RunEdit(Integer errorKind, Integer physicalRecord, Byte* record, const std::function<void()>& body) override;
  void CallTrigger(Integer kind, Byte* oldRecord, Byte* newRecord, Integer recordNo) override;
  bool BeginEditWrite() override;
  // A RecordID that no live record holds, after the identifiers wrapped.
  Integer AllocateFreeRecordID();
  bool RecordIDInUse(Integer id);
  // Through the default primary index; 0 for an empty table.
  Integer LargestLiveRecordID();
  // With rememberPlaces (an append: nothing changes the indexes before InsertKeys) each
  // checked index keeps where its key goes, so that InsertKeys need not descend again. A primary
  // key above the edge the run holds needs no look (its place is the run's).
  void CheckUniqueKeys(const Byte* record, const Byte* oldRecord, bool freshRecordID,
                       bool rememberPlaces = false, TIndexAppendRun* edge = nullptr) override;
  void InsertKeys(const Byte* record, Integer recordNumber);
  // An append's record, prepared in the work buffer, into a new slot numbered `number` with its
  // keys (run: only the primary index, selected, its keys appended there); true when BLOBs were
  // written.
  bool WriteAppendedRecord(Byte* record, Integer number, TIndexAppendRun* run) override;
  // The appended record's image in its slot, its keys and the cursor's view of it.
  // rowKey: the key of the primary index built of the row before it was stored (with run only),
  // with the RecordID's part at idPart (TDataCursorKeys::RowKeyHolds) or none (-1).
  bool FillAppendedRecord(Byte* record, Integer number, Byte* image, TIndexAppendRun* run,
                          const Byte* rowKey = nullptr, Integer idPart = -1) override;
  void FillResultRecord(Byte* record, Integer number, Byte* image, TIndexAppendRun& run, const Byte* rowKey,
                        const TResultRowFill& fill, const TMD5Digest& digest) override;
  TResultRowFill PrepareResultFill(Integer idPart) override;
  // InsertKeys' step for one index, which must be the selected one; run: see TIndexTree::AppendKey.
  void InsertSelectedKey(Integer slot, const Byte* record, Integer recordNumber, TIndexAppendRun* run = nullptr);
  void InsertSelectedKeyBytes(Integer slot, const Byte* key, Integer recordNumber, TIndexAppendRun* run);
  // After a failed edit the ordered appends' places may point at what it dropped.
  void ForgetAppendPlaces();
  void DeleteKeys(const Byte* record) override;
  void UpdateViewAfterWrite(Integer recordNumber, const Byte* newRecord, const Byte* oldRecord) override;
  size_t StoredRecordBytes() const override;
  void UpdateViewAfterDelete(Integer recordNumber, const Byte* record) override;
  void TextIndexDeleteStoredRecord(const Byte* record) override;
  bool ReplaceKeys(const Byte* oldRecord, const Byte* newRecord, Integer recordNumber) override;
  // Scratch of at least the current index's key size, kept between edits; which: 0 or 1.
  Byte* EditKeyScratch(Integer which);
  bool PostBlobs(Byte* image, Integer recordNumber) override;
  Integer FindBlobIndex(Integer value) const override;
  // A slot value below 0 is a BLOB this cursor has open: it is shared (size set, true). Otherwise
  // there must be room for another open BLOB.
  bool ReuseOpenBlob(Integer value, Byte mode, bool autoFree, Integer& size) override;
  std::unique_ptr<TBlobBuffer> NewBlobBuffer(const TFieldDesc& desc, const Byte* record, Integer value, Byte mode,
                                             bool autoFree) override;
  void StoreBlobHandle(const TFieldDesc& field, Byte* record, const TBlobBuffer& blob) const override;
  void RemoveBlob(Integer position);
  TDataTable& Table() const override;
  void CreateOpenTable(const TTableCreateParams& params) override;
  void TakeOpenTable() override;
  void RemoveRecordOutsideRebuild(Integer physicalRecord, const std::vector<bool>& rebuilt,
                                  bool textRebuilt = false) override;
  // Drops, activates or deactivates one filter (nil: every filter) and rebuilds the view.
  void ChangeFilter(TFilter* filter, TFilterChange change, bool skipServer);
  // The words a field's text gives the text index: through the engine's filter, then split.
  void IndexedTextWords(const String& fieldName, Integer length, const char* text, TLocaleStringList& words);
  // The words of a record's own text for TEXTSEARCH and TEXTOCCURS (counted, as a search needs).
  void RecordTextWords(const String& columnName, Integer length, const char* text, TLocaleStringList& words);
  // OptimizeExpression's steps for each kind of node.
  Byte OptimizeOr(TExpToken* node, bool estimate);
  Byte OptimizeAnd(TExpToken* node, bool estimate);
  Byte OptimizeTextSearch(TExpToken* node, bool estimate);
  // A comparison, IN list or BETWEEN: what the index it selects answers.
  Byte OptimizeCondition(TExpToken* node, bool estimate);
  // The keys of the current index a comparison, IN list or BETWEEN covers.
  Integer EstimateIndexedCount(TExpToken* node, TExpToken* column, Integer prefix);
  // An AND of a lower and an upper bound of one column that one index answers: the keys between.
  bool EstimateBoundedRange(TExpToken* a, TExpToken* b, Integer& count, Int64& cost);
  // The keys of the current index from one value to another; -1 when a bound is NULL.
  Integer EstimateBetweenCount(TExpToken* lower, TExpToken* upper);

  // ICursorScanSteps (CursorScanSteps.h), handed out only inside a TCursorScan.
  bool SelectConditionIndex(TExpToken* node, TExpToken*& column) override;
  bool IsTextSearchCondition(const TExpToken* node) const override;
  void ScanComparison(TRecordsBitmap& bitmap, Byte op, Integer prefixLength, TExpToken* value) override;
  bool ScanComparisonPair(TRecordsBitmap& bitmap, Byte op1, TExpToken* value1, Byte op2, TExpToken* value2) override;
  void ScanTextSearch(TRecordsBitmap& bitmap, SmallInt field, Integer length, const char* text,
                      const String& columnName) override;
  bool BuildRecordTests(const TExpToken* tree, TIntegerRanges& ranges) const override;
  void FindKeyEntries(const Byte* record, Integer fieldCount, std::vector<Integer>& numbers,
                      TKeyProbeMemo* memo) override;
  TKeyMerge MergeIndexKeys(Integer slot, const Byte* values, size_t count, Integer partSize,
                           TFunctionRef<void(size_t, Integer)> match) override;
  Integer VisitViewKeys(TFunctionRef<void(const Byte*, Integer)> visit) override;
  Integer GetNextRecords(Byte* records, Integer* numbers, Integer max) override;
  void SetSequentialRead(bool on) override;
  bool GetSequentialRead() const override { return FScan.On; }
  void BeginReadSnapshot() override;
  void EndReadSnapshot() override;
  void SetChangeDetectionSuspended(bool on) override { FSwitches.ChangeDetectionSuspended = on; }
  bool GetChangeDetectionSuspended() const override { return FSwitches.ChangeDetectionSuspended; }
  bool BeginBulkChange() override;
  void EndBulkChange() override;
  // ICursorResultTable (CursorResultTable.h).
  void SetResultCursor(bool on) override { FSwitches.ResultCursor = on; }
  void CreateOpen(const TTableCreateParams& params) override;
  void SetFieldExpression(Integer position, TExpTreePtr tree) override;
  void AppendResultRecords(Byte* const* records, size_t count, const Byte* const* keys) override;
  void SetOrderedAppends(bool on) override;
  void ClearCachedState() override;
  void ReadExecutedPosition(Integer rows) override;
  bool PostReadAfterExecution() override;
  void TakeReadAfterExecution() noexcept override;
  void DropReadAfterExecution() override;
  // The remote exchange's steps inside a request.
  void ReadPositionFrom(TRemotePacket& packet);
  // Answers the server's callback of this kind in the middle of a request.
  void ServeCallback(Word kind);
  bool HasCurrentRecord() const { return FView.HasCurrentRecord(); }

  // IServedCursor.
  bool GetInStep() const override { return FView.InStep; }
  void ClearInStep() override { FView.InStep = false; }
  TFilter* GetFilterByHandle(Cardinal handle) const override;
  bool FitsReceivedFilterTree(const TExpToken* tree) const override;
  Double GetFilterTime() const override { return FFilterSet.FilterTime; }
  Integer GetOpenBlobCount() const override { return Integer(FOpenBlobs.size()); }
  Integer GetFieldValuesSize() const override;
  TExpToken* GetFieldExpression(const TFieldDesc& field) const override;

  TDataDirectory* FDatabase;
  TDataCursorKeys FKeys;
  TCursorOpenOptions FOptions;
  TCursorSwitches FSwitches;
  TCursorOpenState FOpenState;
  // Local or remote, chosen with the session when the cursor is made.
  std::unique_ptr<TCursorBackend> FBackend;
  TDataTable* FTable = nullptr;
  String FDisplayName;

  std::array<std::unique_ptr<TRecord>, CursorRecordBufferCount> FRecords;
  TCursorEventHandlers FEvents;
  TCursorViewState FView;
  TCursorFilterSet FFilterSet;
  TCursorEditState FEdits;
  TSequentialReadBlock FScan;
  TRecordImageBatch FListedImages;
  // Records the last batch of FListedImages asked for: each next batch takes more.
  Integer FListedBatch = 0;
  std::unique_ptr<TRecordImageBlocks> FRunImages;
  // The record the last forward load took, and how many loads before it each went a little ahead.
  Integer FRunLast = 0;
  Integer FRunLength = 0;
  TLoadedRecordImage FLoadedImage;
  TDescentPath FPath;
  std::vector<std::unique_ptr<TBlobBuffer>> FOpenBlobs;

  TCursorFieldLayout FLayout;

  TCursorRemoteState FRemote;

  TTextIndexParams FTextParams;
  std::unique_ptr<std::vector<Integer>> FRepairList;
  TRecordIDAllocation FRecordIDs;
};
