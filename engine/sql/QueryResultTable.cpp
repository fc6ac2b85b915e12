// The canned result table: where it lives, its fields, hidden aggregate fields and indexes.
#include <algorithm>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "platform/rtl/Strings.h"

namespace {

// Both limits are tested in AddResultIndexes before the columns are added, because AddIndexField
// makes no check of its own on the room left in the descriptor.
constexpr Integer kMaxOrderByIndexColumns = 127;
constexpr Integer kMaxGroupByIndexColumns = 128;
constexpr Byte kCompressFull = 3;
constexpr Byte kCompressDuplicates = 1;

TIndexDesc NewIndex(const String& name, bool unique, Byte compression) {
  TIndexDesc d;
  d.IndexName = name;
  d.Unique = unique;
  d.Compression = compression;
  return d;
}

// Appends the next part of the key, so the order of the calls is the order of significance. Field
// numbers are those of the result table; AddResultIndexes also passes the special numbers -1, the
// record ID, and -2, the sole field of the Distinct index.
void AddIndexField(TIndexDesc& d, SmallInt field, bool descending) {
  d.FieldNumbers[d.FieldCount] = field;
  d.FieldDescending[d.FieldCount] = descending;
  ++d.FieldCount;
}

}  // namespace

// Drops the earlier result, then decides the directory and name of the new one: a temporary table
// without INTO, otherwise the table INTO names. Only an unopened cursor with its open options
// comes out of this; no table exists until CreateResultTable has run.
void TDataQuery::PrepareResultTable() {
  FreeResult();
  TDataSession* session = GetSession();
  const TEngineOptions& options = session->GetEngine()->GetOptions();
  const bool server = HidePathsForSession(session);
  String tableName;
  bool temporary = false;
  if (IntoTableName.empty()) {
    ResultDatabase = session->OpenResultDirectory();
    // This name is only a first proposal. CreateResultTableFiles takes another one if it turns out
    // to be in use.
    tableName = RemoveFileExt(ResultDatabase->MakeTempTableName(), options.TableDataTempExtension);
    temporary = true;
  } else {
    String name = IntoTableName;
    // With one kind of separator left, a single search splits path from name. "sales/old/out"
    // gives the path "sales\old\" and the table "out", and the path then loses its trailing
    // backslash. A colon also ends a path: "d:out" gives "d:" and "out".
    std::replace(name.begin(), name.end(), '/', '\\');
    const size_t end = name.find_last_of("\\:");
    const String path = end == String::npos ? String() : name.substr(0, end + 1);
    tableName = RemoveFileExt(end == String::npos ? name : name.substr(end + 1), options.TableDataExtension);
    TDataDirectory* own = GetDatabase();
    String database;
    if (!path.empty()) {
      database = path;
      while (!database.empty() && database.back() == '\\') database.pop_back();
      // For a server session the path is read as a database name, so leading backslashes and outer
      // blanks go as well: "\Sales\" ends up as "Sales".
      if (server) {
        while (!database.empty() && database.front() == '\\') database.erase(0, 1);
        database = Trim(database);
      }
    }
    // A server session goes by database name, falls back to the query's own database and takes the
    // rights from the session. Other sessions treat the text as a directory unless it names a
    // memory database.
    if (server) {
      if (database.empty()) database = own->GetDatabaseName();
      ResultDatabase = session->OpenDataDirectory(database, session->DoResolveDatabase(database), false, false, true);
      ResultDatabase->Rights = session->DoGetDatabaseRights(database);
      // Writing a new table needs the create right, as a table copy does; a statement's target
      // table is checked for the right its kind needs.
      if (Kind == skSelect) session->DoCheckRight(database, 4);
    } else if (!database.empty() && IsMemoryDatabase(database)) {
      ResultDatabase = session->OpenDataDirectory(database, session->DoResolveDatabase(database), false, false, false);
    } else if (!database.empty()) {
      ResultDatabase = session->OpenDataDirectory(String(), database, false, false, false);
    } else if (own->IsMemory()) {
      // A memory database is reopened by its name together with its directory, whereas the disk
      // directory below is opened with an empty name.
      ResultDatabase = session->OpenDataDirectory(own->GetDatabaseName(), own->GetDirectory(), false, false, false);
    } else {
      ResultDatabase = session->OpenDataDirectory(String(), own->GetDirectory(), false, false, false);
    }
  }
  ResultCursor = new TDataCursor(ResultDatabase, false);
  ResultCursorShared = false;
  ResultCursor->SetOpenOptions({.TableName = tableName, .Temporary = temporary});
  if (temporary) ResultCursor->SetDisplayName("query (" + tableName + ")");
}

