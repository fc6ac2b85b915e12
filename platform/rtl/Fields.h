#pragma once
// Typed fields of a dataset and the field list. A field reads and writes its
// value through its dataset in the native form the engine stores:
//   string      Size characters and a 0 byte
//   wide string Size UTF-16LE units and a 0 unit
//   smallint, word, Boolean (1 / 0)   2 bytes
//   integer, auto-increment           4 bytes
//   large integer                     8 bytes
//   float, currency                   8-byte IEEE double
//   BCD                               34-byte TBcd
//   date   4-byte day number, 0001-01-01 being day 1 (1899-12-30 is 693,594)
//   time   4-byte milliseconds since midnight
//   date-time 8-byte double, milliseconds since the start of 0001-01-01
//   bytes  Size bytes; var-bytes a 2-byte length and Size bytes
// BLOB fields have no data in the record; they go through BLOB streams.
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TField;
class TStream;
class TStrings;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, String& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const String& Text)>;

// Date and time conversions between TDateTime and the native forms above
// (Type ftDate, ftTime or ftDateTime; other types are a programmer error).
void DateTimeToNative(TFieldType Type, TDateTime Value, Byte* Dest);
TDateTime NativeToDateTime(TFieldType Type, const Byte* Source);

class TField : public TComponent {
  RTL_CLASS(TField, TComponent)
 public:
  explicit TField(TComponent* AOwner);
  ~TField() override;
  void Assign(TPersistent* Source) override;

