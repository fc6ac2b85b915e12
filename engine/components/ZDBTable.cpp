/*
 * Implements a table data set on top of a cursor that is opened by table name in the database's
 * data directory. Field and index definitions are cached in two collections that are marked stale
 * by a property change and refilled from a cursor when next needed. Selecting an index resolves a
 * name or a field list against those definitions, and a master link then narrows the chosen index
 * to a key range. Opening therefore has a fixed order: cursor first, then definitions, index and
 * range. The provider methods at the end answer from the same definitions.
 */
#include "engine/components/ZDBTable.h"

#include "engine/components/ZDBDatabase.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/DBConsts.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/DataSource.h"
#include "platform/rtl/Params.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Cuts a field list at semicolons, trims each piece and drops empty ones: "A; B;;C" gives A, B and
// C, and an empty text gives no names.
std::vector<String> SplitNames(const String& names) {
  std::vector<String> result;
  size_t start = 0;
  // Start may equal the length after a trailing semicolon. For "A;" the second round takes an
  // empty piece at position 2, which is still a valid substr call, drops it and stops.
  while (start <= names.size()) {
    const size_t end = names.find(';', start);
    const String name = Trim(names.substr(start, end == String::npos ? String::npos : end - start));
    if (!name.empty()) result.push_back(name);
    if (end == String::npos) break;
    start = end + 1;
  }
  return result;
}

}  // namespace
}  // namespace detail

TZDBTable::TZDBTable(TComponent* AOwner)
    : TZDBDBDataSet(AOwner),
      FZDBFieldDefs(std::make_unique<TZDBFieldDefs>(this)),
      FZDBIndexDefs(std::make_unique<TZDBIndexDefs>(this)),
      FMasterLink(std::make_unique<TMasterDataLink>(this)) {
  // The handlers are attached in the body, when all three objects exist: DefinitionChanged reads
  // FZDBIndexDefs even when it is the field definitions that changed.
  FZDBFieldDefs->OnUpdate = [this](TObject*) { DefinitionChanged(); };
  FZDBIndexDefs->OnUpdate = [this](TObject*) { DefinitionChanged(); };
  FMasterLink->OnMasterChange = [this](TObject*) { HandleMasterChange(); };
  FMasterLink->OnMasterDisable = [this](TObject*) { HandleMasterDisable(); };
}

TZDBTable::~TZDBTable() {
  // The link may still notify while it leaves its source; the table is going away.
  FMasterLink->OnMasterChange = nullptr;
  FMasterLink->OnMasterDisable = nullptr;
  FMasterLink->SetDataSource(nullptr);
}

// --- properties ----------------------------------------------------------------------------------

void TZDBTable::SetExclusive(bool Value) {
  // An unchanged value returns before the check, so setting the same value again is allowed on an
  // open table; only a real change needs it closed.
  if (Value == FExclusive) return;
  CheckInactive();
  FExclusive = Value;
}

void TZDBTable::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckInactive();
  FReadOnly = Value;
}

void TZDBTable::SetTableName(const String& Value) {
  // During loading the value is stored as it stands. No path is split, so a DatabaseName that is
  // loaded separately is not overwritten from here.
  if (IsLoading()) {
    FTableName = Value;
    return;
  }
  const String name = NormalizePathDelimiters(Value);
  if (name == FTableName) return;
  CheckInactive();
  if (IsDirectoryPath(name)) {
    // The separator stays with the directory: with "/" as delimiter, "/data/orders" has its last
    // one at 5, so the database name becomes "/data/" and the table name "orders". The colon is
    // searched too, for a drive without a directory.
    const size_t split = name.find_last_of(PathDelimiter() + ":");
    SetDatabaseName(name.substr(0, split + 1));
    FTableName = name.substr(split + 1);
  } else {
    FTableName = name;
  }
  // This passes through DataEvent below, which marks both sets of definitions stale, as they
  // described the previous table.
  DataEvent(dePropertyChange, 0);
}

TDataSource* TZDBTable::GetMasterSource() const { return FMasterLink->GetDataSource(); }

void TZDBTable::SetMasterSource(TDataSource* Value) {
  // A source that already depends on this table is refused before the link is touched, so the old
  // source stays in place. Otherwise master and detail would drive each other in a circle. Null is
  // accepted and unlinks the table.
  if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(LoadResString(&SCircularDataLink), this);
  FMasterLink->SetDataSource(Value);
}