// Gathers the whole definition in one parameter block and creates the table last.
// PrepareResultTable must have run before, since the creation works through ResultCursor.
void TDataQuery::CreateResultTable() {
  TTableCreateParams p;
  p.LocaleId = LocaleId;
  p.Description = Description;
  p.IndexPageSize = 4096;
  p.Encrypted = Encrypted;
  p.Password = Password;
  AddResultFields(p);
  AddResultIndexes(p);
  CreateResultTableFiles(p);
}

// Lays out the fields: the select list first, then hidden helper fields. Select columns carry
// their own ColumnNumber while helpers take the next free position, so the two agree only while
// ColumnNumber runs from 1 without gaps in list order. With three columns, the second an AVG, its
// count becomes field 4, named "Sys__Avg__Count2".
void TDataQuery::AddResultFields(TTableCreateParams& p) {
  Integer blobBlockSize = std::max<Integer>(512, BlobBlockSize);
  auto addField = [&](const String& name, Byte type, Word size, Byte scale, bool hidden) {
    TFieldDesc d;
    d.FieldNo = SmallInt(p.Fields.size() + 1);
    d.FieldName = name;
    d.DataType = type;
    d.Size = size;
    d.Decimals = scale;
    d.Excluded = hidden;
    p.Fields.push_back(d);
    return d.FieldNo;
  };
  if (SelectIdentity) {
    addField("Identity", FIELD_TYPE_INTEGER, 0, 0, false);
  } else {
    for (auto& c : SelectList) {
      TFieldDesc d;
      // Only a column taken straight from a table can copy its source's descriptor. Aggregates and
      // expressions are described by the result type worked out for them.
      const bool plain = c->AggregateKind == akNone && !c->IsExpression && c->SourceTable != nullptr && c->FieldNumber > 0;
      if (plain) {
        d = *c->SourceTable->Cursor->GetFieldDescByNumber(c->FieldNumber);
        // Offset and physical sizes describe the source table's record layout and mean nothing in
        // this one.
        d.Offset = 0;
        d.PhysicalSize = 0;
        d.PhysicalDecimals = 0;
        d.OriginName = (c->SourceTable->TableName + "." + c->ColumnName).substr(0, 100);
        d.OriginDatabase = c->SourceTable->DatabaseName.substr(0, 100);
      } else {
        d.DataType = c->ResultType;
        d.SubType = c->ResultSubType;
        // A string's ResultSize counts one more than the field's length: 21 gives a field of 20,
        // and 0 or 1 still gives 1. Byte types take the size as it is, and a BCD field keeps its
        // scale in Size.
        if (c->ResultType == FIELD_TYPE_STRING)
          d.Size = Word(std::max<Integer>(c->ResultSize - 1, 1));
        else if (c->ResultType == FIELD_TYPE_BYTES || c->ResultType == FIELD_TYPE_VARBYTES)
          d.Size = Word(c->ResultSize);
        else if (c->ResultType == FIELD_TYPE_BCD)
          d.Size = c->ResultScale;
        d.Decimals = c->ResultScale;
      }
      // The block size grows to the largest among the source tables of the selected columns and
      // never falls below 512.
      if (c->SourceTable != nullptr && c->SourceTable->Cursor != nullptr && c->SourceTable->Cursor->GetTable() != nullptr)
        blobBlockSize = std::max<Integer>(blobBlockSize, c->SourceTable->Cursor->GetTable()->GetBlobBlockSize());
      d.FieldNo = SmallInt(c->ColumnNumber);
      d.FieldName = c->DisplayName.substr(0, 60);
      // The source column's default, limits, required flag and case rule are not carried over, so
      // a result row may hold values the source would refuse, such as a NULL in a required column.
      d.DefaultValue.clear();
      d.MinValue.clear();
      d.MaxValue.clear();
      d.Required = false;
      d.CharCase = 0;
      d.Computed = false;
      // An invisible column still gets a field, so indexes and aggregates can refer to its number;
      // it is only marked as excluded.
      d.Excluded = !c->Visible;
      p.Fields.push_back(d);
    }
    // A second pass, so that helpers come after all select columns and leave their numbers alone.
    // The returned field numbers are kept in the column for the code that folds its aggregate.
    for (auto& c : SelectList) {
      const String number = IntToStr(c->ColumnNumber);
      if (c->AggregateKind == akAvg) c->HiddenCountColumn = addField("Sys__Avg__Count" + number, FIELD_TYPE_INTEGER, 0, 0, true);
      if (c->AggregateKind == akStdDev) {
        c->HiddenCountColumn = addField("Sys__StdDev__Count" + number, FIELD_TYPE_INTEGER, 0, 0, true);
        c->HiddenSumColumn = addField("Sys__StdDev__Sum" + number, FIELD_TYPE_FLOAT, 0, 0, true);
      }
    }
    if (std::any_of(Partners.begin(), Partners.end(), [](const auto& q) {
          return q->SetOperationKind == soIntersect || q->SetOperationKind == soIntersectAll;
        }))
      IntersectMarkField = addField("Sys__Intersect__Mark" + IntToStr(Integer(p.Fields.size() + 1)),
                                    FIELD_TYPE_BOOLEAN, 0, 0, true);
  }
  ResultBlobBlockSize = blobBlockSize;
  p.BlobBlockSize = blobBlockSize;

}

