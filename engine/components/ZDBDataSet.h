#pragma once
// The dataset over an engine cursor: the record buffers of the dataset framework laid out
// over the cursor's record format, fetching, counts, bookmarks, editing through the cursor,
// and the relays of the cursor's long-operation callbacks. The cursor comes from CreateCursor,
// which a table or a query supplies.
#include <array>
#include <functional>
#include <vector>

#include "engine/components/ZDBBaseDataSet.h"
#include "engine/components/ZDBDatabase.h"

class TStream;
class TFilter;
class TStrings;
class TZDBRecord;
class TZDBDataSetUpdateObject;

enum TDataLossCause : Byte { dlUnknown, dlKeyViolation, dlValidityCheckFail, dlFieldDeletion, dlFieldConversion };

using TProgressEvent = std::function<void(TObject* Sender, Word PercentDone)>;
using TDataLostEvent = std::function<void(TObject* Sender, TDataLossCause Cause, const String& ContextInfo,
                                          bool& Continue, bool& StopAsking)>;
using TCachedUpdateErrorEvent = std::function<void(TObject* Sender, TZDBRecord* CurrentRecord, Exception& E,
                                                   TUpdateKind UpdateType, TUpdateAction& Action)>;

// The long cursor operations whose callbacks a dataset relays to its events.
enum class TZDBLongOperation {
  Index, Optimize, Alter, Import, Export, LoadFromStream, SaveToStream, Verify, Repair, Upgrade
};

class TZDBDataSet : public TZDBBaseDataSet {
  RTL_CLASS(TZDBDataSet, TZDBBaseDataSet)
 public:
  explicit TZDBDataSet(TComponent* AOwner);
  ~TZDBDataSet() override;