String TZDBTable::GetMasterFields() const { return FMasterLink->GetFieldNames(); }

void TZDBTable::SetMasterFields(const String& Value) { FMasterLink->SetFieldNames(Value); }

void TZDBTable::SetFieldDefs(TZDBFieldDefs* Value) { FZDBFieldDefs->Assign(Value); }

void TZDBTable::SetIndexDefs(TZDBIndexDefs* Value) { FZDBIndexDefs->Assign(Value); }

bool TZDBTable::FieldDefsStored() const { return FStoreDefs && FZDBFieldDefs->GetCount() > 0; }

bool TZDBTable::IndexDefsStored() const { return FStoreDefs && FZDBIndexDefs->GetCount() > 0; }

// Clearing or filling the collections from the table also raises their update events. The flags
// tell that apart from an edit, so only an edit turns FStoreDefs on and makes the definitions
// count as stored.
void TZDBTable::DefinitionChanged() {
  if (!FAddingDefs && !FClearingDefs && !FZDBIndexDefs->GetLoading()) FStoreDefs = true;
}

// The definitions are marked stale before the event goes on to the base class, so whoever reads
// them in response gets them refreshed.
void TZDBTable::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == dePropertyChange) {
    FZDBFieldDefs->SetUpdated(false);
    FZDBIndexDefs->SetUpdated(false);
  }
  TZDBDBDataSet::DataEvent(Event, Info);
}

// FReadOnly also holds what OpenTableCursor found out, so a table on files that may not be written
// answers false even if write access was asked for.
bool TZDBTable::GetCanModify() const { return TZDBDBDataSet::GetCanModify() && !FReadOnly; }

// --- cursors ---------------------------------------------------------------------------------------

TDataCursor* TZDBTable::CreateTemporaryCursor(bool Open, bool Exclusive) {
  ZDB_ASSERT(GetDatabase() != nullptr);
  if (FTableName.empty()) DatabaseError(LoadResString(&SZDBMissingTableName), this);
  // The unique_ptr frees the cursor if setting the options or opening fails. On success release
  // passes ownership to the caller, who hands the cursor back through FreeTemporaryCursor.
  auto cursor = std::make_unique<TDataCursor>(GetDatabase()->GetDataDirectory(), false);
  cursor->SetOpenOptions({.TableName = FTableName, .Exclusive = Exclusive, .ReadOnly = FReadOnly});
  if (Open) cursor->OpenCursor();
  return cursor.release();
}

void TZDBTable::FreeTemporaryCursor(TDataCursor*& Cursor) {
  // The table's own cursor may be passed in as well. It is not temporary, so it stays open and the
  // caller's pointer is left alone.
  if (Cursor == nullptr || Cursor == FCursor) return;
  // Ownership is taken and the caller's pointer cleared before closing, so if CloseCursor throws,
  // the cursor is still freed and no dangling pointer remains.
  std::unique_ptr<TDataCursor> owned(Cursor);
  Cursor = nullptr;
  owned->CloseCursor(true);
}

// Does not test for an empty table name itself; CreateCursor does that before calling.
TDataCursor* TZDBTable::OpenTableCursor() {
  auto cursor = std::make_unique<TDataCursor>(GetDatabase()->GetDataDirectory(), false);
  cursor->SetOpenOptions({.TableName = FTableName, .Exclusive = FExclusive, .ReadOnly = FReadOnly});
  cursor->OpenCursor();
  // The cursor turns read-only by itself on files it may not write.
  FReadOnly = cursor->GetReadOnly();
  return cursor.release();
}

TDataCursor* TZDBTable::CreateCursor() {
  if (FTableName.empty()) DatabaseError(LoadResString(&SZDBMissingTableName), this);
  FZDBIndexDefs->SetUpdated(false);
  FCursor = OpenTableCursor();
  // The definitions are read through the new cursor: a temporary one could not share an
  // exclusive table.
  TScopeExit failed([this] {
    // Runs if resolving or setting the index throws. FCursor is cleared before the close, so a
    // failed opening leaves no cursor behind for later calls to find.
    std::unique_ptr<TDataCursor> cursor(FCursor);
    FCursor = nullptr;
    cursor->CloseCursor(true);
  });
  const String name = ResolveIndexName(FIndexText, FIndexByFields);
  if (!name.empty()) FCursor->SetIndexName(name);
  // Without this the guard would also run on success and close the cursor that is about to be
  // returned.
  failed.Dismiss();
  return FCursor;
}

