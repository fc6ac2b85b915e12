#pragma once
// Parameters: named, typed values handed to statements and providers.
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "platform/rtl/DBTypes.h"
#include "platform/rtl/Variant.h"

class TField;
class TParams;

class TParam : public TCollectionItem {
  RTL_CLASS(TParam, TCollectionItem)
 public:
  explicit TParam(TCollection* Collection) : TCollectionItem(Collection) {}
  void Assign(TPersistent* Source) override;
  // Type, name, size and value of Field; the parameter becomes bound.
  void AssignField(TField* Field);
  // Type and size of Field with Value.
  void AssignFieldValue(TField* Field, const TVariant& Value);
  String GetDisplayName() const override { return FName.empty() ? TCollectionItem::GetDisplayName() : FName; }

  const String& GetName() const { return FName; }
  void SetName(const String& Value) { FName = Value; }
  TFieldType GetDataType() const { return FDataType; }
  // A new type clears the value.
  void SetDataType(TFieldType Value);
  TParamType GetParamType() const { return FParamType; }
  void SetParamType(TParamType Value) { FParamType = Value; }
  bool GetBound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  Integer GetSize() const { return FSize; }
  void SetSize(Integer Value) { FSize = Value; }
  Integer GetPrecision() const { return FPrecision; }
  void SetPrecision(Integer Value) { FPrecision = Value; }
  Integer GetNumericScale() const { return FNumericScale; }
  void SetNumericScale(Integer Value) { FNumericScale = Value; }

  const TVariant& GetValue() const { return FValue; }
  // Bound unless Empty; an unknown type is taken from the variant's kind.
  void SetValue(const TVariant& Value);
  bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
  void Clear() { FValue = TVariant(); }

  // Getters give 0, False or "" for a null parameter; setters set the type first.
  String GetAsString() const;
  void SetAsString(const String& Value);
  Integer GetAsInteger() const;
  void SetAsInteger(Integer Value);
  SmallInt GetAsSmallInt() const { return static_cast<SmallInt>(GetAsInteger()); }
  void SetAsSmallInt(SmallInt Value);
  Word GetAsWord() const { return static_cast<Word>(GetAsInteger()); }
  void SetAsWord(Word Value);
  Int64 GetAsLargeInt() const;
  void SetAsLargeInt(Int64 Value);
  double GetAsFloat() const;
  void SetAsFloat(double Value);
  Currency GetAsCurrency() const;
  void SetAsCurrency(Currency Value);
  void SetAsBCD(Currency Value);
  bool GetAsBoolean() const;
  void SetAsBoolean(bool Value);
  TDateTime GetAsDateTime() const;
  void SetAsDateTime(TDateTime Value);
  void SetAsDate(TDateTime Value);
  void SetAsTime(TDateTime Value);
  void SetAsMemo(const String& Value);
  void SetAsBlob(const std::vector<Byte>& Value);
  std::vector<Byte> GetAsBytes() const;

 protected:
  // Into a field: the field takes the value.
  void AssignTo(TPersistent* Dest) override;

 private:
  void SetTypedValue(TFieldType Type, const TVariant& Value);

  String FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = ptUnknown;
  TVariant FValue;
  bool FBound = false;
  Integer FSize = 0;
  Integer FPrecision = 0;
  Integer FNumericScale = 0;
};

class TParams : public TCollection {
  RTL_CLASS(TParams, TCollection)
 public:
  explicit TParams(TPersistent* AOwner = nullptr) : TCollection(TParam::StaticClass()), FOwner(AOwner) {}
  TPersistent* GetOwner() const override { return FOwner; }
  TParam* Items(Integer Index) const { return static_cast<TParam*>(GetItem(Index)); }
  TParam* AddParam() { return static_cast<TParam*>(Add()); }
  TParam* CreateParam(TFieldType FldType, const String& ParamName, TParamType ParamType);
  // The first parameter of that name (compared without case), or nullptr.
  TParam* FindParam(const String& Value) const;
  // Raises "Parameter '%s' not found".
  TParam* ParamByName(const String& Value) const;
  // Each parameter of Value gives its value to the parameter of the same name here.
  void AssignValues(const TParams* Value);
  // Same count, and pairwise the same name, type, value, null state and bound flag.
  bool IsEqual(const TParams* Value) const;

 private:
  TPersistent* FOwner;
};
