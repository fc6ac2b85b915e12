#pragma once
// The dataset framework: states, the ring of record buffers, navigation,
// the edit/insert/post/cancel/delete state machine with its events, fields,
// definitions, data sources, bookmarks, filters and calculated fields. A
// concrete dataset supplies the records by overriding the Internal* hooks,
// the record-buffer hooks and the field-data hooks.
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/DataDefs.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/ProviderSupport.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TStream;
class EDatabaseError;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TUpdateRecordEvent = std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;

// Where a dataset hands an exception it must not let through (a failing
// filter handler, a change notification in a destructor): the application's
// exception handler, installed by the application. Called inside the catch,
// so std::current_exception() is the failure. Without a handler the
// exception goes on to the caller.
using TDataSetExceptionHandler = std::function<void(TDataSet* Sender)>;
// Installs a handler (empty: none) and answers the one it replaces.
TDataSetExceptionHandler SetDataSetExceptionHandler(TDataSetExceptionHandler Handler);

// A concrete dataset is freed through FreeObject or its owner, which close it
// while its hooks still exist.
class TDataSet : public TComponent, public IProviderSupport {
  RTL_CLASS(TDataSet, TComponent)
 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  // ------------------------------------------------------------ open and close
  bool GetActive() const { return FState != dsInactive && FState != dsOpening; }
  // While loading only recorded; Loaded applies it.
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState GetState() const { return FState; }
  bool GetModified() const { return FModified; }
  // Raises "Cannot perform this operation on a closed dataset".
  void CheckActive() const;
  // Raises "Cannot perform this operation on an open dataset".
  void CheckInactive() const;

  // ------------------------------------------------------------ navigation
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves up to Distance records; answers how far it moved.
  Integer MoveBy(Integer Distance);
  bool GetBof() const { return FBOF; }
  bool GetEof() const { return FEOF; }
  bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
  virtual Integer GetRecordCount() const { return -1; }
  virtual Integer GetRecNo() const { return -1; }
  virtual void SetRecNo(Integer Value) {}
  // True when RecNo and RecordCount describe positions (usable for scroll bars).
  virtual bool IsSequenced() const { return true; }
  void Refresh();
  // Re-reads the buffers around the cursor's record: rmExact raises when the
  // record is gone, rmCenter puts it in the middle of the ring.
  virtual void Resync(TResyncMode Mode);
  // Moves the cursor to the active record / forgets where it stands.
  void UpdateCursorPos();
  void CursorPosChanged() { FCurrentRecord = -1; }

  // ------------------------------------------------------------ editing
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void CheckBrowseMode();
  // Lets data links store their pending values; raises outside the edit states.
  void UpdateRecord();
  virtual bool GetCanModify() const { return true; }
  bool CanModify() const { return GetCanModify(); }
  // Appends / inserts a whole record from values in field order.
  void AppendRecord(const std::vector<TVariant>& Values);
  void InsertRecord(const std::vector<TVariant>& Values);
  void ClearFields();