  TDataSet* GetDataSet() const { return FDataSet; }
  // Joins the field list of ADataSet (leaving the previous one); refused on an open dataset.
  virtual void SetDataSet(TDataSet* ADataSet);
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& Value);
  // Number of the field in the record (1-based); -1 for calculated and lookup fields.
  Integer GetFieldNo() const { return FFieldNo; }
  TFieldType GetDataType() const { return FDataType; }
  Integer GetSize() const { return FSize; }
  void SetSize(Integer Value);
  // Bytes of the native value in a record buffer.
  virtual Integer GetDataSize() const { return 0; }
  // Position of a calculated or lookup field's value in the calculated area.
  Integer GetOffset() const { return FOffset; }
  TFieldKind GetFieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value);
  bool GetCalculated() const { return FFieldKind == fkCalculated; }
  void SetCalculated(bool Value) { SetFieldKind(Value ? fkCalculated : fkData); }
  bool GetLookup() const { return FFieldKind == fkLookup; }
  void SetLookup(bool Value) { SetFieldKind(Value ? fkLookup : fkData); }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool GetRequired() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  // The label, else the field name.
  String GetDisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const String& Value) { FDisplayLabel = Value; }
  String GetDisplayName() const { return GetDisplayLabel(); }
  Integer GetDisplayWidth() const;
  void SetDisplayWidth(Integer Value) { FDisplayWidth = Value; }
  const String& GetOrigin() const { return FOrigin; }
  void SetOrigin(const String& Value) { FOrigin = Value; }
  const String& GetEditMask() const { return FEditMask; }
  void SetEditMask(const String& Value) { FEditMask = Value; }
  TProviderFlags GetProviderFlags() const { return FProviderFlags; }
  void SetProviderFlags(TProviderFlags Value) { FProviderFlags = Value; }
  // Position in the dataset's field list.
  Integer GetIndex() const;

  // Lookup fields: KeyFields of this dataset are looked up in LookupKeyFields
  // of LookupDataSet, giving LookupResultField.
  TDataSet* GetLookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  const String& GetKeyFields() const { return FKeyFields; }
  void SetKeyFields(const String& Value) { FKeyFields = Value; }
  const String& GetLookupKeyFields() const { return FLookupKeyFields; }
  void SetLookupKeyFields(const String& Value) { FLookupKeyFields = Value; }
  const String& GetLookupResultField() const { return FLookupResultField; }
  void SetLookupResultField(const String& Value) { FLookupResultField = Value; }

  // Native value into Buffer (nullptr: only the answer); false when null.
  bool GetData(void* Buffer, bool NativeFormat = true) const;
  // From a native value; nullptr makes it null.
  void SetData(const void* Buffer, bool NativeFormat = true);

  virtual TVariant GetAsVariant() const;
  virtual void SetAsVariant(const TVariant& Value);
  TVariant GetValue() const { return GetAsVariant(); }
  void SetValue(const TVariant& Value) { SetAsVariant(Value); }
  virtual String GetAsString() const;
  virtual void SetAsString(const String& Value);
  virtual Integer GetAsInteger() const;
  virtual void SetAsInteger(Integer Value);
  virtual Int64 GetAsLargeInt() const;
  virtual void SetAsLargeInt(Int64 Value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloat(double Value);
  virtual Currency GetAsCurrency() const;
  virtual void SetAsCurrency(Currency Value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBoolean(bool Value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTime(TDateTime Value);
  virtual TBcd GetAsBCD() const;
  virtual void SetAsBCD(const TBcd& Value);
  virtual std::vector<Byte> GetAsBytes() const;
  virtual void SetAsBytes(const std::vector<Byte>& Value);
  virtual bool GetIsNull() const { return !GetData(nullptr); }
  bool IsNull() const { return GetIsNull(); }
  virtual void Clear() { SetData(nullptr); }

  // Text through OnGetText / OnSetText when assigned.
  String GetText() const;
  void SetText(const String& Value);
  String GetDisplayText() const;
  virtual bool IsBlob() const { return false; }
  // Not read-only, of kind data (or calculated while calculating), on a modifiable dataset.
  bool GetCanModify() const;

  TVariant GetOldValue() const;
  TVariant GetNewValue() const;
  void SetNewValue(const TVariant& Value);
  TVariant GetCurValue() const;

  // The dataset runs OnValidate with the new value before storing it:
  // reading the field inside the handler gives that value.
  virtual void Validate(const void* Buffer);
  void FocusControl();
  // Calculates the value of a lookup field from its lookup dataset.
  void CalcLookupValue();
  // Called when the value changed; runs OnChange.
  virtual void Change();
  // Releases what the field holds for the record being edited.
  virtual void FreeBuffers() {}

  TFieldNotifyEvent OnChange;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;
  TFieldNotifyEvent OnValidate;

 protected:
  friend class TDataSet;
  friend class TFieldDef;
  friend class TFields;
  virtual void CheckTypeSize(Integer Value) const;
  virtual void GetTextValue(String& Text, bool DisplayText) const;
  void SetFieldType(TFieldType Value) { FDataType = Value; }
  void SetDataType(TFieldType Value) { FDataType = Value; }
  [[noreturn]] void AccessError(const char* TypeName) const;
  void CheckInactive() const;
  // Reads the native value into a scratch buffer of DataSize bytes.
  bool ReadNative(std::vector<Byte>& Buffer) const;

  TDataSet* FDataSet = nullptr;
  String FFieldName;
  Integer FFieldNo = 0;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FOffset = 0;
  TFieldKind FFieldKind = fkData;
  bool FReadOnly = false;
  bool FRequired = false;
  bool FVisible = true;
  String FDisplayLabel;
  Integer FDisplayWidth = 0;
  String FOrigin;
  String FEditMask;
  TProviderFlags FProviderFlags{pfInWhere, pfInUpdate};
  TDataSet* FLookupDataSet = nullptr;
  String FKeyFields;
  String FLookupKeyFields;
  String FLookupResultField;
  mutable bool FValidating = false;
  mutable const void* FValueBuffer = nullptr;

  void Notification(TComponent* AComponent, TOperation Operation) override;
};

// ---------------------------------------------------------------- text

class TStringField : public TField {
  RTL_CLASS(TStringField, TField)
 public:
  explicit TStringField(TComponent* AOwner);
  Integer GetDataSize() const override { return FSize + 1; }
  bool GetFixedChar() const { return FFixedChar; }
  void SetFixedChar(bool Value) { FFixedChar = Value; }
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  Integer GetAsInteger() const override;
  void SetAsInteger(Integer Value) override { SetAsString(IntToText(Value)); }
  Int64 GetAsLargeInt() const override;
  void SetAsLargeInt(Int64 Value) override { SetAsString(IntToText(Value)); }
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime Value) override;

 protected:
  void CheckTypeSize(Integer Value) const override;
  static String IntToText(Int64 Value);

 private:
  bool FFixedChar = false;
};

// Text in UTF-16; AsString converts from and to Windows-1252.
class TWideStringField : public TStringField {
  RTL_CLASS(TWideStringField, TStringField)
 public:
  explicit TWideStringField(TComponent* AOwner);
  Integer GetDataSize() const override { return (FSize + 1) * 2; }
  WideString GetAsWideString() const;
  void SetAsWideString(const WideString& Value);
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
};

// A GUID as its 38-character text.
class TGuidField : public TStringField {
  RTL_CLASS(TGuidField, TStringField)
 public:
  explicit TGuidField(TComponent* AOwner);

 protected:
  void CheckTypeSize(Integer Value) const override;
};

// ---------------------------------------------------------------- numbers

class TNumericField : public TField {
  RTL_CLASS(TNumericField, TField)
 public:
  explicit TNumericField(TComponent* AOwner) : TField(AOwner) {}
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value) { FDisplayFormat = Value; }
  const String& GetEditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& Value) { FEditFormat = Value; }

 protected:
  // The format for display or edit text: EditFormat falls back on DisplayFormat.
  const String& TextFormat(bool DisplayText) const;

 private:
  String FDisplayFormat;
  String FEditFormat;
};

