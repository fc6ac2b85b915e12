/*
 * Keeps an engine table's index definitions and copies them to and from the class library's
 * TIndexDef. Within a definition the fields, descending fields and options are not independent:
 * setting one can change another, so code that fills a definition sets the options after both
 * field lists. In the collection, the lookup by fields first runs Update, which has the dataset
 * refresh definitions that are out of date, while Add and Find work on what is already there.
 */
#include "engine/components/ZDBIndexDefs.h"

#include "engine/components/ZDBCollectionUpdate.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSet.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

// --- TZDBIndexDef ------------------------------------------------------------------------------------

String TZDBIndexDef::GetDisplayName() const {
  if (GetName().empty() && FOptions.Contains(ixPrimary)) return "<Primary>";
  return TNamedItem::GetDisplayName();
}

// FFields itself is left alone while ixExpression is set; only the getter hides it.
String TZDBIndexDef::GetFields() const { return FOptions.Contains(ixExpression) ? String() : FFields; }

void TZDBIndexDef::SetFields(const String& Value) {
  // The same text still counts as a change while ixExpression is set, because the option has to go
  // before GetFields returns the text again.
  if (Value == FFields && !FOptions.Contains(ixExpression)) return;
  FOptions.Exclude(ixExpression);
  FFields = Value;
  Changed(false);
}

void TZDBIndexDef::SetDescFields(const String& Value) {
  if (Value == FDescFields) return;
  FDescFields = Value;
  // One way only: emptying the descending fields leaves ixDescending in the options, and
  // SetOptions is what removes it.
  if (!Value.empty()) FOptions.Include(ixDescending);
  Changed(false);
}

void TZDBIndexDef::SetOptions(TIndexOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // The fields are copied as they stand now: with FFields "A;B" the descending fields become
  // "A;B", and a later SetFields does not update them.
  if (Value.Contains(ixDescending) && FDescFields.empty()) FDescFields = FFields;
  Changed(false);
}

void TZDBIndexDef::Assign(TPersistent* Source) {
  auto* plain = dynamic_cast<TIndexDef*>(Source);
  auto* engine = dynamic_cast<TZDBIndexDef*>(Source);
  if (plain == nullptr && engine == nullptr) {
    TNamedItem::Assign(Source);
    return;
  }
  TZDBCollectionUpdate update(GetCollection());
  if (plain != nullptr) {
    SetName(plain->GetName());
    SetFields(plain->GetFields());
    SetDescFields(plain->GetDescFields());
    SetOptions(plain->GetOptions());
    SetCompression(icNone);
  } else {
    SetName(engine->GetName());
    SetFields(engine->GetFields());
    SetDescFields(engine->GetDescFields());
    // Must follow the field setters: SetFields has dropped ixExpression and SetDescFields may have
    // added ixDescending, and this call puts back the source's exact set.
    SetOptions(engine->GetOptions());
    SetCompression(engine->GetCompression());
  }
}

void TZDBIndexDef::AssignTo(TPersistent* Dest) {
  auto* plain = dynamic_cast<TIndexDef*>(Dest);
  if (plain == nullptr) {
    TNamedItem::AssignTo(Dest);
    return;
  }
  TZDBCollectionUpdate update(plain->GetCollection());
  plain->SetName(GetName());
  // Goes through the getter, so an expression index hands over an empty field list, while its
  // options still carry ixExpression.
  plain->SetFields(GetFields());
  plain->SetDescFields(FDescFields);
  plain->SetOptions(FOptions);
}

// --- TZDBIndexDefs -----------------------------------------------------------------------------------

TZDBIndexDefs::TZDBIndexDefs(TDataSet* ADataSet) : TDefCollection(ADataSet, ADataSet, TZDBIndexDef::StaticClass()) {}

TZDBIndexDef* TZDBIndexDefs::Add(const String& Name, const String& Fields, TIndexOptions Options,
                                 const String& DescFields, TIndexCompression Compression) {
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, GetDataSet(), Name);
  auto* def = static_cast<TZDBIndexDef*>(TCollection::Add());
  // If a setter below throws, the half-filled definition is deleted; Dismiss keeps it once every
  // property is set.
  TScopeExit freeRefused([def] { delete def; });
  def->SetName(Name);
  def->SetFields(Fields);
  def->SetDescFields(DescFields);
  TIndexOptions options = Options;
  // SetOptions replaces the whole set, so the ixDescending that SetDescFields added would be lost.
  // With DescFields "B" and empty Options, the definition still ends up descending.
  if (def->GetOptions().Contains(ixDescending)) options.Include(ixDescending);
  def->SetOptions(options);
  def->SetCompression(Compression);
  freeRefused.Dismiss();
  return def;
}

TZDBIndexDef* TZDBIndexDefs::Find(const String& Name) const {
  auto* def = static_cast<TZDBIndexDef*>(TDefCollection::Find(Name));
  if (def == nullptr) DatabaseErrorFmt(SIndexNotFound, GetDataSet(), Name);
  return def;
}

TZDBIndexDef* TZDBIndexDefs::FindIndexForFields(const String& Fields) {
  TZDBIndexDef* def = GetIndexForFields(Fields, false);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, GetDataSet(), Fields);
  return def;
}

TZDBIndexDef* TZDBIndexDefs::GetIndexForFields(const String& Fields, bool CaseInsensitive) {
  Update();
  const size_t length = Fields.size();
  // The first pass looks for an exact match, so one late in the list beats an earlier index that
  // merely starts with the fields. In the second pass "A;B" accepts "A;B;C", whose character at
  // offset 3 is ";", but not "A;BC", where it is "C".
  for (int pass = 0; pass < 2; ++pass) {
    for (Integer i = 0; i < GetCount(); ++i) {
      TZDBIndexDef* def = Items(i);
      const TIndexOptions options = def->GetOptions();
      if (options.Contains(ixDescending) || options.Contains(ixExpression)) continue;
      if (CaseInsensitive && !options.Contains(ixCaseInsensitive)) continue;
      const String fields = def->GetFields();
      if (pass == 0) {
        if (AnsiSameText(Fields, fields)) return def;
      } else if (fields.size() >= length && AnsiSameText(Fields, fields.substr(0, length)) &&
                 (fields.size() == length || fields[length] == ';')) {
        return def;
      }
    }
  }
  return nullptr;
}

void TZDBIndexDefs::Update() {
  if (GetUpdated() || GetDataSet() == nullptr) return;
  FLoading = true;
  // Declared before endUpdate and therefore run after it, so the flag is still set when EndUpdate
  // sends its change notice.
  TScopeExit loaded([this] { FLoading = false; });
  BeginUpdate();
  TScopeExit endUpdate([this] { EndUpdate(); });
  GetDataSet()->UpdateIndexDefs();
  // Reached only if the dataset did not throw; after a failure the definitions stay out of date
  // and the next call asks again.
  SetUpdated(true);
}
