#pragma once
// The engine's field definitions: the class library's definition with the engine's extra
// attributes (default, minimum and maximum values, description, character case, compression).
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/DataDefs.h"

class TComponent;
class TDataSet;

enum TFieldCharCase : Byte { fcNoChange = 0, fcLowerCase = 1, fcUpperCase = 2 };

// "Invalid field size" (with Component's name when it has one) unless the size fits the type:
// texts, bytes and GUIDs 1..512, BCD 0..32 decimals, every other type only 0.
void CheckFieldSize(TFieldType DataType, Integer Size, const TComponent* Component = nullptr);
// The size a definition takes when its type is set.
Integer DefaultFieldDefSize(TFieldType DataType);

class TZDBFieldDef : public TNamedItem {
  RTL_CLASS(TZDBFieldDef, TNamedItem)
 public:
  explicit TZDBFieldDef(TCollection* Collection) : TNamedItem(Collection) {}
  // From a class library TFieldDef or another TZDBFieldDef.
  void Assign(TPersistent* Source) override;

  Integer GetFieldNo() const { return FFieldNo; }
  void SetFieldNo(Integer Value) { FFieldNo = Value; }
  TFieldAttributes GetAttributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes Value);
  TFieldType GetDataType() const { return FDataType; }
  // Also resets Size to the type's default.
  void SetDataType(TFieldType Value);
  Integer GetSize() const { return FSize; }
  // Checked against the type unless the type is unknown or the size 0; a refused size is not kept.
  void SetSize(Integer Value);
  bool GetRequired() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool Value);
  const String& GetDefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const String& Value) { FDefaultValue = Value; }
  const String& GetMinValue() const { return FMinValue; }
  void SetMinValue(const String& Value) { FMinValue = Value; }
  const String& GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(const String& Value) { FMaxValue = Value; }
  const String& GetDescription() const { return FDescription; }
  void SetDescription(const String& Value) { FDescription = Value; }
  TFieldCharCase GetCharCase() const { return FCharCase; }
  void SetCharCase(TFieldCharCase Value) { FCharCase = Value; }
  Byte GetCompression() const { return FCompression; }
  void SetCompression(Byte Value) { FCompression = Value; }

  // Older stored definitions carry a Boolean "Required"; it is read into Attributes and never
  // written back.
  static constexpr const char* LegacyRequiredProperty = "Required";
  void ReadLegacyRequired(bool Value) { SetRequired(Value); }

 protected:
  // To a class library TFieldDef.
  void AssignTo(TPersistent* Dest) override;

 private:
  const TComponent* ErrorComponent() const;

  Integer FFieldNo = 0;
  TFieldAttributes FAttributes;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  String FDefaultValue;
  String FMinValue;
  String FMaxValue;
  String FDescription;
  TFieldCharCase FCharCase = fcNoChange;
  Byte FCompression = 0;
};

class TZDBFieldDefs : public TDefCollection {
  RTL_CLASS(TZDBFieldDefs, TDefCollection)
 public:
  // The table component is both the dataset and the owner.
  explicit TZDBFieldDefs(TDataSet* ADataSet);

  // "Field name missing" for an empty name; a value the new item refuses frees it again.
  TZDBFieldDef* Add(Integer FieldNo, const String& Name, TFieldType DataType, Integer Size = 0,
                    bool Required = false, const String& DefaultValue = String(), const String& MinValue = String(),
                    const String& MaxValue = String(), const String& Description = String(),
                    TFieldCharCase CharCase = fcNoChange, Byte Compression = 0);
  // "Field '%s' not found".
  TZDBFieldDef* Find(const String& Name) const;
  TZDBFieldDef* Items(Integer Index) const { return static_cast<TZDBFieldDef*>(GetItem(Index)); }
  // Refreshes through the dataset's class library definitions, sharing their updated flag.
  void Update();
  using TDefCollection::Update;
};