// 32-bit integer; SmallInt and Word narrow the range and the width.
class TIntegerField : public TNumericField {
  RTL_CLASS(TIntegerField, TNumericField)
 public:
  explicit TIntegerField(TComponent* AOwner);
  Integer GetDataSize() const override { return 4; }
  Int64 GetMinValue() const { return FMinValue; }
  void SetMinValue(Int64 Value) { FMinValue = Value; }
  Int64 GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(Int64 Value) { FMaxValue = Value; }
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  Integer GetAsInteger() const override;
  void SetAsInteger(Integer Value) override { SetAsLargeInt(Value); }
  Int64 GetAsLargeInt() const override;
  void SetAsLargeInt(Int64 Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  Currency GetAsCurrency() const override;
  bool GetAsBoolean() const override { return GetAsLargeInt() != 0; }

 protected:
  void GetTextValue(String& Text, bool DisplayText) const override;
  // The value from / into the native bytes.
  virtual Int64 Decode(const Byte* Native) const;
  virtual void Encode(Int64 Value, Byte* Native) const;
  bool ReadValue(Int64& Value) const;
  Int64 FMinRange;
  Int64 FMaxRange;

 private:
  Int64 FMinValue = 0;
  Int64 FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
  RTL_CLASS(TSmallintField, TIntegerField)
 public:
  explicit TSmallintField(TComponent* AOwner);
  Integer GetDataSize() const override { return 2; }

 protected:
  Int64 Decode(const Byte* Native) const override;
  void Encode(Int64 Value, Byte* Native) const override;
};

class TWordField : public TIntegerField {
  RTL_CLASS(TWordField, TIntegerField)
 public:
  explicit TWordField(TComponent* AOwner);
  Integer GetDataSize() const override { return 2; }

 protected:
  Int64 Decode(const Byte* Native) const override;
  void Encode(Int64 Value, Byte* Native) const override;
};

class TAutoIncField : public TIntegerField {
  RTL_CLASS(TAutoIncField, TIntegerField)
 public:
  explicit TAutoIncField(TComponent* AOwner);
};

class TLargeintField : public TIntegerField {
  RTL_CLASS(TLargeintField, TIntegerField)
 public:
  explicit TLargeintField(TComponent* AOwner);
  Integer GetDataSize() const override { return 8; }
  Integer GetAsInteger() const override;

