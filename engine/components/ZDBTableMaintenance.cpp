// The table as a whole: creating and restructuring it from the field and index definitions,
// repair, upgrade and delete, and import, export and the record streams on an open or closed
// table.
#include <algorithm>

#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBParamTypes.h"
#include "engine/components/ZDBTable.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/core/text/TextWords.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/DBErrors.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Turns the component's field and index definitions into engine descriptors and runs whole-table
// operations through a data cursor. Create and alter fill empty definitions first, then
// BuildDefinition numbers the fields and lays out the index slots, and the cursor does the work.
// Create, alter, repair, upgrade and delete need a closed table and work through a temporary
// exclusive cursor. Import, export and the streams borrow the table's own cursor or a shared
// temporary one. Both groups hold database usage flag 3 while they run and release it only if they
// were the ones to set it.
constexpr Integer IndexDescriptorSlots = 32;
// Last of the 32 slots, numbered 0 to 31. Ordinary index definitions stop at slot 30, so they
// can't overwrite the full-text index.
constexpr Integer TextIndexSlot = 31;
constexpr const char* TextIndexDefName = "Sys Text";

// Shortens silently and raises nothing: with a limit of 60, a text of 61 characters loses its last
// one and a text of 60 comes back unchanged.
String Cut(const String& text, size_t length) { return text.size() > length ? text.substr(0, length) : text; }

// The table-wide settings a create or an alteration takes; texts cut to what the header holds.
TTableCreateParams TableParams(Cardinal localeId, Word userMajorVersion, Word userMinorVersion, bool encrypted,
                               const String& password, const String& description, Integer indexPageSize,
                               Integer blobBlockSize, Integer lastAutoIncValue) {
  TTableCreateParams params;
  params.LocaleId = localeId;
  params.UserMajorVersion = userMajorVersion;
  params.UserMinorVersion = userMinorVersion;
  params.Encrypted = encrypted;
  params.Password = Cut(password, 255);
  params.Description = Cut(description, 255);
  params.IndexPageSize = indexPageSize;
  params.BlobBlockSize = blobBlockSize;
  // The caller's last auto-increment value travels under the name FirstAutoInc. AlterTable also
  // hands the same value to the cursor as a separate argument.
  params.FirstAutoInc = lastAutoIncValue;
  return params;
}

// Splits at semicolons, trims each piece and drops empty ones, so "Id; Name;" gives "Id" and
// "Name", and an empty text gives an empty list. After a trailing semicolon, start equals the
// length, which still yields a valid empty piece that ends the loop.
std::vector<String> SplitFieldNames(const String& names) {
  std::vector<String> result;
  size_t start = 0;
  for (;;) {
    const size_t end = names.find(';', start);
    const String name = Trim(names.substr(start, end == String::npos ? String::npos : end - start));
    if (!name.empty()) result.push_back(name);
    if (end == String::npos) return result;
    start = end + 1;
  }
}

// Copies the parsed set into the engine's own set type by testing each of the 256 byte values. The
// counter is an Integer because a Byte would wrap to 0 after 255 and the loop would never end.
TTextCharSet ToTextCharSet(const String& text) {
  const TCharSet set = TextToCharSet(text);
  TTextCharSet result;
  for (Integer c = 0; c < 256; ++c)
    if (set.test(size_t(c))) result.Include(Byte(c));
  return result;
}

}  // namespace
}  // namespace detail

// --- definitions into descriptors ------------------------------------------------------------------

void TZDBTable::FillFieldDefsFromFields() {
  // Definitions that already hold items are left untouched. Empty ones are filled from the
  // dataset's field objects, and if those supply none, from the framework's definitions.
  TZDBFieldDefs* defs = FZDBFieldDefs.get();
  if (defs->GetCount() == 0) {
    for (TField* field : GetFields()->List()) {
      // Fields of other kinds, such as calculated or lookup fields, have no column in the table.
      if (field->GetFieldKind() != fkData) continue;
      defs->Add(field->GetFieldNo(), field->GetFieldName(), field->GetDataType(), field->GetSize(),
                field->GetRequired());
    }
  }
  // The qualified call is needed because TZDBTable's own GetFieldDefs hides the framework's and
  // would return the empty list being filled.
  if (defs->GetCount() == 0) defs->Assign(TDataSet::GetFieldDefs());
}