void TZDBTable::UpdateIndex() {
  // The returned name is dropped; the call serves to bring the index definitions up to date when
  // an index is selected.
  ResolveIndexName(FIndexText, FIndexByFields);
  ApplyMasterRange();
}

// --- index selection ----------------------------------------------------------------------------

String TZDBTable::ResolveIndexName(const String& Text, bool ByFields) {
  // Empty text stands for the default order and returns before any definitions are read. A name is
  // passed back without being looked up, while a field list such as "City;Zip" is translated into
  // the name of the index that covers it.
  if (Text.empty()) return String();
  FZDBIndexDefs->Update();
  if (!ByFields) return Text;
  return FZDBIndexDefs->FindIndexForFields(Text)->GetName();
}

void TZDBTable::SetIndexSelection(const String& Text, bool ByFields) {
  const bool active = GetActive();
  // Pending edits are settled first, because switching the index moves the cursor; this happens
  // even if the selection turns out to be unchanged.
  if (active) CheckBrowseMode();
  if (Text == FIndexText && ByFields == FIndexByFields) return;
  if (active) {
    String name = ResolveIndexName(Text, ByFields);
    // The primary index may carry a name of its own.
    if (name.empty()) name = FCursor->GetIndexDesc(0).IndexName;
    SwitchToIndex(name);
    ApplyMasterRange();
  }
  // Stored only after the switch, so an index that cannot be resolved leaves the previous
  // selection in force. On a closed table these two lines are all that happens, and CreateCursor
  // resolves the text at the next opening.
  FIndexText = Text;
  FIndexByFields = ByFields;
  if (active) Resync(TResyncMode());
}

// --- field and index definitions -----------------------------------------------------------------

void TZDBTable::InitFieldDefs() {
  if (FTableName.empty()) DatabaseError(LoadResString(&SZDBMissingTableName), this);
  WithTableCursor(4, true, [this](TDataCursor& cursor) {
    ClearFieldDefs();
    const Integer count = cursor.GetCursorFieldCount();
    // Field numbers run from 1 to count inclusive. Skipped fields leave gaps: if field 2 of 3 is
    // excluded, the item at position 1 has number 3, so a position in the definitions must not be
    // used as a field number.
    for (Integer n = 1; n <= count; ++n) {
      const TFieldDesc* desc = cursor.GetFieldDesc(n);
      if (desc == nullptr || desc->Excluded) continue;
      AddFieldDesc(*desc);
    }
  });
  // Set only after the whole read has succeeded; if it throws, the definitions stay marked as
  // stale and are read again next time.
  FZDBFieldDefs->SetUpdated(true);
}

void TZDBTable::ClearFieldDefs() {
  TZDBDBDataSet::ClearFieldDefs();
  // The earlier value is restored, not plain false, so a call made inside another clearing does
  // not end the protection of the outer one.
  const bool saved = FClearingDefs;
  FClearingDefs = true;
  TScopeExit restore([this, saved] { FClearingDefs = saved; });
  FZDBFieldDefs->Clear();
}

void TZDBTable::AddFieldDef(Integer FieldNo, const String& Name, TFieldType DataType, Integer Size, bool Required,
                            const String& DefaultValue, const String& MinValue, const String& MaxValue,
                            const String& Description, TFieldCharCase CharCase, Byte Compression) {
  TZDBDBDataSet::AddFieldDef(FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue, Description,
                             CharCase, Compression);
  // The base class has already received this field; only the table's own collection leaves out
  // fields of unknown type.
  if (DataType == ftUnknown) return;
  const bool saved = FAddingDefs;
  FAddingDefs = true;
  TScopeExit restore([this, saved] { FAddingDefs = saved; });
  FZDBFieldDefs->Add(FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue, Description,
                     CharCase, Compression);
}

void TZDBTable::UpdateIndexDefs() {
  if (FZDBIndexDefs->GetUpdated()) return;
  WithTableCursor(5, true, [this](TDataCursor& cursor) {
    // Field definitions must be current first, because the index descriptors hold field numbers
    // that are turned into names by searching this collection.
    FZDBFieldDefs->Update();
    // Definitions read from the table are not the user's: StoreDefs stays as it is.
    const bool saved = FAddingDefs;
    FAddingDefs = true;
    TScopeExit restore([this, saved] { FAddingDefs = saved; });
    FZDBIndexDefs->Clear();
    const Integer count = cursor.GetIndexCount();
    // The upper bound is inclusive because index 0 is the primary one and the counted indexes
    // follow it: a count of 2 yields three definitions, 0 to 2.
    for (Integer n = 0; n <= count; ++n) AddIndexDefFromValues(IndexDescriptorToDefValues(cursor.GetIndexDesc(n), n));
  });
  FZDBIndexDefs->SetUpdated(true);
}