  // --- published properties ----------------------------------------------------------------------
  bool GetAutoDisplayLabels() const { return FAutoDisplayLabels; }
  void SetAutoDisplayLabels(bool Value);
  bool GetCopyOnAppend() const { return FCopyOnAppend; }
  void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }
  TZDBDataSetUpdateObject* GetUpdateObject() const { return FUpdateObject; }
  virtual void SetUpdateObject(TZDBDataSetUpdateObject* Value);

  TUpdateRecordEvent OnUpdateRecord;
  // Stored for forms; the engine never raises it.
  TCachedUpdateErrorEvent OnCachedUpdateError;

  TSteppedProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress, OnImportProgress,
      OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
  TDataLostEvent OnDataLost;

  // Records fetched per remote request outside buffer fills; a count that is not positive
  // or unchanged is ignored.
  void SetReadAheadCount(Integer Count);
  Integer GetReadAheadCount() const { return FReadAheadCount; }
  void SetBlockReadSize(Integer Value) override;

  // Records of the visible set (the table's total for a bitmap view while the engine does not
  // filter record counts).
  Integer GetEngineRecordCount();
  Integer GetRecordCount() const override;
  bool IsSequenced() const override;
  Integer GetRecNo() const override;
  void SetRecNo(Integer Value) override;
  Integer CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  bool GetCanModify() const override { return FModifiable; }
  bool GetCurrentRecord(TRecordBuffer Buffer) override;
  bool GetIsIndexField(TField* Field) override;

  bool GetActiveRecordBuffer(TRecordBuffer& Buffer) override;
  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(TField* Field, void* Buffer) override;
  bool GetFieldData(Integer FieldNo, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  // Old values are the engine's: setting one is refused.
  void SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) override;

  void Post() override;
  void Cancel() override;

  // The index's key fields (-1 RecordID, -2 RecordHash).
  Integer GetKeyFieldCount() const { return Integer(FKeyFields.size()); }
  // The field of the Index-th key field of the current index.
  TField* GetIndexField(Integer Index);
  void SetIndexFieldValue(Integer Index, TField* Source);
  // Switches the cursor to the named index and lays the buffers out for its key size.
  void SwitchToIndex(const String& Name);

  // The key buffer Number (0 lookup, 1 range start, 2 range end, 3 and 4 the range last
  // handed to the cursor, 5 the copy of the edited one) takes field writes of the key fields.
  void BeginKeyEdit(Integer Number, bool Clear);
  void EndKeyEdit(bool Commit);
  // Hands the range of key buffers 1 and 2 to the cursor; false when the cursor already has it.
  bool PushRangeToCursor();
  // False when the cursor had no range.
  bool DropCursorRange();
  // Start and end of the range become the values of MasterFields on the leading key fields.
  void SetMasterRangeKeys(const std::vector<TField*>& MasterFields);
  void SaveKeyBuffers();
  void RestoreKeyBuffers();

  // --- filters and searches --------------------------------------------------------------------
  void SetFiltered(bool Value) override;
  void SetFilterText(const String& Value) override;
  void SetFilterOptions(TFilterOptions Value) override;
  void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
  bool Locate(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options) override;
  using TDataSet::Locate;
  TVariant Lookup(const String& KeyFields, const std::vector<TVariant>& KeyValues,
                  const String& ResultFields) override;
  // Filters, search flag and key buffers are put aside and cleared / brought back.
  virtual void SaveAndClearFilters();
  virtual void ResetView();
  virtual void RestoreFilters();
  bool GetSearchFilters() const { return FSearchFilters; }

  // Installs the relays of Operation on Cursor (the cursor then reports to this dataset's
  // events) / removes them.
  void SetCursorEvents(TDataCursor* Cursor, TZDBLongOperation Operation);
  static void ClearCursorEvents(TDataCursor* Cursor);

  // --- provider answers ---------------------------------------------------------------------------
  std::unique_ptr<EUpdateError> PSGetUpdateException(const std::exception& E, const EUpdateError* Prev) override;
  bool PSIsSQLSupported() override { return true; }
  void PSReset() override;
  bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) override;

  // Import, export and streams: the table and the query give them.
  virtual void ImportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                           const String& DateFormat, const String& TimeFormat, char DecimalSeparator) = 0;
  virtual void ExportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                           const String& DateFormat, const String& TimeFormat, char DecimalSeparator) = 0;
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;

  // The bodies of import, export and the streams over a cursor (the dataset's own or one
  // made for the operation); an open dataset comes back where it was.
  void ImportFromFile(TDataCursor* Cursor, const String& FileName, char Delimiter, bool HeaderLine,
                      TStrings* Fields, const String& DateFormat, const String& TimeFormat, char DecimalSeparator);
  void ExportToFile(TDataCursor* Cursor, const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                    const String& DateFormat, const String& TimeFormat, char DecimalSeparator);
  void LoadTableFromStream(TDataCursor* Cursor, TStream* Stream);
  void SaveTableToStream(TDataCursor* Cursor, TStream* Stream);

 protected:
  // The cursor to open (the dataset frees it through DestroyCursor); none here.
  virtual TDataCursor* CreateCursor() { return nullptr; }
  // Closes and frees the cursor, except a statement's live result, which stays with it.
  virtual void DestroyCursor();
  virtual void ClearFieldDefs();
  virtual void UpdateIndex() {}
  virtual void ApplyDisplayLabels();
  virtual void ApplyFieldOrigins();
  // Activates the dataset's filters on the cursor at open.
  void ActivateFilters();
  void DeactivateFilters();
  TFilter* AddExpressionFilter(const String& Text, TFilterOptions Options);
  TFilter* AddCallbackFilter();
  void ReplaceFilter(TFilter*& Slot, TFilter* New);
  void SetFilterData(const String& Text, TFilterOptions Options);
  // Turns the filters on for a search while Filtered is clear.
  void SetSearchFilters(bool On);
  bool FilterRecordCallback(const Byte* Record);
  bool FindRecord(bool Restart, bool GoForward) override;
  bool LocateByValues(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options);
  void LoadIndexInfo();
  // Lays the buffers out again after the cursor's index changed (the bookmark size follows
  // the key size) and reloads the index information; a failure closes the dataset.
  void RebuildForIndex();

  void OpenCursor(bool InfoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FCursor != nullptr; }
  void InternalInitFieldDefs() override;
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Integer GetRecordSize() const override { return FEngineRecordSize; }
  Integer GetNextRecords() override;
  Integer GetPriorRecords() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const TBookmark& Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void InitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
  void InternalRefresh() override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
  void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
  void DoOnNewRecord() override;

  Integer GetEngineRecordSize() const { return FEngineRecordSize; }
  TRecordBuffer GetOldValuesBuffer() { return FOldValues.empty() ? nullptr : FOldValues.data(); }

 private:
  static constexpr Integer KeyBufferCount = 6;
  // Modified flag (1 byte) and field count (32-bit) before each key buffer's record image.
  static constexpr Integer KeyHeaderSize = 5;
  static constexpr Integer RecordInfoSize = 5;

  void ComputeLayout();
  Integer SequenceNumber(TRecordBuffer Buffer) const;
  void SetSequenceNumber(TRecordBuffer Buffer, Integer Value);
  Byte* CalcArea(TRecordBuffer Buffer) const { return Buffer + FEngineRecordSize; }
  // Bookmark bytes of the current size, short ones padded with zeros.
  std::vector<Byte> SizedBookmark(const TBookmark& Bookmark) const;
  bool IsKeyField(Integer FieldNo) const;
  void AllocKeyBuffers();
  void FreeKeyBuffers();
  void InitKeyBuffer(std::vector<Byte>& Buffer);
  // Sequence, flag and bookmark of a fetched record.
  void FinishFetch(TRecordBuffer Buffer);
  template <typename F>
  void Relay(F&& Body);

  bool FAutoDisplayLabels = false;
  bool FCopyOnAppend = false;
  bool FModifiable = false;
  Integer FReadAheadCount = 1;
  Integer FEngineRecordSize = 0;
  Integer FRecordInfoOffset = 0;
  Integer FBookmarkOffset = 0;
  Integer FBufferSize = 0;
  std::vector<SmallInt> FKeyFields;
  std::vector<Byte> FOldValues;
  TRecordBuffer FFilterBuffer = nullptr;
  std::array<std::vector<Byte>, KeyBufferCount> FKeyBuffers;
  std::array<std::vector<Byte>, KeyBufferCount> FSavedKeyBuffers;
  Integer FEditedKey = -1;
  TFilter* FExprFilter = nullptr;
  TFilter* FCallbackFilter = nullptr;
  bool FSearchFilters = false;
  struct TSavedView {
    bool Filtered = false;
    bool SearchFilters = false;
    String Filter;
    TFilterOptions Options;
    TFilter* ExprFilter = nullptr;
    TFilter* CallbackFilter = nullptr;
  } FSavedView;
  TZDBDataSetUpdateObject* FUpdateObject = nullptr;
};
