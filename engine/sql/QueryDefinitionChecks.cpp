// The checks of CREATE TABLE, CREATE INDEX and ALTER TABLE: definitions into the engine's
// field and index descriptors.
#include <algorithm>

#include "engine/core/EngineErrorCodes.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SqlErrors.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

namespace {

String Cut(const String& text, size_t length) { return text.size() > length ? text.substr(0, length) : text; }

// Opened for the check; closed again whatever happens.
struct TCheckOpen {
  TCheckOpen(TDataCursor& cursor, bool exclusive) : Cursor(cursor) {
    // Only Exclusive and ReadOnly change, and as opposites, so an exclusive check also opens the
    // table for writing. The cursor's options are not set back after the close.
    TCursorOpenOptions options = Cursor.GetOpenOptions();
    options.Exclusive = exclusive;
    options.ReadOnly = !exclusive;
    Cursor.SetOpenOptions(options);
    Cursor.OpenCursor();
  }
  ~TCheckOpen() noexcept(false) {
    TScopeExit close([this] { Cursor.CloseCursor(false); });
  }
  TDataCursor& Cursor;
};

}  // namespace

void TDataQuery::ValidateDefinition() {
  switch (Kind) {
    case skCreateTable:
      ValidateCreateTable();
      break;
    case skAlterTable:
      ValidateAlterTable();
      break;
    default:
      ValidateCreateIndex();
      break;
  }
}

// Size is filled only for texts and bytes and Decimals only for BCD; for other types both are 0. A
// name over 60 characters is cut without an error, and NewName goes before Name when it is given.
void TDataQuery::FillFieldDescriptor(const TCreateField& column, SmallInt number, TFieldDesc& desc) {
  desc.FieldNo = number;
  desc.FieldName = Cut(column.NewName.empty() ? column.Name : column.NewName, 60);
  desc.DataType = column.DataType;
  desc.SubType = column.SubType;
  desc.Size = 0;
  desc.Decimals = 0;
  switch (column.DataType) {
    case FIELD_TYPE_STRING:
    case FIELD_TYPE_BYTES:
    case FIELD_TYPE_VARBYTES:
      desc.Size = Word(column.Size);
      break;
    case FIELD_TYPE_BCD:
      desc.Decimals = column.Scale;
      break;
    default:
      break;
  }
  desc.Description = Cut(column.Description, 100);
  desc.CharCase = column.CharCase;
  desc.CompressionLevel = column.Compression;
  desc.DefaultValue = Cut(column.DefaultValue, 100);
  desc.MinValue = Cut(column.MinValue, 100);
  desc.MaxValue = Cut(column.MaxValue, 100);
  desc.Required = column.Required;
}

// Builds the descriptor and writes it to target, finding each column by name among fields, so
// these must be complete first. A text index takes its name and options from fixed values, not
// from index.
void TDataQuery::FillIndexDescriptor(const TCreateIndex& index, Byte* target, const std::vector<TFieldDesc>& fields,
                                     bool textIndex) {
  TIndexDesc desc = textIndex ? DefaultTextIndexDesc() : TIndexDesc();
  if (textIndex) {
    desc.IndexName = "Sys Text";
    desc.Compression = 3;
    desc.NoKeyStatistics = true;
  } else {
    desc.IndexName = Cut(index.Name, 60);
    desc.Unique = index.Unique;
    desc.CaseInsensitive = index.CaseInsensitive;
    desc.Compression = index.Compression;
  }
  Integer count = 0;
  for (const auto& column : index.Columns) {
    if (count >= MaxIndexKeyFields) break;
    SmallInt number = 0;
    // RecordID and RecordHash are tested before the fields and get -1 and -2, which cannot meet
    // the numbers from 1 up that new fields are given.
    if (SameText(column->ColumnName, "RecordID")) {
      number = -1;
    } else if (SameText(column->ColumnName, "RecordHash")) {
      number = -2;
    } else {
      const auto found = std::find_if(fields.begin(), fields.end(), [&](const TFieldDesc& f) {
        return AnsiSameText(f.FieldName, column->ColumnName);
      });
      if (found == fields.end()) {
        const Integer line = column->Token != nullptr ? column->Token->Line : index.Line;
        const Integer col = column->Token != nullptr ? column->Token->Column : index.Column;
        RaiseSqlExpected(Parser(), "column name", column->ColumnName, line, col);
      }
      number = found->FieldNo;
    }
    desc.FieldNumbers[size_t(count)] = number;
    // One descending column also marks the whole index: Name, RecordID DESC with Name as field 2
    // gives the numbers 2 and -1, a flag at position 1, Descending set and a FieldCount of 2.
    if (column->Descending) {
      desc.FieldDescending[size_t(count)] = true;
      desc.Descending = true;
    }
    ++count;
  }
  desc.FieldCount = Byte(count);
  WriteIndexDesc(desc, target);
}