// Turns a descriptor's field numbers into name lists. With fields 2 (City) and 5 (Zip), the second
// descending, Fields becomes "City;Zip" and DescFields "Zip". A number without a definition gives
// an empty name, which append leaves out, so the list can be shorter than the key.
TZDBIndexDefValues TZDBTable::IndexDescriptorToDefValues(const TIndexDesc& Desc, Integer IndexNumber) {
  TZDBIndexDefValues values;
  values.Name = Desc.IndexName;
  if (IndexNumber == 0) values.Options.Include(ixPrimary);
  if (Desc.Descending) values.Options.Include(ixDescending);
  if (Desc.CaseInsensitive) values.Options.Include(ixCaseInsensitive);
  if (Desc.Unique) values.Options.Include(ixUnique);
  auto nameOf = [this](SmallInt number) -> String {
    if (number == -1) return "RecordID";
    if (number == -2) return "RecordHash";
    for (Integer i = 0; i < FZDBFieldDefs->GetCount(); ++i)
      if (FZDBFieldDefs->Items(i)->GetFieldNo() == number) return FZDBFieldDefs->Items(i)->GetName();
    return String();
  };
  auto append = [](String& list, const String& name) {
    if (name.empty()) return;
    if (!list.empty()) list += ';';
    list += name;
  };
  // The count comes from the descriptor, so it is capped to keep the loop within MaxIndexKeyFields
  // entries.
  const Integer count = std::min<Integer>(Desc.FieldCount, MaxIndexKeyFields);
  for (Integer i = 0; i < count; ++i) {
    const String name = nameOf(Desc.FieldNumbers[size_t(i)]);
    append(values.Fields, name);
    if (Desc.FieldDescending[size_t(i)]) append(values.DescFields, name);
  }
  // A value above icFull is taken as icNone and not cast to the enumeration.
  values.Compression = Desc.Compression <= icFull ? TIndexCompression(Desc.Compression) : icNone;
  return values;
}

void TZDBTable::AddIndexDefFromValues(const TZDBIndexDefValues& Values) {
  FZDBIndexDefs->Add(Values.Name, Values.Fields, Values.Options, Values.DescFields, Values.Compression);
}

// --- header values ---------------------------------------------------------------------------------

Integer TZDBTable::GetTotalRecordCount() {
  // Needs an open table, unlike the header getters that follow, which make no such check and read
  // through the cursor that WithTableCursor supplies.
  CheckActive();
  return FCursor != nullptr ? FCursor->GetTableRecordCount() : 0;
}

Integer TZDBTable::GetIndexPageSize() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetIndexPageSize(); });
}

Integer TZDBTable::GetBlobBlockSize() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetBlobBlockSize(); });
}

Integer TZDBTable::GetLastAutoIncValue() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetLastAutoIncValue(); });
}

String TZDBTable::GetVersion() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetTableVersion(); });
}

Word TZDBTable::GetUserMajorVersion() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetUserMajorVersion(); });
}

Word TZDBTable::GetUserMinorVersion() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetUserMinorVersion(); });
}

Cardinal TZDBTable::GetLocaleID() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetLocaleID(); });
}

bool TZDBTable::GetEncrypted() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetEncrypted(); });
}

String TZDBTable::GetPassword() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetPassword(); });
}

String TZDBTable::GetDescription() {
  return WithTableCursor(3, false, [](TDataCursor& c) { return c.GetDescription(); });
}

String TZDBTable::GetTextIndexFields() {
  return WithTableCursor(3, true, [this](TDataCursor& c) {
    // The conversion below finds names by field number in these definitions, so they have to be
    // loaded before it runs.
    FZDBFieldDefs->Update();
    return IndexDescriptorToDefValues(c.GetIndexDesc(31), 31).Fields;
  });
}