// Reads the definition's field number as it stands, so BuildDefinition must assign the numbers
// before calling this.
TFieldDesc TZDBTable::FieldDefToDescriptor(TZDBFieldDef* Def) {
  TFieldDesc desc;
  desc.FieldNo = SmallInt(Def->GetFieldNo());
  desc.FieldName = detail::Cut(Def->GetName(), 60);
  desc.Description = detail::Cut(Def->GetDescription(), 100);
  const TEngineTypeCode code = EngineTypeOfFieldType(Def->GetDataType());
  desc.DataType = code.Type;
  desc.SubType = code.SubType;
  // The definition's size has a different meaning per type: a length for strings and bytes, the
  // number of decimals for BCD. A GUID ignores it and takes a fixed size, and the remaining types
  // keep the descriptor's default.
  switch (Def->GetDataType()) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString: desc.Size = Word(Def->GetSize()); break;
    case ftGuid: desc.Size = 38; break;
    case ftBCD: desc.Decimals = Byte(Def->GetSize()); break;
    default: break;
  }
  desc.Required = Def->GetAttributes().Contains(faRequired);
  desc.CharCase = Def->GetCharCase();
  desc.MinValue = detail::Cut(Def->GetMinValue(), 100);
  desc.MaxValue = detail::Cut(Def->GetMaxValue(), 100);
  desc.DefaultValue = detail::Cut(Def->GetDefaultValue(), 100);
  desc.CompressionLevel = Def->GetCompression();
  return desc;
}

// Resolves field names to numbers through the field definitions, so these must be numbered
// already. The lookup uses the full name, not the one cut for the descriptor. Being primary is not
// recorded here; BuildDefinition expresses it by the slot.
TIndexDesc TZDBTable::IndexDefToDescriptor(const String& Name, const String& Fields, const String& DescFields,
                                           TIndexOptions Options, TIndexCompression Compression, bool TextIndex) {
  TIndexDesc desc;
  desc.IndexName = detail::Cut(Name, 60);
  desc.Descending = Options.Contains(ixDescending);
  desc.CaseInsensitive = Options.Contains(ixCaseInsensitive);
  desc.Unique = Options.Contains(ixUnique);
  desc.Compression = Byte(Compression);
  desc.NoKeyStatistics = TextIndex;
  const std::vector<String> descending = detail::SplitFieldNames(DescFields);
  const std::vector<String> names = detail::SplitFieldNames(Fields);
  Integer count = 0;
  for (const String& name : names) {
    // Names beyond MaxIndexKeyFields are left out, and FieldCount reports just the ones stored.
    if (count >= MaxIndexKeyFields) break;
    SmallInt number = 0;
    // The two system columns have no field definition, so they get reserved negative numbers
    // before any lookup. The comparison ignores case.
    if (SameText(name, "RecordID"))
      number = -1;
    else if (SameText(name, "RecordHash"))
      number = -2;
    else
      number = SmallInt(FZDBFieldDefs->Find(name)->GetFieldNo());
    desc.FieldNumbers[size_t(count)] = number;
    // Direction is matched by name, not by position: Fields "Name;Id" with DescFields "id" gives
    // false for Name and true for Id. A name found only in DescFields has no effect.
    desc.FieldDescending[size_t(count)] = std::any_of(descending.begin(), descending.end(),
                                                      [&](const String& d) { return SameText(d, name); });
    ++count;
  }
  desc.FieldCount = Byte(count);
  return desc;
}