void TDataQuery::ValidateCreateTable() {
  // Old descriptors go first, so that a repeated check does not add to the earlier ones.
  // PrepareResultTable has to come before the limits, because their errors are raised through
  // ResultCursor.
  FreeDescriptors();
  PrepareResultTable();
  const TCreateIndex* primary = nullptr;
  Integer secondary = 0;
  for (const auto& index : IndexDefinitions) {
    if (index->Primary)
      primary = index.get();
    else
      ++secondary;
  }
  // The descriptor arrays hold the cursor's limits; more is refused before any is filled.
  if (Integer(ColumnDefinitions.size()) > MaxQueryFieldDescriptors) ResultCursor->RaiseError(ZDB_FLDLIMIT, String());
  // The extra one is the primary index, which takes a slot whether or not the statement defines
  // it.
  if (secondary + 1 > MaxQueryIndexDescriptors) ResultCursor->RaiseError(ZDB_INDEXLIMIT, String());
  std::vector<TFieldDesc> fields;
  for (const auto& column : ColumnDefinitions) {
    TFieldDesc desc;
    // Fields are numbered from 1 in the order of definition; the list is kept because the index
    // columns are looked up in it further down.
    FillFieldDescriptor(*column, SmallInt(fields.size() + 1), desc);
    fields.push_back(desc);
    WriteFieldDesc(desc, AddFieldDescriptor());
  }
  // Index 0 is the primary key, or the default one on RecordID; UNIQUE columns follow.
  if (primary != nullptr)
    FillIndexDescriptor(*primary, AddIndexDescriptor(), fields, false);
  else
    WriteIndexDesc(DefaultPrimaryIndexDesc(), AddIndexDescriptor());
  for (const auto& index : IndexDefinitions)
    if (!index->Primary) FillIndexDescriptor(*index, AddIndexDescriptor(), fields, false);
  if (TextIndexDefinition) {
    TextIndexDescriptor = new Byte[QueryDescriptorSize]();
    FillIndexDescriptor(*TextIndexDefinition, TextIndexDescriptor, fields, true);
  }
}

void TDataQuery::ValidateCreateIndex() {
  FreeDescriptors();
  PrepareResultTable();
  // Shared: CREATE INDEX IF NOT EXISTS must not need the table to itself when the index is there.
  TCheckOpen open(*ResultCursor, false);
  // The fields come from the table itself, so the cursor must stay open until the descriptor is
  // filled. Only the first index definition is used.
  FillIndexDescriptor(*IndexDefinitions.front(), AddIndexDescriptor(), ResultCursor->GetFieldDescs(), false);
}