bool TZDBTable::TableFileExists() {
  // An open table needs no lookup, and an empty name cannot match a file, so both are answered
  // without touching the database.
  if (GetActive()) return true;
  if (FTableName.empty()) return false;
  // The flag is set before the directory is asked for, and the guard drops it again only if it was
  // not held already, so a database in use for another reason is left as it was.
  const bool held = SetDatabaseFlag(3, true);
  TScopeExit release([this, held] {
    if (!held) SetDatabaseFlag(3, false);
  });
  TDataDirectory* directory = GetDatabase()->GetDataDirectory();
  return directory != nullptr && directory->TableExists(FTableName, false, false);
}

// --- master-detail and ranges ---------------------------------------------------------------------

void TZDBTable::ApplyMasterRange() {
  // Sets the range without moving to the first record, unlike HandleMasterChange.
  // SetIndexSelection resynchronises afterwards and would otherwise lose its current record.
  if (!FMasterLink->GetActive() || FMasterLink->GetFields().empty()) return;
  SetMasterRangeKeys(FMasterLink->GetFields());
  PushRangeToCursor();
}

void TZDBTable::HandleMasterChange() {
  // An edit in progress is settled before the keys change, while the record still belongs to the
  // old master.
  CheckBrowseMode();
  SetMasterRangeKeys(FMasterLink->GetFields());
  ActivateRange();
}

void TZDBTable::HandleMasterDisable() { RemoveRange(); }

void TZDBTable::ActivateRange() {
  CheckBrowseMode();
  // The table goes to the first record only if the cursor reports that the range took effect;
  // otherwise the position is kept.
  if (PushRangeToCursor()) First();
}

void TZDBTable::RemoveRange() {
  CheckBrowseMode();
  // Moves the cursor to the current record before the range is dropped, so that Resync rebuilds
  // the view around that same record.
  UpdateCursorPos();
  if (DropCursorRange()) Resync(TResyncMode());
}

void TZDBTable::DoOnNewRecord() {
  // A new detail record takes its key from the master: master field 0 goes to index field 0, field
  // 1 to index field 1 and so on. This precedes the base call, so code that runs there already
  // sees the link values and can change them.
  if (FMasterLink->GetActive() && !FMasterLink->GetFields().empty()) {
    const std::vector<TField*>& fields = FMasterLink->GetFields();
    for (size_t i = 0; i < fields.size(); ++i) SetIndexFieldValue(Integer(i), fields[i]);
  }
  TZDBDBDataSet::DoOnNewRecord();
}

void TZDBTable::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
  MasterFields.clear();
  DetailFields.clear();
  TDataSource* source = GetMasterSource();
  if (source != nullptr && source->GetDataSet() != nullptr && !GetMasterFields().empty())
    source->GetDataSet()->GetFieldList(MasterFields, GetMasterFields());
  FZDBIndexDefs->Update();
  TZDBIndexDef* index = nullptr;
  if (!GetIndexName().empty())
    index = FZDBIndexDefs->Find(GetIndexName());
  else if (!GetIndexFieldNames().empty())
    index = FZDBIndexDefs->GetIndexForFields(GetIndexFieldNames(), false);
  // Falls back to the primary index when neither a name nor a field list produced one; the null
  // test in the condition also ends the loop at the first match.
  for (Integer i = 0; index == nullptr && i < FZDBIndexDefs->GetCount(); ++i)
    if (FZDBIndexDefs->Items(i)->GetOptions().Contains(ixPrimary)) index = FZDBIndexDefs->Items(i);
  if (index != nullptr) GetFieldList(DetailFields, index->GetFields());
}

void TZDBTable::SaveAndClearFilters() {
  TZDBDBDataSet::SaveAndClearFilters();
  // There is one set of saved values, so every save needs its restore before the next save. A
  // second save in a row would record the link that was just emptied.
  FSavedMasterFields = FMasterLink->GetFieldNames();
  FSavedMasterSource = FMasterLink->GetDataSource();
  FMasterLink->SetFieldNames(String());
  FMasterLink->SetDataSource(nullptr);
}

void TZDBTable::RestoreFilters() {
  TZDBDBDataSet::RestoreFilters();
  // Field names return before the source, so the link already knows its fields when the source is
  // attached.
  FMasterLink->SetFieldNames(FSavedMasterFields);
  FMasterLink->SetDataSource(FSavedMasterSource);
}

// --- provider answers ---------------------------------------------------------------------------

bool TZDBTable::IndexFieldsExist(TZDBIndexDef* Def) {
  const std::vector<String> names = detail::SplitNames(Def->GetFields());
  // Without this an index with no nameable fields would pass, since the loop below would find
  // nothing to object to.
  if (names.empty()) return false;
  for (const String& name : names)
    if (FindField(name) == nullptr) return false;
  return true;
}