// Writes the assigned numbers back into the component's field definitions as well as filling
// Params. Fields must be numbered before the indexes are built, since index descriptors refer to
// fields by number.
void TZDBTable::BuildDefinition(TTableCreateParams& Params, bool Alter, const String& TextIndexFields) {
  TZDBFieldDefs* fields = FZDBFieldDefs.get();
  if (Alter) {
    // Fields keep their numbers, which is how the cursor matches old and new; new ones go above.
    Integer highest = 0;
    for (Integer i = 0; i < fields->GetCount(); ++i) highest = std::max(highest, fields->Items(i)->GetFieldNo());
    // Zero marks a field without a number yet. With numbers 1, 3, 0, 0 the highest is 3, so the
    // new fields become 4 and 5; the gap at 2 is not reused.
    for (Integer i = 0; i < fields->GetCount(); ++i)
      if (fields->Items(i)->GetFieldNo() == 0) fields->Items(i)->SetFieldNo(++highest);
  } else {
    // A new table has no old numbers to match, so numbers already present are overwritten with 1,
    // 2, 3 in definition order.
    for (Integer i = 0; i < fields->GetCount(); ++i) fields->Items(i)->SetFieldNo(i + 1);
  }
  for (Integer i = 0; i < fields->GetCount(); ++i) Params.Fields.push_back(FieldDefToDescriptor(fields->Items(i)));

  // The primary definition goes first; the others keep their order.
  std::vector<TZDBIndexDef*> order;
  for (Integer i = 0; i < FZDBIndexDefs->GetCount(); ++i) order.push_back(FZDBIndexDefs->Items(i));
  for (size_t i = 1; i < order.size(); ++i) {
    if (!order[i]->GetOptions().Contains(ixPrimary)) continue;
    // Any primary found earlier already stands at the front, so checking order[0] is enough to
    // catch a second one wherever it was defined.
    if (order[0]->GetOptions().Contains(ixPrimary)) DatabaseError(LoadResString(&SZDBOnePrimaryIndex), this);
    TZDBIndexDef* primary = order[i];
    order.erase(order.begin() + Integer(i));
    order.insert(order.begin(), primary);
  }
  const bool hasPrimary = !order.empty() && order[0]->GetOptions().Contains(ixPrimary);
  // All 32 slots exist from the start, unused ones as default descriptors, which lets the text
  // index be written straight to slot 31.
  Params.Indexes.assign(size_t(detail::IndexDescriptorSlots), TIndexDesc());
  // Slot 0 belongs to the primary index. Without one it keeps its default descriptor and the
  // secondary indexes still begin at slot 1.
  size_t slot = hasPrimary ? 0 : 1;
  for (TZDBIndexDef* def : order) {
    if (slot >= size_t(detail::TextIndexSlot)) {
      // More than the cursor takes: it refuses them by the count.
      ++slot;
      continue;
    }
    Params.Indexes[slot++] = IndexDefToDescriptor(def->GetName(), def->GetFields(), def->GetDescFields(),
                                                  def->GetOptions(), def->GetCompression(), false);
  }
  // Counted from the definitions, not from the filled slots: a primary and 31 others give 31 here,
  // although only 30 of those fit into slots 1 to 30.
  Params.SecondaryCount = hasPrimary ? Integer(order.size()) - 1 : Integer(order.size());
  // Written even when no text fields are given; the descriptor then has a field count of 0.
  Params.Indexes[size_t(detail::TextIndexSlot)] =
      IndexDefToDescriptor(detail::TextIndexDefName, TextIndexFields, String(), TIndexOptions(), icFull, true);
}

void TZDBTable::CreateTable(Cardinal LocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                            const String& Password, const String& Description, Integer IndexPageSize,
                            Integer BlobBlockSize, Integer LastAutoIncValue, const String& TextIndexFields,
                            TStrings* TextIndexStopWords, const String& TextIndexSpaceChars,
                            const String& TextIndexIncludeChars) {
  CheckInactive();
  FillFieldDefsFromFields();
  // The result tells whether the flag was already set, so a nested call leaves it for the outer
  // holder to clear.
  const bool held = SetDatabaseFlag(3, true);
  TScopeExit release([this, held] {
    if (!held) SetDatabaseFlag(3, false);
  });
  // Left unopened, because the table to open doesn't exist yet.
  TDataCursor* cursor = CreateTemporaryCursor(false, true);
  // Scope exits run in reverse order of declaration, so the cursor is freed while the usage flag
  // is still held, also when an exception leaves the method.
  TScopeExit freeCursor([this, &cursor] { FreeTemporaryCursor(cursor); });
  TCursorOpenOptions options = cursor->GetOpenOptions();
  // Affects this temporary cursor alone; the component's ReadOnly property keeps its value.
  options.ReadOnly = false;
  cursor->SetOpenOptions(options);
  TTableCreateParams params = detail::TableParams(LocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Password,
                                                  Description, IndexPageSize, BlobBlockSize, LastAutoIncValue);
  BuildDefinition(params, false, TextIndexFields);
  cursor->CreateTable(params, TextIndexStopWords, detail::ToTextCharSet(TextIndexSpaceChars),
                      detail::ToTextCharSet(TextIndexIncludeChars), false);
}