 protected:
  Int64 Decode(const Byte* Native) const override;
  void Encode(Int64 Value, Byte* Native) const override;
};

class TFloatField : public TNumericField {
  RTL_CLASS(TFloatField, TNumericField)
 public:
  explicit TFloatField(TComponent* AOwner);
  Integer GetDataSize() const override { return 8; }
  bool GetCurrency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  Integer GetPrecision() const { return FPrecision; }
  void SetPrecision(Integer Value) { FPrecision = Value < 2 ? 2 : (Value > 15 ? 15 : Value); }
  // A range is checked when either bound is not 0.
  double GetMinValue() const { return FMinValue; }
  void SetMinValue(double Value) { FMinValue = Value; }
  double GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value) { FMaxValue = Value; }
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  Integer GetAsInteger() const override;
  void SetAsInteger(Integer Value) override { SetAsFloat(Value); }
  Int64 GetAsLargeInt() const override;
  void SetAsLargeInt(Int64 Value) override { SetAsFloat(static_cast<double>(Value)); }
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrency(Currency Value) override;

 protected:
  void GetTextValue(String& Text, bool DisplayText) const override;

 private:
  bool FCurrency = false;
  Integer FPrecision = 15;
  double FMinValue = 0;
  double FMaxValue = 0;
};

class TCurrencyField : public TFloatField {
  RTL_CLASS(TCurrencyField, TFloatField)
 public:
  explicit TCurrencyField(TComponent* AOwner);
};

// 34-byte BCD; Size is the number of decimals, Precision the digits (32 at most).
class TBCDField : public TNumericField {
  RTL_CLASS(TBCDField, TNumericField)
 public:
  explicit TBCDField(TComponent* AOwner);
  Integer GetDataSize() const override { return BcdSize; }
  Integer GetPrecision() const { return FPrecision; }
  void SetPrecision(Integer Value) { FPrecision = Value; }
  bool GetCurrency() const { return FCurrency; }
  void SetCurrency(bool Value) { FCurrency = Value; }
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  Integer GetAsInteger() const override;
  void SetAsInteger(Integer Value) override { SetAsCurrency(Currency::FromScaled(Int64(Value) * Currency::Scale)); }
  Int64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrency(Currency Value) override;
  TBcd GetAsBCD() const override;
  void SetAsBCD(const TBcd& Value) override;

 protected:
  void CheckTypeSize(Integer Value) const override;
  void GetTextValue(String& Text, bool DisplayText) const override;

 private:
  Integer FPrecision = 32;
  bool FCurrency = false;
};

// ---------------------------------------------------------------- Boolean

class TBooleanField : public TField {
  RTL_CLASS(TBooleanField, TField)
 public:
  explicit TBooleanField(TComponent* AOwner);
  Integer GetDataSize() const override { return 2; }
  // "True text;False text"; "True;False" by default.
  const String& GetDisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const String& Value);
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  Integer GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }

 private:
  String FDisplayValues;
  String FTrueText;
  String FFalseText;
};

// ---------------------------------------------------------------- dates

class TDateTimeField : public TField {
  RTL_CLASS(TDateTimeField, TField)
 public:
  explicit TDateTimeField(TComponent* AOwner);
  Integer GetDataSize() const override { return 8; }
  const String& GetDisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const String& Value) { FDisplayFormat = Value; }
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloat(double Value) override { SetAsDateTime(Value); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTime(TDateTime Value) override;

 protected:
  void GetTextValue(String& Text, bool DisplayText) const override;
  virtual String DefaultText(TDateTime Value) const;
  virtual TDateTime ParseText(const String& Value) const;

 private:
  String FDisplayFormat;
};

class TDateField : public TDateTimeField {
  RTL_CLASS(TDateField, TDateTimeField)
 public:
  explicit TDateField(TComponent* AOwner);
  Integer GetDataSize() const override { return 4; }

