/*
 * Implements the named definitions of a dataset's fields and indexes, and the collections that
 * hold them. Setters store a value and report it with Changed; the collection's Update(item)
 * passes reports on to OnUpdate. The Update without arguments works the other way: it has the
 * dataset fill the definitions and then sets a flag so that this is not repeated. Names are
 * compared without regard to case; Find answers nullptr for a missing name where FindDef raises.
 * CreateField turns a field definition into a live field.
 */
#include "platform/rtl/DataDefs.h"

#include <memory>

#include "platform/rtl/Assert.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSet.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/UpdateGuard.h"

// ---------------------------------------------------------------- TNamedItem

void TNamedItem::SetName(const String& Value) {
  if (FName == Value) return;
  auto* defs = dynamic_cast<TDefCollection*>(GetCollection());
  // Empty names skip the check, so several items can be unnamed, as items are until their name is
  // set. An item outside a TDefCollection has no siblings to clash with.
  if (defs != nullptr && !Value.empty() && defs->IndexOf(Value) >= 0)
    DatabaseError(Format("Duplicate name '%s' in %s", Value, defs->ClassName()), nullptr);
  FName = Value;
  Changed(false);
}

// ---------------------------------------------------------------- TDefCollection

TDefCollection::TDefCollection(TDataSet* ADataSet, TPersistent* AOwner, const TMetaClass* AClass)
    : TOwnedCollection(AOwner, AClass), FDataSet(ADataSet) {}

TNamedItem* TDefCollection::Find(const String& AName) const {
  const Integer i = IndexOf(AName);
  return i < 0 ? nullptr : static_cast<TNamedItem*>(GetItem(i));
}

// A linear search that answers the first match in item order, or -1.
Integer TDefCollection::IndexOf(const String& AName) const {
  for (Integer i = 0; i < GetCount(); ++i)
    if (AnsiSameText(static_cast<TNamedItem*>(GetItem(i))->GetName(), AName)) return i;
  return -1;
}

void TDefCollection::GetItemNames(TStrings* List) const {
  List->BeginUpdate();
  List->Clear();
  for (Integer i = 0; i < GetCount(); ++i) {
    const String& name = static_cast<TNamedItem*>(GetItem(i))->GetName();
    // Unnamed items are left out, so a position in List need not equal the item's index.
    if (!name.empty()) List->Add(name);
  }
  List->EndUpdate();
}

void TDefCollection::Update(TCollectionItem*) {
  // The listener gets the collection only, not which item changed.
  if (OnUpdate) OnUpdate(this);
}

// ---------------------------------------------------------------- TFieldDef

namespace {
// The size a definition gets when its type is set; 0 stands for types without a default here.
Integer DefaultFieldSize(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString: return 20;
    case ftBytes:
    case ftVarBytes: return 16;
    case ftBCD: return 4;
    case ftArray: return 10;
    case ftGuid: return 38;
    default: return 0;
  }
}
}  // namespace

TFieldDef::TFieldDef(TCollection* Collection) : TNamedItem(Collection) {}
// Defined here, where TFieldDefs is a complete type, because destroying the owned child
// definitions needs it.
TFieldDef::~TFieldDef() = default;

TFieldDefs* TFieldDef::GetChildDefs() {
  // The child list is made on first use and shares the dataset of the parent collection, or has
  // none when this definition stands alone. HasChildDefs tests without creating it.
  if (!FChildDefs) {
    auto* defs = dynamic_cast<TDefCollection*>(GetCollection());
    FChildDefs = std::make_unique<TFieldDefs>(defs != nullptr ? defs->GetDataSet() : nullptr);
  }
  return FChildDefs.get();
}

bool TFieldDef::HasChildDefs() const { return FChildDefs && FChildDefs->GetCount() > 0; }

void TFieldDef::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TFieldDef*>(Source);
  if (src == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  TCollection* coll = GetCollection();
  // The bracket merges the report from SetName and the final Changed into one. A definition
  // without a collection needs none.
  if (coll != nullptr) coll->BeginUpdate();
  // Copies the stored number rather than GetFieldNo, so an unset number stays unset and keeps
  // following the item's position.
  FFieldNo = src->FFieldNo;
  SetName(src->GetName());
  FDataType = src->FDataType;
  FSize = src->FSize;
  FPrecision = src->FPrecision;
  FAttributes = src->FAttributes;
  FInternalCalcField = src->FInternalCalcField;
  // Without source children, an existing child list is emptied but none is created.
  if (src->HasChildDefs())
    GetChildDefs()->Assign(src->FChildDefs.get());
  else if (FChildDefs)
    FChildDefs->Clear();
  Changed(false);
  if (coll != nullptr) coll->EndUpdate();
}