void TZDBTable::AlterTable(Cardinal LocaleID, Word UserMajorVersion, Word UserMinorVersion, bool Encrypted,
                           const String& Password, const String& Description, Integer IndexPageSize,
                           Integer BlobBlockSize, Integer LastAutoIncValue, const String& TextIndexFields,
                           TStrings* TextIndexStopWords, const String& TextIndexSpaceChars,
                           const String& TextIndexIncludeChars, bool SuppressBackups) {
  CheckInactive();
  FillFieldDefsFromFields();
  const bool held = SetDatabaseFlag(3, true);
  TScopeExit release([this, held] {
    if (!held) SetDatabaseFlag(3, false);
  });
  TDataCursor* cursor = CreateTemporaryCursor(false, true);
  TScopeExit freeCursor([this, &cursor] {
    // The handlers are detached while the cursor still exists, before it is freed.
    ClearCursorEvents(cursor);
    FreeTemporaryCursor(cursor);
  });
  TCursorOpenOptions options = cursor->GetOpenOptions();
  options.ReadOnly = false;
  cursor->SetOpenOptions(options);
  TTableCreateParams params = detail::TableParams(LocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Password,
                                                  Description, IndexPageSize, BlobBlockSize, LastAutoIncValue);
  // Passing true preserves existing field numbers; renumbering by position would make the cursor
  // pair old data with the wrong fields after a reorder or removal.
  BuildDefinition(params, true, TextIndexFields);
  SetCursorEvents(cursor, TZDBLongOperation::Alter);
  // The two bool conversions tell the cursor whether a handler is assigned for data loss and for
  // progress.
  cursor->AlterTable(params, bool(OnDataLost), bool(OnAlterProgress), SuppressBackups, TextIndexStopWords,
                     detail::ToTextCharSet(TextIndexSpaceChars), detail::ToTextCharSet(TextIndexIncludeChars),
                     LastAutoIncValue);
  // The structure changed: the next look reads it again.
  DataEvent(dePropertyChange, 0);
}

// --- repair, upgrade, delete ----------------------------------------------------------------------

template <typename F>
auto TZDBTable::WithExclusiveCursor(F&& Body) {
  // Checks that the table is closed, then runs Body on an unopened exclusive cursor and passes its
  // result through. Events are cleared here for each caller, even one that set none. The return
  // type is deduced, so this definition must stay above the methods that use it.
  CheckInactive();
  const bool held = SetDatabaseFlag(3, true);
  TScopeExit release([this, held] {
    if (!held) SetDatabaseFlag(3, false);
  });
  TDataCursor* cursor = CreateTemporaryCursor(false, true);
  TScopeExit freeCursor([this, &cursor] {
    ClearCursorEvents(cursor);
    FreeTemporaryCursor(cursor);
  });
  return Body(*cursor);
}

bool TZDBTable::RepairTable(bool ForceIndexRebuild) {
  // The cursor's verdict comes back through the frame unchanged. Unlike upgrade and delete, no
  // property change is announced afterwards.
  return WithExclusiveCursor([&](TDataCursor& cursor) {
    SetCursorEvents(&cursor, TZDBLongOperation::Repair);
    return cursor.RepairTable({.ForceRebuild = ForceIndexRebuild,
                               .SteppedProgressWanted = bool(OnRepairProgress),
                               .LogWanted = bool(OnRepairLog)});
  });
}

void TZDBTable::UpgradeTable() {
  WithExclusiveCursor([&](TDataCursor& cursor) {
    SetCursorEvents(&cursor, TZDBLongOperation::Upgrade);
    cursor.UpgradeTable(bool(OnUpgradeProgress), bool(OnUpgradeLog));
  });
  // Reached only on success, once the frame has freed the exclusive cursor and released its flag;
  // an exception skips it.
  DataEvent(dePropertyChange, 0);
}

void TZDBTable::DeleteTable() {
  // Sets no event handlers, as deleting reports no progress.
  WithExclusiveCursor([](TDataCursor& cursor) { cursor.DeleteTable(); });
  DataEvent(dePropertyChange, 0);
}

// --- import, export and streams -----------------------------------------------------------------------

void TZDBTable::ImportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                            const String& DateFormat, const String& TimeFormat, char DecimalSeparator) {
  // The true argument asks for an opened temporary cursor when the table is closed, since rows are
  // to be written. The table's own cursor is used in place and survives the call.
  WithTableCursor(3, true, [&](TDataCursor& cursor) {
    ImportFromFile(&cursor, FileName, Delimiter, HeaderLine, Fields, DateFormat, TimeFormat, DecimalSeparator);
  });
}

void TZDBTable::ExportTable(const String& FileName, char Delimiter, bool HeaderLine, TStrings* Fields,
                            const String& DateFormat, const String& TimeFormat, char DecimalSeparator) {
  WithTableCursor(3, true, [&](TDataCursor& cursor) {
    ExportToFile(&cursor, FileName, Delimiter, HeaderLine, Fields, DateFormat, TimeFormat, DecimalSeparator);
  });
}

void TZDBTable::LoadFromStream(TStream* Stream) {
  // Uses the same cursor frame as import, so an open table is loaded through its own cursor and
  // stays open.
  WithTableCursor(3, true, [&](TDataCursor& cursor) { LoadTableFromStream(&cursor, Stream); });
}

void TZDBTable::SaveToStream(TStream* Stream) {
  WithTableCursor(3, true, [&](TDataCursor& cursor) { SaveTableToStream(&cursor, Stream); });
}
