#pragma once
// The common base of the engine's datasets: a dataset bound to an engine cursor, with the
// conversion of the engine's field descriptors into field definitions.
#include "engine/components/ZDBFieldDefs.h"
#include "engine/core/FieldDescriptor.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/DataSet.h"

class TDataCursor;

// A field descriptor as a field definition sees it.
struct TZDBDecodedFieldDesc {
  Integer FieldNo = 0;
  String Name;
  TFieldType DataType = ftUnknown;
  Integer Size = 0;
  bool Required = false;
  TFieldCharCase CharCase = fcNoChange;
  String DefaultValue;
  String MinValue;
  String MaxValue;
  String Description;
  Byte Compression = 0;
};

// Type codes the class library has no field for give ftUnknown.
TZDBDecodedFieldDesc DecodeFieldDesc(const TFieldDesc& Desc);

class TZDBBaseDataSet : public TDataSet {
  RTL_CLASS(TZDBBaseDataSet, TDataSet)
 public:
  explicit TZDBBaseDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

  TDataCursor* GetCursor() const { return FCursor; }

  // The record buffer that field data of the current state is read from and written to.
  virtual bool GetActiveRecordBuffer(TRecordBuffer& Buffer) = 0;
  // One class library field definition; nothing for ftUnknown, never required for ftAutoInc.
  virtual void AddFieldDef(Integer FieldNo, const String& Name, TFieldType DataType, Integer Size, bool Required,
                           const String& DefaultValue, const String& MinValue, const String& MaxValue,
                           const String& Description, TFieldCharCase CharCase, Byte Compression);

  // A TZDBBlobStream on the BLOB field.
  TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
  // Frees the BLOB buffer a write left open in the active record buffer.
  void CloseBlob(TField* Field) override;
  // The whole BLOB of the active record; answers its size.
  Integer GetBlobFieldData(Integer FieldNo, TBlobByteData& Buffer) override;

  // BLOB field numbers count the table's fields rather than the cursor's.
  virtual bool GetBlobsPhysical() const { return false; }
  // Hands the exception being caught to the application's handler; call it only inside a catch.
  void HandleException() { InternalHandleException(); }

  // A BCD value's native form is zeroed first: the 34 bytes are compared and stored whole.
  void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) override;

 protected:
  // DecodeFieldDesc and AddFieldDef.
  void AddFieldDesc(const TFieldDesc& Desc);

  TDataCursor* FCursor = nullptr;
};
