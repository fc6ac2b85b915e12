/*
 * Keeps the engine's field definitions and copies them to and from the class library's TFieldDef.
 * A definition's setters report changes to its collection, and SetSize checks a size against the
 * current data type, so the type has to be set before the size. Assign copies into a definition,
 * while AssignTo writes one out to a TFieldDef. The collection builds complete items in Add and
 * refreshes through the dataset's own definitions, passing the updated flag there and back.
 */
#include "engine/components/ZDBFieldDefs.h"

#include "engine/components/ZDBCollectionUpdate.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSet.h"
#include "platform/rtl/ScopeExit.h"

void CheckFieldSize(TFieldType DataType, Integer Size, const TComponent* Component) {
  bool fits = false;
  switch (DataType) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      fits = Size >= 1 && Size <= 512;
      break;
    case ftBCD:
      fits = Size >= 0 && Size <= 32;
      break;
    default:
      fits = Size == 0;
      break;
  }
  if (!fits) DatabaseError(LoadResString(&SInvalidFieldSize), Component);
}

Integer DefaultFieldDefSize(TFieldType DataType) {
  switch (DataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return 20;
    case ftBytes:
    case ftVarBytes:
      return 16;
    case ftBCD:
      return 4;
    case ftArray:
      return 10;
    case ftGuid:
      return 38;
    default:
      return 0;
  }
}

// --- TZDBFieldDef ------------------------------------------------------------------------------------

const TComponent* TZDBFieldDef::ErrorComponent() const {
  // Without a collection, or in one that is no TDefCollection, the cast gives null and a size
  // error is raised without a component.
  auto* defs = dynamic_cast<TDefCollection*>(GetCollection());
  return defs != nullptr ? defs->GetDataSet() : nullptr;
}

void TZDBFieldDef::SetAttributes(TFieldAttributes Value) {
  FAttributes = Value;
  Changed(false);
}

// Goes through SetAttributes with a changed copy of the set, so the other flags survive and the
// collection is notified.
void TZDBFieldDef::SetRequired(bool Value) {
  TFieldAttributes attributes = FAttributes;
  if (Value)
    attributes.Include(faRequired);
  else
    attributes.Exclude(faRequired);
  SetAttributes(attributes);
}

void TZDBFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  // The default is stored without a size check and replaces any earlier size.
  FSize = DefaultFieldDefSize(Value);
  Changed(false);
}

void TZDBFieldDef::SetSize(Integer Value) {
  // The check comes before the store, so a refused size leaves the old one in place.
  if (FDataType != ftUnknown && Value != 0) CheckFieldSize(FDataType, Value, ErrorComponent());
  FSize = Value;
  Changed(false);
}

void TZDBFieldDef::Assign(TPersistent* Source) {
  auto* plain = dynamic_cast<TFieldDef*>(Source);
  auto* engine = dynamic_cast<TZDBFieldDef*>(Source);
  if (plain == nullptr && engine == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  TZDBCollectionUpdate update(GetCollection());
  // A copy takes what the source holds, also a size this type would not be given by hand.
  if (plain != nullptr) {
    // A plain source has none of the engine's extra values, so those of this item stay as they
    // were.
    FFieldNo = plain->GetFieldNo();
    SetName(plain->GetName());
    FDataType = plain->GetDataType();
    FSize = plain->GetSize();
    FAttributes = plain->GetAttributes();
  } else {
    FFieldNo = engine->FFieldNo;
    SetName(engine->GetName());
    FDataType = engine->FDataType;
    FSize = engine->FSize;
    FAttributes = engine->FAttributes;
    FDefaultValue = engine->FDefaultValue;
    FMinValue = engine->FMinValue;
    FMaxValue = engine->FMaxValue;
    FDescription = engine->FDescription;
    FCharCase = engine->FCharCase;
    FCompression = engine->FCompression;
  }
  Changed(false);
}

void TZDBFieldDef::AssignTo(TPersistent* Dest) {
  auto* plain = dynamic_cast<TFieldDef*>(Dest);
  if (plain == nullptr) {
    TNamedItem::AssignTo(Dest);
    return;
  }
  TZDBCollectionUpdate update(plain->GetCollection());
  plain->SetFieldNo(FFieldNo);
  plain->SetName(GetName());
  plain->SetDataType(FDataType);
  plain->SetSize(FSize);
  // Precision, the internal calculation flag and child definitions have no counterpart here; they
  // are reset so that nothing of the target's former definition remains.
  plain->SetPrecision(0);
  plain->SetAttributes(FAttributes);
  plain->SetInternalCalcField(false);
  if (plain->HasChildDefs()) plain->GetChildDefs()->Clear();
}

// --- TZDBFieldDefs -----------------------------------------------------------------------------------

TZDBFieldDefs::TZDBFieldDefs(TDataSet* ADataSet) : TDefCollection(ADataSet, ADataSet, TZDBFieldDef::StaticClass()) {}

TZDBFieldDef* TZDBFieldDefs::Add(Integer FieldNo, const String& Name, TFieldType DataType, Integer Size,
                                 bool Required, const String& DefaultValue, const String& MinValue,
                                 const String& MaxValue, const String& Description, TFieldCharCase CharCase,
                                 Byte Compression) {
  // Tested before an item exists, so this failure has nothing to undo.
  if (Name.empty()) DatabaseError(LoadResString(&SFieldNameMissing), GetDataSet());
  BeginUpdate();
  TScopeExit endUpdate([this] { EndUpdate(); });
  auto* def = static_cast<TZDBFieldDef*>(TCollection::Add());
  // Declared after endUpdate and therefore run before it: a refused item is deleted while the
  // update is still open.
  TScopeExit freeRefused([def] { delete def; });
  def->SetFieldNo(FieldNo);
  def->SetName(Name);
  // Type before size, because SetDataType resets the size. For ftString with Size 50 this line
  // gives 20 and the next makes it 50; in reverse order 20 would remain.
  def->SetDataType(DataType);
  def->SetSize(Size);
  def->SetRequired(Required);
  def->SetDefaultValue(DefaultValue);
  def->SetMinValue(MinValue);
  def->SetMaxValue(MaxValue);
  def->SetDescription(Description);
  def->SetCharCase(CharCase);
  def->SetCompression(Compression);
  // Every setter has accepted its value, so the item now stays in the collection.
  freeRefused.Dismiss();
  return def;
}

TZDBFieldDef* TZDBFieldDefs::Find(const String& Name) const {
  auto* def = static_cast<TZDBFieldDef*>(TDefCollection::Find(Name));
  if (def == nullptr) DatabaseErrorFmt(SFieldNotFound, GetDataSet(), Name);
  return def;
}

void TZDBFieldDefs::Update() {
  TDataSet* dataSet = GetDataSet();
  if (dataSet == nullptr) return;
  TFieldDefs* plain = dataSet->GetFieldDefs();
  // The flag goes out before the refresh and comes back after it, so both lists agree on whether
  // they are current.
  plain->SetUpdated(GetUpdated());
  plain->Update();
  SetUpdated(plain->GetUpdated());
}