void TDataQuery::ValidateAlterTable() {
  FreeDescriptors();
  PrepareResultTable();
  // With IF EXISTS a missing table ends the check here, before the cursor is opened, and no
  // descriptors are added.
  if (IfExists && !TargetExists()) return;
  TDataCursor& cursor = *ResultCursor;
  TCheckOpen open(cursor, true);

  // Starts from the table-wide clauses; AlterColumn and WriteAlteredIndexes set it too when they
  // meet a change.
  StructureGiven = StructureChange || DescriptionGiven || IndexPageSizeGiven || BlobBlockSizeGiven || LocaleGiven ||
                   EncryptionGiven || UserMajorVersionGiven || UserMinorVersionGiven || TextIndexDefinition ||
                   StopWordsGiven || SpaceCharsGiven || IncludeCharsGiven;
  KeepTableSettingsNotGiven(cursor);
  std::vector<TFieldDesc> fields;
  SmallInt highest = 0;
  for (Integer i = 1; i <= cursor.GetFieldCount(); ++i) {
    TFieldDesc desc = *cursor.GetTableFieldDesc(i);
    // Tracked apart from the count because a dropped field's number is not used again: when field
    // 3 of 3 is dropped and another is added, the new one gets number 4.
    highest = std::max(highest, desc.FieldNo);
    fields.push_back(desc);
  }
  for (const auto& column : ColumnDefinitions) AlterColumn(*column, fields, highest);
  // Tested after all changes, so a statement may go beyond the limit on the way if its drops bring
  // the count back.
  if (Integer(fields.size()) > MaxQueryFieldDescriptors) cursor.RaiseError(ZDB_FLDLIMIT, String());
  for (const TFieldDesc& desc : fields) WriteFieldDesc(desc, AddFieldDescriptor());
  WriteAlteredIndexes(cursor, fields);
}

// Fills each setting the statement leaves out from the open table, so that the query's values
// describe the whole altered table. Encryption and password hang on one flag and are replaced
// together.
void TDataQuery::KeepTableSettingsNotGiven(TDataCursor& cursor) {
  if (!EncryptionGiven) {
    Encrypted = cursor.GetEncrypted();
    Password = cursor.GetPassword();
  }
  if (!LocaleGiven) LocaleId = cursor.GetLocaleID();
  if (!IndexPageSizeGiven) IndexPageSize = cursor.GetIndexPageSize();
  if (!BlobBlockSizeGiven) BlobBlockSize = cursor.GetBlobBlockSize();
  if (!DescriptionGiven) Description = cursor.GetDescription();
  if (!UserMajorVersionGiven) UserMajorVersion = cursor.GetUserMajorVersion();
  if (!UserMinorVersionGiven) UserMinorVersion = cursor.GetUserMinorVersion();
}

// One ADD, DROP or change of a column, applied to the fields as they stand.
void TDataQuery::AlterColumn(const TCreateField& column, std::vector<TFieldDesc>& fields, SmallInt& highest) {
  TExpressionParser& p = Parser();
  const Integer line = column.NameTree != nullptr ? column.NameTree->Line : 0;
  const Integer col = column.NameTree != nullptr ? column.NameTree->Column : 0;
  auto found = std::find_if(fields.begin(), fields.end(),
                            [&](const TFieldDesc& f) { return AnsiSameText(f.FieldName, column.Name); });
  if (column.Add) {
    if (found != fields.end()) {
      if (column.IfNotExists) return;
      RaiseSqlError(p, "Duplicate " + column.Name + " column not allowed", line, col);
    }
    StructureGiven = true;
    TFieldDesc desc;
    FillFieldDescriptor(column, ++highest, desc);
    // AtPosition counts from 1: with three fields, 2 inserts at index 1. Zero, or a position past
    // the last field, appends.
    if (column.AtPosition > 0 && size_t(column.AtPosition) <= fields.size())
      fields.insert(fields.begin() + (column.AtPosition - 1), desc);
    else
      fields.push_back(desc);
    return;
  }
  if (found == fields.end()) {
    if (column.IfExists) return;
    RaiseSqlExpected(p, "column name", column.Name, line, col);
  }
  StructureGiven = true;
  if (column.Drop) {
    fields.erase(found);
    return;
  }
  TFieldDesc desc = *found;
  ChangeFieldDescriptor(column, desc);
  // The index is saved before erase makes the iterator invalid; a change without a position puts
  // the field back there.
  const auto place = found - fields.begin();
  fields.erase(found);
  // The extra 1 makes up for the erased field: of three fields two remain, and position 3 is still
  // accepted and inserts at the end.
  if (column.AtPosition > 0 && size_t(column.AtPosition) <= fields.size() + 1)
    fields.insert(fields.begin() + (column.AtPosition - 1), desc);
  else if (column.AtPosition > 0)
    fields.push_back(desc);
  else
    fields.insert(fields.begin() + place, desc);
}