// Picks the primary key from the first source that applies: the ORDER BY columns, the GROUP BY
// columns, or the driver's own primary key. Secondary indexes for grouping and DISTINCT are
// collected apart and follow it.
void TDataQuery::AddResultIndexes(TTableCreateParams& p) {
  TExpressionVerifier& v = Verifier();
  // The primary index orders the rows; RecordID last keeps ties in insertion order.
  TIndexDesc primary = NewIndex(String(), true, kCompressFull);
  if (HasOrderBy && !OrderBy.empty()) {
    if (Integer(OrderBy.size()) > kMaxOrderByIndexColumns)
      v.RaiseErrorAtToken(OrderBy[size_t(kMaxOrderByIndexColumns)]->Item,
                          "Maximum number of ORDER BY columns (" + IntToStr(kMaxOrderByIndexColumns) + ") exceeded");
    // The index as a whole counts as descending only if all its columns do. "a DESC, b DESC" sets
    // the flag; "a DESC, b" leaves just the mark on the first field.
    bool allDescending = true;
    for (const auto& o : OrderBy) {
      AddIndexField(primary, SmallInt(o->ResultColumn), o->Descending);
      allDescending = allDescending && o->Descending;
    }
    primary.CaseInsensitive = OrderByNoCase;
    primary.Descending = allDescending;
  } else if (!SelectIdentity && GetDriverTable() != nullptr) {
    // Without ORDER BY the rows follow the driver's primary key as far as its fields are selected
    // as plain columns. A key field that is not selected is skipped: for a key on fields 1, 2, 3
    // with fields 3 and 1 selected as columns 1 and 2, the result's key is columns 2, 1.
    TSourceTable* driver = GetDriverTable();
    const TIndexDesc& source = driver->Cursor->GetIndexDesc(0);
    for (Integer k = 0; k < source.FieldCount; ++k)
      for (const auto& c : SelectList)
        if (c->SourceTable == driver && c->AggregateKind == akNone && !c->IsExpression &&
            c->FieldNumber == source.FieldNumbers[size_t(k)]) {
          AddIndexField(primary, SmallInt(c->ColumnNumber), source.FieldDescending[size_t(k)]);
          break;
        }
    primary.CaseInsensitive = source.CaseInsensitive;
  }
  std::vector<TIndexDesc> secondary;
  if (HasGroupBy && !SingleGroupRow && !GroupBy.empty()) {
    if (Integer(GroupBy.size()) > kMaxGroupByIndexColumns)
      v.RaiseErrorAtToken(GroupBy[size_t(kMaxGroupByIndexColumns)]->Item,
                          "Maximum number of GROUP BY columns (" + IntToStr(kMaxGroupByIndexColumns) + ") exceeded");
    TIndexDesc group = NewIndex("GroupBy", false, kCompressFull);
    for (const auto& g : GroupBy) AddIndexField(group, SmallInt(g->ResultColumn), false);
    // Replaces the driver's key gathered above. The copy is made before the record ID is added, so
    // the secondary GroupBy index holds the group columns alone.
    if (!HasOrderBy || OrderBy.empty()) {
      primary = group;
      primary.IndexName.clear();
      primary.Unique = true;
    }
    secondary.push_back(group);
  }
  // The primary index is unique, so rows with equal sort values need the record ID to tell their
  // keys apart. It is added only while the key has room for another field.
  if (primary.FieldCount < MaxIndexKeyFields) AddIndexField(primary, -1, false);
  if (Distinct) {
    TIndexDesc distinct = NewIndex("Distinct", false, kCompressDuplicates);
    AddIndexField(distinct, -2, false);
    secondary.push_back(distinct);
  }
  // The primary index must go in first: the filling code selects index 0 to read rows in result
  // order. SecondaryCount leaves it out.
  p.Indexes.push_back(primary);
  for (const auto& d : secondary) p.Indexes.push_back(d);
  p.SecondaryCount = Integer(secondary.size());

}