std::unique_ptr<TIndexDef> TZDBTable::PSGetDefaultOrder() {
  TZDBIndexDef* found = nullptr;
  // A selected index that cannot be found, or whose fields are not in the data set, is not an
  // error here; the search goes on below with the other indexes.
  try {
    FZDBIndexDefs->Update();
    if (!GetIndexName().empty())
      found = FZDBIndexDefs->Find(GetIndexName());
    else if (!GetIndexFieldNames().empty())
      found = FZDBIndexDefs->FindIndexForFields(GetIndexFieldNames());
    if (found != nullptr && !IndexFieldsExist(found)) found = nullptr;
  } catch (const Exception&) {
    found = nullptr;
  }
  // Primary is tried over the whole list before unique, so a unique index listed earlier does not
  // win. The test of found in the inner loop stops both passes after a match.
  for (TIndexOption kind : {ixPrimary, ixUnique})
    for (Integer i = 0; found == nullptr && i < FZDBIndexDefs->GetCount(); ++i) {
      TZDBIndexDef* def = FZDBIndexDefs->Items(i);
      if (def->GetOptions().Contains(kind) && IndexFieldsExist(def)) found = def;
    }
  if (found == nullptr) return nullptr;
  // The caller gets a separate copy that belongs to no collection, so it survives the next time
  // FZDBIndexDefs is cleared and refilled.
  auto result = std::make_unique<TIndexDef>(nullptr);
  result->Assign(found);
  return result;
}

std::unique_ptr<TIndexDefs> TZDBTable::PSGetIndexDefs(TIndexOptions IndexTypes) {
  FZDBIndexDefs->Update();
  auto result = std::make_unique<TIndexDefs>(this);
  for (Integer i = 0; i < FZDBIndexDefs->GetCount(); ++i) {
    TZDBIndexDef* def = FZDBIndexDefs->Items(i);
    // An empty set of types asks for every index; otherwise one shared option is enough, so a
    // request for primary and unique returns indexes having either.
    if (IndexTypes == TIndexOptions() || IndexTypes.ContainsAny(def->GetOptions())) result->AddIndexDef()->Assign(def);
  }
  result->SetUpdated(true);
  return result;
}

void TZDBTable::PSSetParams(TParams* AParams) {
  if (AParams != nullptr && AParams->GetCount() > 0) {
    Open();
    // Writes one end of the range. A named parameter goes to the field of that name, an unnamed
    // one to the index field at the same position, and Post ends the key entry.
    auto writeKeys = [this, AParams] {
      for (Integer i = 0; i < AParams->GetCount(); ++i) {
        TParam* param = AParams->Items(i);
        TField* field = param->GetName().empty() ? GetIndexField(i) : FieldByName(param->GetName());
        field->SetAsVariant(param->GetValue());
      }
      Post();
    };
    // The same values are written as start and as end, so the range holds just the records
    // matching them: a single parameter of 42 gives the range 42 to 42. Each Begin call must
    // precede its writeKeys, as it decides which end is filled.
    BeginRangeStart();
    writeKeys();
    BeginRangeEnd();
    writeKeys();
    ActivateRange();
  } else if (GetActive()) {
    // Without parameters an earlier range is lifted, but only on an open table, since RemoveRange
    // works on the cursor; a closed table is not opened for this.
    RemoveRange();
  }
  PSReset();
}

void TZDBTable::PSSetCommandText(const String& CommandText) {
  // An empty text is ignored and the present table name kept.
  if (!CommandText.empty()) SetTableName(CommandText);
}

String TZDBTable::PSGetKeyFields() {
  String result = TZDBDBDataSet::PSGetKeyFields();
  // An answer from the base class takes precedence. The file test comes before the definitions are
  // updated, because reading them needs an existing table; without one the result is empty.
  if (!result.empty() || !TableFileExists()) return result;
  FZDBIndexDefs->Update();
  for (Integer i = 0; i < FZDBIndexDefs->GetCount(); ++i) {
    TZDBIndexDef* def = FZDBIndexDefs->Items(i);
    // The first unique index whose fields are all present in the data set wins; its
    // semicolon-separated list is returned as it stands.
    if (def->GetOptions().Contains(ixUnique) && IndexFieldsExist(def)) return def->GetFields();
  }
  return String();
}