// What the column's definition gives replaces the field's own; the rest stays.
void TDataQuery::ChangeFieldDescriptor(const TCreateField& column, TFieldDesc& desc) {
  // A DataType of 0 means that no type is given. A new type goes through a scratch descriptor, so
  // that the size and decimals rules of FillFieldDescriptor apply without its other values
  // overwriting the field's. FieldNo stays the same.
  if (column.DataType != 0) {
    TFieldDesc typed;
    FillFieldDescriptor(column, desc.FieldNo, typed);
    desc.DataType = typed.DataType;
    desc.SubType = typed.SubType;
    desc.Size = typed.Size;
    desc.Decimals = typed.Decimals;
    // These values belong to the old type and must not be carried over to the new one.
    desc.PhysicalSize = 0;
    desc.PhysicalDecimals = 0;
    desc.Offset = 0;
  }
  if (!column.NewName.empty()) desc.FieldName = Cut(column.NewName, 60);
  if (column.DescriptionGiven) desc.Description = Cut(column.Description, 100);
  if (column.CharCaseGiven) desc.CharCase = column.CharCase;
  if (column.CompressionGiven) desc.CompressionLevel = column.Compression;
  if (column.DefaultGiven) desc.DefaultValue = Cut(column.DefaultValue, 100);
  if (column.MinGiven) desc.MinValue = Cut(column.MinValue, 100);
  if (column.MaxGiven) desc.MaxValue = Cut(column.MaxValue, 100);
  if (column.RequiredGiven) desc.Required = column.Required;
}

void TDataQuery::WriteAlteredIndexes(TDataCursor& cursor, const std::vector<TFieldDesc>& fields) {
  // The table's own indexes are copied first; the definitions below then rewrite only slot 0, the
  // primary index.
  WriteIndexDesc(cursor.GetIndexDesc(0), AddIndexDescriptor());
  const Integer secondary = cursor.GetIndexCount();
  for (Integer i = 1; i <= secondary && IndexDescriptorCount < MaxQueryIndexDescriptors; ++i)
    WriteIndexDesc(cursor.GetIndexDesc(i), AddIndexDescriptor());
  bool dropped = false;
  for (const auto& index : IndexDefinitions) {
    StructureGiven = true;
    if (index->Drop) {
      dropped = true;
      WriteIndexDesc(DefaultPrimaryIndexDesc(), IndexDescriptors[0]);
      continue;
    }
    // ADD needs a primary index that is still the default one, or a DROP earlier in the same
    // statement, so the order of the definitions matters.
    if (index->Add && !dropped && !cursor.IsDefaultPrimaryIndex())
      RaiseSqlError(Parser(), "Cannot REDEFINE an existing primary index using the ADD keyword", index->Line,
                    index->Column);
    // Columns are looked up in the altered fields, so a renamed column must be given by its new
    // name.
    FillIndexDescriptor(*index, IndexDescriptors[0], fields, false);
  }
  TextIndexDescriptor = new Byte[QueryDescriptorSize]();
  // Without a new definition the descriptor read from the table is carried over.
  if (TextIndexDefinition)
    FillIndexDescriptor(*TextIndexDefinition, TextIndexDescriptor, fields, true);
  else
    WriteIndexDesc(cursor.GetIndexDesc(31), TextIndexDescriptor);
}
