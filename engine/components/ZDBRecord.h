#pragma once
// The record that the engine's trigger and error events hand to their handlers: one record
// dataset bound to a cursor's record buffers.
#include <memory>

#include "engine/components/ZDBHookWrappers.h"
#include "engine/components/ZDBRecordDataSet.h"

class TZDBRecord : public TObject, public IZDBTriggerRecord {
  RTL_CLASS(TZDBRecord, TObject)
 public:
  TZDBRecord();
  ~TZDBRecord() override;

  TZDBRecordDataSet* GetRecordDataSet() const { return FRecordDataSet.get(); }

  // Binds the record dataset and opens it, or refreshes it when it is open already.
  void Bind(TDataCursor* Cursor, Integer RecordNumber, bool TableLayout, TRecordBuffer Buffer,
            TRecordBuffer OldBuffer) override;
  void BeginEdit() override;
  // Posts a changed record into the engine's buffer; an unchanged one is cancelled.
  void EndEdit() override;
  bool IsEditing() const override;
  TZDBRecord* GetTriggerRecord() override { return this; }

 private:
  struct TFree {
    void operator()(TZDBRecordDataSet* DataSet) const { FreeObject(DataSet); }
  };
  std::unique_ptr<TZDBRecordDataSet, TFree> FRecordDataSet;
};