// An explicit number wins; otherwise the position counts from 1, so the item at index 2 answers 3.
Integer TFieldDef::GetFieldNo() const { return FFieldNo > 0 ? FFieldNo : GetIndex() + 1; }

// Also resets precision and size to the defaults of the type, so set the type before them:
// ftString gives size 20, ftBCD size 4. Reports even when the type is unchanged.
void TFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  FPrecision = 0;
  FSize = DefaultFieldSize(Value);
  Changed(false);
}

void TFieldDef::SetSize(Integer Value) {
  if (FSize == Value) return;
  FSize = Value;
  Changed(false);
}

void TFieldDef::SetPrecision(Integer Value) {
  if (FPrecision == Value) return;
  FPrecision = Value;
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes Value) {
  if (FAttributes == Value) return;
  FAttributes = Value;
  Changed(false);
}

void TFieldDef::SetRequired(bool Value) {
  // Edits a copy and lets SetAttributes compare it, so setting the same value again reports
  // nothing.
  TFieldAttributes a = FAttributes;
  if (Value) a.Include(faRequired); else a.Exclude(faRequired);
  SetAttributes(a);
}

const TMetaClass* TFieldDef::GetFieldClass() const {
  auto* defs = dynamic_cast<TDefCollection*>(GetCollection());
  // The dataset may map a type to its own field class; without a dataset the default mapping
  // applies.
  if (defs != nullptr && defs->GetDataSet() != nullptr) return defs->GetDataSet()->GetFieldClass(FDataType);
  return GetDefaultFieldClass(FDataType);
}

TField* TFieldDef::CreateField(TComponent* Owner, const String& FieldName) {
  const TMetaClass* cls = GetFieldClass();
  if (cls == nullptr) DatabaseErrorFmt(SUnknownFieldType, nullptr, GetName());
  auto* field = dynamic_cast<TField*>(cls->Create(Owner));
  ZDB_ASSERT(field != nullptr);
  // Owns the field until it is fully set up, so a setter that raises does not leave a half-made
  // field behind.
  std::unique_ptr<TField> guard(field);
  // A given FieldName overrides the definition's own name.
  field->SetFieldName(FieldName.empty() ? GetName() : FieldName);
  field->SetSize(FSize);
  field->SetRequired(FAttributes.Contains(faRequired));
  field->SetReadOnly(FAttributes.Contains(faReadonly));
  field->SetFieldType(FDataType);
  if (auto* bcd = dynamic_cast<TBCDField*>(field)) bcd->SetPrecision(FPrecision);
  if (auto* str = dynamic_cast<TStringField*>(field)) str->SetFixedChar(FDataType == ftFixedChar || FAttributes.Contains(faFixed));
  auto* defs = dynamic_cast<TDefCollection*>(GetCollection());
  // Attached after the other properties, so the dataset receives a field that already has its
  // name, size and type.
  if (defs != nullptr && defs->GetDataSet() != nullptr) field->SetDataSet(defs->GetDataSet());
  return guard.release();
}

// ---------------------------------------------------------------- TFieldDefs

TFieldDefs::TFieldDefs(TDataSet* AOwner) : TDefCollection(AOwner, AOwner, TFieldDef::StaticClass()) {}

TFieldDef* TFieldDefs::AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }

void TFieldDefs::Add(const String& Name, TFieldType DataType, Integer Size, bool Required) {
  if (Name.empty()) DatabaseError(LoadResString(&SFieldNameMissing), GetDataSet());
  TUpdateGuard update(this);
  TFieldDef* def = AddFieldDef();
  // Deletes the new definition if a setter raises, for example on a duplicate name; Dismiss keeps
  // it once all have succeeded.
  TScopeExit failed([def] { delete def; });
  def->SetName(Name);
  def->SetDataType(DataType);
  // Must follow SetDataType, which would overwrite the size. The argument is taken as given:
  // ftString with Size 0 ends at 0, not at the default 20.
  def->SetSize(Size);
  def->SetRequired(Required);
  failed.Dismiss();
}

// Searches only the definitions already present; it does not call Update first.
TFieldDef* TFieldDefs::FindDef(const String& Name) const {
  auto* def = static_cast<TFieldDef*>(Find(Name));
  if (def == nullptr) DatabaseErrorFmt(SFieldNotFound, GetDataSet(), Name);
  return def;
}

