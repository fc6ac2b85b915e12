#pragma once
// Field and index definitions: named collection items kept by a dataset,
// refreshed from its data through the updated flag and Update.
#include <memory>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"
#include "platform/rtl/DBTypes.h"

class TDataSet;
class TField;
class TFieldDefs;
class TStrings;

// A collection item with a name that is unique (without case) in its collection.
class TNamedItem : public TCollectionItem {
  RTL_CLASS(TNamedItem, TCollectionItem)
 public:
  explicit TNamedItem(TCollection* Collection) : TCollectionItem(Collection) {}
  const String& GetName() const { return FName; }
  // Raises EDatabaseError "Duplicate name '<name>' in <collection class>".
  virtual void SetName(const String& Value);
  String GetDisplayName() const override { return FName; }
  void SetDisplayName(const String& Value) override { SetName(Value); }

 protected:
  String FName;
};

// The definitions of one dataset: a change of an item or of the collection is
// reported to the OnUpdate handler (the dataset's definition-change step).
class TDefCollection : public TOwnedCollection {
  RTL_CLASS(TDefCollection, TOwnedCollection)
 public:
  TDefCollection(TDataSet* ADataSet, TPersistent* AOwner, const TMetaClass* AClass);
  TDataSet* GetDataSet() const { return FDataSet; }
  // The item of that name (compared without case), or nullptr.
  TNamedItem* Find(const String& AName) const;
  // Its position, or -1.
  Integer IndexOf(const String& AName) const;
  void GetItemNames(TStrings* List) const;
  // False while the definitions may no longer describe the data.
  bool GetUpdated() const { return FUpdated; }
  void SetUpdated(bool Value) { FUpdated = Value; }
  TNotifyEvent OnUpdate;

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TDataSet* FDataSet;
  bool FUpdated = false;
};

class TFieldDef : public TNamedItem {
  RTL_CLASS(TFieldDef, TNamedItem)
 public:
  explicit TFieldDef(TCollection* Collection);
  ~TFieldDef() override;
  void Assign(TPersistent* Source) override;

  // The number given, else the position + 1.
  Integer GetFieldNo() const;
  void SetFieldNo(Integer Value) { FFieldNo = Value; }
  TFieldType GetDataType() const { return FDataType; }
  // Also resets Size to the type's default (20 for texts, 16 for bytes, 4 for BCD ...).
  void SetDataType(TFieldType Value);
  Integer GetSize() const { return FSize; }
  void SetSize(Integer Value);
  Integer GetPrecision() const { return FPrecision; }
  void SetPrecision(Integer Value);
  TFieldAttributes GetAttributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes Value);
  bool GetRequired() const { return FAttributes.Contains(faRequired); }
  void SetRequired(bool Value);
  bool GetInternalCalcField() const { return FInternalCalcField; }
  void SetInternalCalcField(bool Value) { FInternalCalcField = Value; }
  // Definitions of the parts of a structured field, made on first use.
  TFieldDefs* GetChildDefs();
  bool HasChildDefs() const;

  // The field class the dataset makes for this data type (nullptr: none).
  const TMetaClass* GetFieldClass() const;
  // A field for this definition, owned by Owner, joined to the dataset.
  // Raises "Field '%s' is of an unknown type" when there is no field class.
  TField* CreateField(TComponent* Owner, const String& FieldName = String());

 private:
  Integer FFieldNo = 0;
  TFieldType FDataType = ftUnknown;
  Integer FSize = 0;
  Integer FPrecision = 0;
  TFieldAttributes FAttributes;
  bool FInternalCalcField = false;
  std::unique_ptr<TFieldDefs> FChildDefs;
};

class TFieldDefs : public TDefCollection {
  RTL_CLASS(TFieldDefs, TDefCollection)
 public:
  explicit TFieldDefs(TDataSet* AOwner);
  TFieldDef* AddFieldDef();
  void Add(const String& Name, TFieldType DataType, Integer Size = 0, bool Required = false);
  // Raises "Field '%s' not found".
  TFieldDef* FindDef(const String& Name) const;
  TFieldDef* Items(Integer Index) const { return static_cast<TFieldDef*>(GetItem(Index)); }
  // Loads the definitions from the dataset when they are out of date.
  void Update();
  using TDefCollection::Update;
};

class TIndexDef : public TNamedItem {
  RTL_CLASS(TIndexDef, TNamedItem)
 public:
  explicit TIndexDef(TCollection* Collection) : TNamedItem(Collection) {}
  void Assign(TPersistent* Source) override;

  // Empty while the options hold ixExpression.
  String GetFields() const;
  void SetFields(const String& Value);
  // The expression while the options hold ixExpression, else empty.
  String GetExpression() const;
  // A non-empty expression adds ixExpression.
  void SetExpression(const String& Value);
  const String& GetDescFields() const { return FDescFields; }
  void SetDescFields(const String& Value);
  const String& GetCaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const String& Value);
  TIndexOptions GetOptions() const { return FOptions; }
  void SetOptions(TIndexOptions Value);
  const String& GetSource() const { return FSource; }
  void SetSource(const String& Value) { FSource = Value; }

 private:
  String FFieldExpression;
  String FDescFields;
  String FCaseInsFields;
  String FSource;
  TIndexOptions FOptions;
};

class TIndexDefs : public TDefCollection {
  RTL_CLASS(TIndexDefs, TDefCollection)
 public:
  explicit TIndexDefs(TDataSet* ADataSet);
  TIndexDef* AddIndexDef();
  void Add(const String& Name, const String& Fields, TIndexOptions Options);
  // Raises "Index '%s' not found".
  TIndexDef* FindDef(const String& Name) const;
  // Raises "No index for fields '%s'".
  TIndexDef* FindIndexForFields(const String& Fields);
  // After Update: the first plain index on exactly these fields, else the
  // first whose fields start with them followed by ";"; nullptr when none.
  TIndexDef* GetIndexForFields(const String& Fields, bool CaseInsensitive);
  TIndexDef* Items(Integer Index) const { return static_cast<TIndexDef*>(GetItem(Index)); }
  // Asks the dataset to refresh the definitions when they are out of date.
  void Update();
  using TDefCollection::Update;
};