  // ------------------------------------------------------------ events to links
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }
  virtual void DataEvent(TDataEvent Event, intptr_t Info);
  // Enters a state for reading other buffers (old values, filters, calculation)
  // with the events held back; RestoreState returns to the saved one.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Value);

  // ------------------------------------------------------------ bookmarks
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& Bookmark);
  void SetBookmark(const TBookmark& Bookmark) { GotoBookmark(Bookmark); }
  bool BookmarkAvailable() const;
  virtual Integer CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) { return 0; }
  virtual bool BookmarkValid(const TBookmark& Bookmark) { return false; }
  Integer GetBookmarkSize() const { return FBookmarkSize; }

  // ------------------------------------------------------------ searches
  // KeyValues: one value per name of KeyFields (";" separated).
  virtual bool Locate(const String& KeyFields, const std::vector<TVariant>& KeyValues, TLocateOptions Options);
  bool Locate(const String& KeyFields, const TVariant& KeyValue, TLocateOptions Options) {
    return Locate(KeyFields, std::vector<TVariant>{KeyValue}, Options);
  }
  // The value of ResultFields in the record with those keys, Null when none;
  // the position does not change.
  virtual TVariant Lookup(const String& KeyFields, const std::vector<TVariant>& KeyValues,
                          const String& ResultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool GetFound() const { return FFound; }

  // ------------------------------------------------------------ filters
  const String& GetFilter() const { return FFilterText; }
  void SetFilter(const String& Value) { SetFilterText(Value); }
  bool GetFiltered() const { return FFiltered; }
  virtual void SetFiltered(bool Value) { FFiltered = Value; }
  TFilterOptions GetFilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
  virtual void SetFilterText(const String& Value) { FFilterText = Value; }
  const TFilterRecordEvent& GetOnFilterRecord() const { return FOnFilterRecord; }
  virtual void SetOnFilterRecord(const TFilterRecordEvent& Value) { FOnFilterRecord = Value; }

  // ------------------------------------------------------------ fields
  TFields* GetFields() const { return FFields.get(); }
  Integer GetFieldCount() const { return FFields->GetCount(); }
  TField* FindField(const String& FieldName) const { return FFields->FindField(FieldName); }
  TField* FieldByName(const String& FieldName) const;
  TField* FieldByNumber(Integer FieldNo) const { return FFields->FieldByNumber(FieldNo); }
  // The fields named in FieldNames (";" separated); unknown names raise.
  void GetFieldList(std::vector<TField*>& List, const String& FieldNames) const;
  // One value per name.
  std::vector<TVariant> GetFieldValues(const String& FieldNames) const;
  void GetFieldNames(TStrings* List);
  TFieldDefs* GetFieldDefs() const { return FFieldDefs.get(); }
  TIndexDefs* GetIndexDefs() const { return FIndexDefs.get(); }
  // True while the fields were made from the definitions at open.
  bool GetDefaultFields() const { return FDefaultFields; }
  bool GetAutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }
  Integer GetCalcFieldsSize() const { return FCalcFieldsSize; }
  virtual const TMetaClass* GetFieldClass(TFieldType FieldType) const { return GetDefaultFieldClass(FieldType); }
  // Loads the definitions, from the open cursor or an opening made for it.
  virtual void InitFieldDefs();
  // Refreshes IndexDefs; nothing here.
  virtual void UpdateIndexDefs() {}

  // Field data: the value of Field in the active buffer of the state, native
  // unless NativeFormat is false (date-time fields then use a TDateTime,
  // BCD fields a Currency). False when null.
  virtual bool GetFieldData(TField* Field, void* Buffer);
  virtual bool GetFieldData(Integer FieldNo, void* Buffer);
  virtual bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat);
  virtual void SetFieldData(TField* Field, const void* Buffer);
  virtual void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);
  // Converts between the native and the non-native form of a value.
  virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);
  virtual TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode);
  virtual void CloseBlob(TField* Field) {}
  virtual Integer GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) { return 0; }
  virtual TVariant GetStateFieldValue(TDataSetState State, TField* Field);
  virtual void SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value);
  virtual bool GetIsIndexField(TField* Field) { return false; }
  virtual bool GetCurrentRecord(TRecordBuffer Buffer) { return false; }

  // ------------------------------------------------------------ data sources
  // The master data source (nullptr here).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when DataSource, through its chain of masters, reaches this dataset.
  bool IsLinkedTo(TDataSource* DataSource) const;
  // Fills the master fields and this dataset's detail fields of a master-detail link.
  virtual void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
    MasterFields.clear();
    DetailFields.clear();
  }
  Integer GetBlockReadSize() const { return FBlockReadSize; }
  virtual void SetBlockReadSize(Integer Value);

  // ------------------------------------------------------------ provider answers
  bool PSIsSQLSupported() override { return false; }
  bool PSIsSQLBased() override { return false; }
  void PSReset() override {}
  bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) override { return false; }
  std::unique_ptr<EUpdateError> PSGetUpdateException(const std::exception& E, const EUpdateError* Prev) override;
  void PSGetAttributes(std::vector<TPacketAttribute>& List) override {}
  String PSGetQuoteChar() override { return String(); }
  bool PSInTransaction() override { return false; }
  void PSStartTransaction() override {}
  void PSEndTransaction(bool Commit) override {}
  Integer PSExecuteStatement(const String& ASQL, TParams* AParams, TDataSet** ResultSet) override;
  std::unique_ptr<TIndexDef> PSGetDefaultOrder() override { return nullptr; }
  std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions IndexTypes) override;
  String PSGetTableName() override { return String(); }
  void PSSetParams(TParams* AParams) override {}
  void PSSetCommandText(const String& CommandText) override {}
  String PSGetKeyFields() override;

  // ------------------------------------------------------------ events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // Buffer-ring facts for data links and tests.
  Integer GetBufferCount() const { return FBufferCount; }
  Integer GetActiveRecord() const { return FActiveRecord; }
  Integer GetBufferedRecordCount() const { return FRecordCount; }
  TRecordBuffer ActiveBuffer() const { return FActiveRecord < FBufListSize ? FBuffers[FActiveRecord] : nullptr; }
  TRecordBuffer GetCalcBuffer() const { return FCalcBuffer; }
  TRecordBuffer GetTempBuffer() const { return FBuffers.empty() ? nullptr : FBuffers[FRecordCount]; }

 protected:
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ------------------------------------------------------------ hooks of a concrete dataset
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  // Fetches the current, next or prior record into Buffer; with DoCheck a
  // failure raises, otherwise it is the answer grError.
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;
  virtual Integer GetRecordSize() const { return 0; }
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  // Hands the exception being caught to the installed handler (see
  // SetDataSetExceptionHandler); call it only inside a catch.
  virtual void InternalHandleException();
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const TBookmark& Bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  // Checks the required fields; a concrete dataset then stores the record.
  virtual void InternalPost();
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) { return bfCurrent; }
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {}
  virtual void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) { Data.clear(); }
  virtual void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {}
  virtual void ClearCalcFields(TRecordBuffer Buffer) {}
  virtual void InitRecord(TRecordBuffer Buffer);
  virtual void CalculateFields(TRecordBuffer Buffer);
  virtual void DoOnNewRecord();
  virtual void OpenCursor(bool InfoQuery);
  virtual void CloseCursor();
  virtual bool FindRecord(bool Restart, bool GoForward) { return false; }
  virtual void DefChanged(TObject* Sender) {}
  // Cancels a pending edit, then BeforeClose.
  virtual void DoBeforeClose();
  void BeforeDestruction() override;
  virtual void CreateFields();
  virtual void DestroyFields();
  // Binds the fields to the definitions (numbers, kinds, calculated offsets).
  virtual void BindFields(bool Binding);
  virtual void SetBufListSize(Integer Value);
  // Ring operations used by Resync and the fetches.
  virtual Integer GetNextRecords();
  virtual Integer GetPriorRecords();
  bool GetNextRecord();
  bool GetPriorRecord();
  void SetCurrentRecord(Integer Index);
  void MoveBuffer(Integer CurIndex, Integer NewIndex);
  void ActivateBuffers();
  void ClearBuffers();
  void UpdateBufferCount();
  void SetBufferCount(Integer Value);
  void SetState(TDataSetState Value);
  void SetModified(bool Value) { FModified = Value; }
  void SetFound(bool Value) { FFound = Value; }
  // Runs the calculation of calculated and lookup fields for Buffer in the calculation state.
  void GetCalcFields(TRecordBuffer Buffer);
  void CheckRequiredFields();
  void CheckCanModify();
  void FreeFieldBuffers();
  // The bookmark size of the open cursor; the buffers must be rebuilt
  // (SetBufListSize(0) first, RebuildBufferList after) when it changes while open.
  void SetBookmarkSize(Integer Value) { FBookmarkSize = Value; }
  // Allocates BufferCount + 1 buffers again; a failure closes the dataset and propagates.
  void RebuildBufferList();
  TRecordBuffer BufferAt(Integer Index) const { return FBuffers[Index]; }
  Integer GetBufListSize() const { return FBufListSize; }
  bool GetInternalOpenComplete() const { return FInternalOpenComplete; }
  void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
  void DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
  void SetDefaultFields(bool Value) { FDefaultFields = Value; }

  String FFilterText;
  bool FFiltered = false;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;
  Integer FBookmarkSize = 0;
  Integer FCalcFieldsSize = 0;
  TRecordBuffer FCalcBuffer = nullptr;

 private:
  using TDataOperation = void (TDataSet::*)();
  void CheckOperation(TDataOperation Operation, const TDataSetErrorEvent& ErrorEvent);
  void BeginInsertAppend();
  void EndInsertAppend();
  void DoInternalOpen();
  void AddRecord(const std::vector<TVariant>& Values, bool Append);
  void AddDataSource(TDataSource* DataSource);
  void RemoveDataSource(TDataSource* DataSource);
  void CallEvent(const TDataSetNotifyEvent& Event) { if (Event) Event(this); }

  std::unique_ptr<TFields> FFields;
  std::unique_ptr<TFieldDefs> FFieldDefs;
  std::unique_ptr<TIndexDefs> FIndexDefs;
  std::vector<TDataSource*> FDataSources;
  std::vector<TRecordBuffer> FBuffers;
  Integer FBufListSize = 0;
  Integer FBufferCount = 0;
  Integer FRecordCount = 0;
  Integer FActiveRecord = 0;
  Integer FCurrentRecord = -1;
  bool FBOF = true;
  bool FEOF = true;
  TDataSetState FState = dsInactive;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  Integer FDisableCount = 0;
  bool FModified = false;
  bool FStreamedActive = false;
  bool FInternalOpenComplete = false;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FFound = false;
  Integer FBlockReadSize = 0;
};