void TFieldDefs::Update() {
  if (GetUpdated() || GetDataSet() == nullptr) return;
  GetDataSet()->InitFieldDefs();
  // Set only after the dataset has filled the definitions, so if that raises, the next call tries
  // again.
  SetUpdated(true);
}

// ---------------------------------------------------------------- TIndexDef

void TIndexDef::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TIndexDef*>(Source);
  if (src == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  SetName(src->GetName());
  FFieldExpression = src->FFieldExpression;
  FDescFields = src->FDescFields;
  FCaseInsFields = src->FCaseInsFields;
  FSource = src->FSource;
  FOptions = src->FOptions;
  Changed(false);
}

// Field list and expression share one string; ixExpression decides which getter returns it, and
// the other answers empty.
String TIndexDef::GetFields() const { return FOptions.Contains(ixExpression) ? String() : FFieldExpression; }

void TIndexDef::SetFields(const String& Value) {
  FFieldExpression = Value;
  FOptions.Exclude(ixExpression);
  Changed(false);
}

String TIndexDef::GetExpression() const { return FOptions.Contains(ixExpression) ? FFieldExpression : String(); }

void TIndexDef::SetExpression(const String& Value) {
  // An empty Value leaves the option as it stands but still clears the shared string.
  if (!Value.empty()) FOptions.Include(ixExpression);
  FFieldExpression = Value;
  Changed(false);
}

void TIndexDef::SetDescFields(const String& Value) {
  if (FDescFields == Value) return;
  FDescFields = Value;
  Changed(false);
}

void TIndexDef::SetCaseInsFields(const String& Value) {
  if (FCaseInsFields == Value) return;
  FCaseInsFields = Value;
  Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  Changed(false);
}

// ---------------------------------------------------------------- TIndexDefs

TIndexDefs::TIndexDefs(TDataSet* ADataSet) : TDefCollection(ADataSet, ADataSet, TIndexDef::StaticClass()) {}

TIndexDef* TIndexDefs::AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }

void TIndexDefs::Add(const String& Name, const String& Fields, TIndexOptions Options) {
  // Checked before an item is made. Unlike SetName this counts empty names too, so a second
  // unnamed index is refused.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, GetDataSet(), Name);
  TIndexDef* def = AddIndexDef();
  TScopeExit failed([def] { delete def; });
  def->SetName(Name);
  def->SetFields(Fields);
  // Replaces the whole option set, so it comes after SetFields, which removes ixExpression. If
  // Options contains ixExpression, the text in Fields becomes the index's expression.
  def->SetOptions(Options);
  failed.Dismiss();
}

TIndexDef* TIndexDefs::FindDef(const String& Name) const {
  auto* def = static_cast<TIndexDef*>(Find(Name));
  if (def == nullptr) DatabaseErrorFmt(SIndexNotFound, GetDataSet(), Name);
  return def;
}

TIndexDef* TIndexDefs::FindIndexForFields(const String& Fields) {
  TIndexDef* def = GetIndexForFields(Fields, false);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, GetDataSet(), Fields);
  return def;
}

TIndexDef* TIndexDefs::GetIndexForFields(const String& Fields, bool CaseInsensitive) {
  // Has the dataset fill the definitions first if that has not been done, so the search sees its
  // indexes.
  Update();
  const size_t len = Fields.size();
  // The first pass wants the exact field list, the second accepts an index that begins with it. An
  // exact match thus wins even when a longer index comes earlier.
  for (int pass = 0; pass < 2; ++pass) {
    for (Integer i = 0; i < GetCount(); ++i) {
      TIndexDef* def = Items(i);
      const TIndexOptions opts = def->GetOptions();
      // Descending and expression indexes are passed over in both passes.
      if (opts.Contains(ixDescending) || opts.Contains(ixExpression)) continue;
      // Applies one way only: a search with CaseInsensitive false may still answer a
      // case-insensitive index.
      if (CaseInsensitive && !opts.Contains(ixCaseInsensitive)) continue;
      const String f = def->GetFields();
      if (pass == 0) {
        if (AnsiSameText(Fields, f)) return def;
      } else if (f.size() >= len && AnsiSameText(Fields, f.substr(0, len)) && (f.size() == len || f[len] == ';')) {
        return def;
      }
    }
  }
  return nullptr;
}

void TIndexDefs::Update() {
  // Without a dataset there is nothing to read from, so definitions added by hand stay as they
  // are.
  if (GetUpdated() || GetDataSet() == nullptr) return;
  GetDataSet()->UpdateIndexDefs();
  SetUpdated(true);
}
