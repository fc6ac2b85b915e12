#pragma once
// A one-record dataset over record buffers of an engine cursor: the record a trigger or an
// error handler reads and changes with ordinary fields. The buffers belong to the engine.
#include <vector>

#include "engine/components/ZDBBaseDataSet.h"

class TZDBRecordDataSet : public TZDBBaseDataSet {
  RTL_CLASS(TZDBRecordDataSet, TZDBBaseDataSet)
 public:
  explicit TZDBRecordDataSet(TComponent* AOwner) : TZDBBaseDataSet(AOwner) {}

  // TableLayout: the buffers have the layout of the cursor's table, else of its own columns.
  void Bind(TDataCursor* Cursor, Integer RecordNumber, bool TableLayout, TRecordBuffer Buffer,
            TRecordBuffer OldBuffer);
  bool GetTableLayout() const { return FTableLayout; }

  virtual void ClearFieldDefs();

  bool GetActiveRecordBuffer(TRecordBuffer& Buffer) override;
  Integer GetRecordCount() const override { return 1; }
  Integer GetRecNo() const override { return FRecordNumber; }
  bool GetCanModify() const override { return true; }
  bool GetIsIndexField(TField* Field) override;

  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(TField* Field, void* Buffer) override;
  bool GetFieldData(Integer FieldNo, void* Buffer) override;
  // Only in the edit, insert and set-key states; elsewhere nothing is written.
  void SetFieldData(TField* Field, const void* Buffer) override;
  bool GetBlobsPhysical() const override { return FTableLayout; }
  // The old values are the engine's: setting one is ignored.
  void SetStateFieldValue(TDataSetState State, TField* Field, const TVariant& Value) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override { return FBuffer; }
  void FreeRecordBuffer(TRecordBuffer& Buffer) override { Buffer = nullptr; }
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  Integer GetRecordSize() const override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FCursor != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { FPosition = 0; }
  void InternalLast() override { FPosition = 2; }
  void InternalGotoBookmark(const TBookmark&) override {}
  void InternalSetToRecord(TRecordBuffer) override {}
  void InternalInitRecord(TRecordBuffer) override {}
  // The engine writes the record: posting here stores nothing.
  void InternalPost() override {}
  void InternalDelete() override {}
  void InternalAddRecord(TRecordBuffer, bool) override {}
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer) override { return bfCurrent; }

 private:
  void LoadIndexFields();
  void ReadField(Integer FieldNo, const Byte* Record, bool& IsNull, Byte* Value);

  bool FTableLayout = false;
  Integer FPosition = 0;
  Integer FRecordNumber = 0;
  TRecordBuffer FBuffer = nullptr;
  TRecordBuffer FOldBuffer = nullptr;
  std::vector<SmallInt> FIndexFields;
};
