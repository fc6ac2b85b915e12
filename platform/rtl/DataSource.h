#pragma once
// Data sources connect a dataset to data links (controls, detail datasets);
// a dataset's events reach every link of every source attached to it.
#include <functional>
#include <vector>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/DBTypes.h"

class TDataSet;
class TDataLink;
class TField;

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
  RTL_CLASS(TDataSource, TComponent)
 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* GetDataSet() const { return FDataSet; }
  // Raises "Circular data links are not allowed" when ADataSet's masters lead back here.
  void SetDataSet(TDataSet* ADataSet);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetAutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The dataset's state while enabled, else inactive.
  TDataSetState GetState() const { return FState; }
  // Starts editing when AutoEdit is set and the dataset is browsing.
  void Edit();
  // True when DataSet, through its chain of masters, reaches this source.
  bool IsLinkedTo(TDataSet* DataSet) const;
  Integer GetDataLinkCount() const { return static_cast<Integer>(FDataLinks.size()); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent Event, intptr_t Info);
  void NotifyDataLinks(TDataEvent Event, intptr_t Info);
  void SetState(TDataSetState Value);
  void AddDataLink(TDataLink* DataLink);
  void RemoveDataLink(TDataLink* DataLink);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
};

// A consumer of a data source's events. Its window on the dataset's buffer
// ring is BufferCount records starting at the first record it shows.
class TDataLink : public TPersistent {
 public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* GetDataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* ADataSource);
  TDataSet* GetDataSet() const;
  bool GetActive() const { return FActive; }
  bool GetEditing() const { return FEditing; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  Integer GetBufferCount() const { return FBufferCount; }
  void SetBufferCount(Integer Value);
  // The active record's position in this link's window.
  Integer GetActiveRecord() const;
  void SetActiveRecord(Integer Value);
  // Records in this link's window.
  Integer GetRecordCount() const;
  bool GetDataSourceFixed() const { return FDataSourceFixed; }
  void SetDataSourceFixed(bool Value) { FDataSourceFixed = Value; }
  // Starts editing through the source; answers whether the link now edits.
  bool Edit();
  // Asks the link to store its pending value.
  void UpdateRecord();
  // Controls (true) hear events after the non-visual links such as details.
  virtual bool IsVisualControl() const { return false; }

 protected:
  friend class TDataSource;
  friend class TDataSet;
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(Integer Distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* Field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* Field) {}
  virtual void UpdateData() {}
  virtual void DataEvent(TDataEvent Event, intptr_t Info);

 private:
  void UpdateState();
  void SetActive(bool Value);
  void SetEditing(bool Value);
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  Integer FFirstRecord = 0;
  Integer FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  bool FDataSourceFixed = false;
};

// A link that serves a detail dataset.
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: it knows the master fields by
// name and reports master changes (a new record, or a change of one of the
// master fields) and the master going away.
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  TDataSet* GetDetailDataSet() const override { return FDataSet; }
  const String& GetFieldNames() const { return FFieldNames; }
  void SetFieldNames(const String& Value);
  const std::vector<TField*>& GetFields() const { return FFields; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

 private:
  TDataSet* FDataSet;
  String FFieldNames;
  std::vector<TField*> FFields;
};