void TDataQuery::CreateResultTableFiles(const TTableCreateParams& p) {
  // A password the session lacks is lent to it for the creation only.
  TDataSession* session = GetSession();
  const TEngineOptions& engineOptions = session->GetEngine()->GetOptions();
  const bool lendPassword = Encrypted && !session->HasPassword(Password);
  if (lendPassword) session->AddPassword(Password);
  // Takes the lent password back on leaving the function, also when creation throws. It is armed
  // only if the password was added here, so one the session already had stays.
  struct TPasswordReturn {
    TDataSession* s;
    String password;
    bool armed;
    ~TPasswordReturn() {
      if (armed) s->RemovePassword(password);
    }
  } passwordReturn{session, Password, lendPassword};

  TDataCursor& cursor = *ResultCursor;
  // Starts from the options set by PrepareResultTable, so the table name and the temporary flag
  // survive the changes.
  TCursorOpenOptions options = cursor.GetOpenOptions();
  options.Exclusive = true;
  options.NoTriggers = true;
  options.ReadOnly = false;
  cursor.SetOpenOptions(options);
  cursor.ResultTable().SetResultCursor(true);
  // Server sessions share one temporary folder: a name taken meanwhile (its files there, or held
  // open by their maker) gives way to the next.
  for (Integer attempt = 0;; ++attempt) {
    try {
      cursor.ResultTable().CreateOpen(p);
      // A temporary table just created is empty, which lets the first FillSelectResult skip
      // emptying it. That call clears the flag, so a second run empties the table.
      ResultFresh = cursor.GetTemporary();
      break;
    } catch (const EZDBEngineError& e) {
      // Only a temporary table may change its name; for an INTO table the error goes straight to
      // the caller. Attempts count from 0, so the 101st collision is thrown as well.
      const bool collision = e.EngineErrorCode == ZDB_TABLEEXISTS || e.EngineErrorCode == ZDB_OSEACCES;
      if (!cursor.GetTemporary() || !collision || attempt >= 100) throw;
      const String name = RemoveFileExt(ResultDatabase->MakeTempTableName(), engineOptions.TableDataTempExtension);
      cursor.SetTableName(name);
      cursor.SetDisplayName("query (" + name + ")");
    }
  }
}