 protected:
  String DefaultText(TDateTime Value) const override;
  TDateTime ParseText(const String& Value) const override;
};

class TTimeField : public TDateTimeField {
  RTL_CLASS(TTimeField, TDateTimeField)
 public:
  explicit TTimeField(TComponent* AOwner);
  Integer GetDataSize() const override { return 4; }

 protected:
  String DefaultText(TDateTime Value) const override;
  TDateTime ParseText(const String& Value) const override;
};

// ---------------------------------------------------------------- bytes

class TBytesField : public TField {
  RTL_CLASS(TBytesField, TField)
 public:
  explicit TBytesField(TComponent* AOwner);
  Integer GetDataSize() const override { return FSize; }
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  std::vector<Byte> GetAsBytes() const override;
  void SetAsBytes(const std::vector<Byte>& Value) override;

 protected:
  void CheckTypeSize(Integer Value) const override;
};

class TVarBytesField : public TBytesField {
  RTL_CLASS(TVarBytesField, TBytesField)
 public:
  explicit TVarBytesField(TComponent* AOwner);
  Integer GetDataSize() const override { return FSize + 2; }
  std::vector<Byte> GetAsBytes() const override;
  void SetAsBytes(const std::vector<Byte>& Value) override;
};

// ---------------------------------------------------------------- BLOBs

class TBlobField : public TField {
  RTL_CLASS(TBlobField, TField)
 public:
  explicit TBlobField(TComponent* AOwner);
  bool IsBlob() const override { return true; }
  TFieldType GetBlobType() const { return FDataType; }
  void SetBlobType(TFieldType Value) { FDataType = Value; }
  // Set by a BLOB stream that wrote to the field; cleared when the record's buffers are freed.
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  Integer GetBlobSize() const;
  TVariant GetAsVariant() const override;
  void SetAsVariant(const TVariant& Value) override;
  String GetAsString() const override;
  void SetAsString(const String& Value) override;
  std::vector<Byte> GetAsBytes() const override;
  void SetAsBytes(const std::vector<Byte>& Value) override;
  bool GetIsNull() const override;
  void Clear() override;
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream) const;
  void FreeBuffers() override;

 protected:
  void CheckTypeSize(Integer Value) const override;
  void GetTextValue(String& Text, bool DisplayText) const override;

 private:
  bool FModified = false;
};

class TMemoField : public TBlobField {
  RTL_CLASS(TMemoField, TBlobField)
 public:
  explicit TMemoField(TComponent* AOwner);
  TVariant GetAsVariant() const override { return TVariant(GetAsString()); }
};

class TGraphicField : public TBlobField {
  RTL_CLASS(TGraphicField, TBlobField)
 public:
  explicit TGraphicField(TComponent* AOwner);
};

// ---------------------------------------------------------------- field list

class TFields {
 public:
  explicit TFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  ~TFields();
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  TDataSet* GetDataSet() const { return FDataSet; }
  Integer GetCount() const { return static_cast<Integer>(FList.size()); }
  Integer Count() const { return GetCount(); }
  TField* GetField(Integer Index) const;
  TField* operator[](Integer Index) const { return GetField(Index); }
  Integer IndexOf(const TField* Field) const;
  void Add(TField* Field);
  void Remove(TField* Field);
  // Frees every field.
  void Clear();
  // nullptr when no field has the name (compared without case).
  TField* FindField(const String& FieldName) const;
  // Raises "Field '%s' not found".
  TField* FieldByName(const String& FieldName) const;
  TField* FieldByNumber(Integer FieldNo) const;
  // Raises "Duplicate field name '%s'" for a name in use.
  void CheckFieldName(const String& FieldName) const;
  void GetFieldNames(TStrings* List) const;
  const std::vector<TField*>& List() const { return FList; }

 private:
  friend class TField;
  TDataSet* FDataSet;
  std::vector<TField*> FList;
};

// The field class the framework makes for a data type; nullptr when it has none.
const TMetaClass* GetDefaultFieldClass(TFieldType Type);
