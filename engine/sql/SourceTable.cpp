/*
 * Splits a statement's table name into a database and a table part, opens both through the query's
 * session, and answers field and text questions from the resulting cursor. The names have to be
 * settled first, because their setters do nothing while the cursor is active. Open then obtains
 * the directory and creates the cursor on it, and AllocateBuffer sizes the row buffer from that
 * cursor. Opening again or destroying the object gives up the lookup, the cursor and the
 * directory, in that order.
 */
#include "engine/sql/SourceTable.h"

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr size_t kShortString = 255;

String ShortString(const String& s) { return s.substr(0, kShortString); }

// The position after the directory part of a name ("\" or a drive separator), 0 when none.
size_t DirectoryPartEnd(const String& name) {
  // The result is one past the separator: in data\orders the backslash is at 4, so 5 is returned,
  // the first 5 characters are the directory part and the rest is the table.
  const size_t p = name.find_last_of("\\:");
  return p == String::npos ? 0 : p + 1;
}

}  // namespace

TSourceTable::~TSourceTable() {
  FreeJoins();
  FreeExpTree(RowExpression);
  CloseCursor();
}

void TSourceTable::FreeJoins() { Joins.clear(); }

void TSourceTable::CloseCursor() {
  Lookup.reset();
  if (Cursor != nullptr) {
    TDataCursor* cursor = Cursor;
    // Cleared before the close, so that IsOpen is already false while it runs and the member never
    // points at a deleted cursor.
    Cursor = nullptr;
    // Closing is local; it must not escape the query's destructor.
    try {
      cursor->CloseCursor(true);
    } catch (...) {
      ReportUnthrowable("Internal error closing a query table");
    }
    delete cursor;
  }
  if (Database != nullptr) {
    TDataDirectory* database = Database;
    Database = nullptr;
    // The directory goes back to the session it came from, and only after the cursor built on it
    // is gone.
    database->GetSession()->CloseDataDirectory(database, false);
  }
}

bool TSourceTable::IsOpen() const { return Cursor != nullptr && Cursor->GetActive(); }

void TSourceTable::SetTableName(const String& name) {
  if (IsOpen()) return;
  String normal = name;
  for (char& c : normal)
    if (c == '/') c = '\\';
  // A bare name equal to the current one leaves the database part as it was set before.
  if (normal == TableName) return;
  const size_t dirEnd = DirectoryPartEnd(normal);
  TDataDirectory* statementDb = Query->GetDatabase();
  const String& dataExtension = statementDb->GetSession()->GetEngine()->GetOptions().TableDataExtension;
  TableName = ShortString(RemoveFileExt(normal.substr(dirEnd), dataExtension));
  const bool server = HidePathsForSession(statementDb->GetSession());
  if (dirEnd > 0) {
    const String dir = normal.substr(0, dirEnd);
    if (server) {
      String db = Trim(dir);
      while (!db.empty() && db.front() == '\\') db.erase(0, 1);
      while (!db.empty() && db.back() == '\\') db.pop_back();
      db = Trim(db);
      DatabaseName = ShortString(db);
    } else {
      String db = dir;
      if (!db.empty() && db.back() == '\\') db.pop_back();
      DatabaseName = ShortString(IsMemoryDatabase(db) ? String("Memory") : db);
    }
  } else if (server) {
    DatabaseName = ShortString(statementDb->GetDatabaseName());
  } else {
    DatabaseName = ShortString(statementDb->IsMemory() ? String("Memory") : statementDb->GetDirectory());
  }
  // The table name stands in as correlation name only when none is set yet.
  if (CorrelationName.empty()) CorrelationName = TableName;
}

void TSourceTable::SetCorrelationName(const String& name) {
  if (IsOpen() || name == CorrelationName) return;
  CorrelationName = ShortString(name);
}

void TSourceTable::Open(TDataQuery* query, bool writable) {
  CloseCursor();
  TDataSession* session = query->GetSession();
  if (HidePathsForSession(session)) {
    const String directory = ShortString(session->DoResolveDatabase(DatabaseName));
    Database = session->OpenDataDirectory(DatabaseName, directory, false, false, true);
    // The rights are loaded before the check for right 0, read. Both come before the cursor
    // exists, so a refusal that throws leaves just the directory for CloseCursor to give back.
    Database->Rights = session->DoGetDatabaseRights(DatabaseName);
    session->DoCheckRight(DatabaseName, 0);
  } else if (IsMemoryDatabase(DatabaseName)) {
    Database = session->OpenDataDirectory(DatabaseName, session->DoResolveDatabase(DatabaseName), false, false, false);
  } else {
    Database = session->OpenDataDirectory(String(), DatabaseName, false, false, false);
  }
  // Stored in the member before it is opened, so that a cursor whose OpenCursor throws is still
  // deleted by the next CloseCursor.
  Cursor = new TDataCursor(Database, false);
  Cursor->SetOpenOptions({.TableName = TableName, .Exclusive = Exclusive, .ReadOnly = !writable, .SourceCursor = true});
  // The sizes of an earlier cursor no longer hold; the buffer stays empty until AllocateBuffer
  // runs.
  RecordSize = 0;
  RecordBuffer.clear();
  Cursor->OpenCursor();
}

// Needs the cursor that Open creates, which is not checked here. The buffer starts zeroed.
void TSourceTable::AllocateBuffer() {
  RecordBuffer.clear();
  RecordSize = Cursor->GetRecordSize();
  RecordBuffer.assign(RecordSize, 0);
}

SmallInt TSourceTable::GetFieldNumber(const String& name) const {
  if (Cursor == nullptr || !Cursor->FieldNameExists(name)) return 0;
  return Cursor->GetFieldDescByName(name)->FieldNo;
}

void TSourceTable::GetFirstField(SmallInt& number, String& name) const {
  number = 0;
  name.clear();
  if (Cursor == nullptr || Cursor->GetFieldDescs().empty()) return;
  const TFieldDesc& f = Cursor->GetFieldDescs().front();
  number = f.FieldNo;
  name = f.FieldName;
}

bool TSourceTable::TextSearch(SmallInt fieldNumber, const String& columnName, Integer columnSize,
                              const Byte* columnValue, const String& searchText) {
  return Cursor != nullptr && Cursor->TextSearch(fieldNumber, columnName, columnSize, columnValue, searchText);
}

Integer TSourceTable::TextOccurs(SmallInt fieldNumber, const String& columnName, Integer columnLength,
                                 const Byte* columnValue, const String& searchText) {
  return Cursor == nullptr ? 0 : Cursor->TextOccurs(fieldNumber, columnName, columnLength, columnValue, searchText);
}

Integer TSourceTable::GetLastAutoIncValue() { return Cursor == nullptr ? 0 : Cursor->GetLastAutoIncValue(); }

bool SourceTableNumberLess(const TSourceTable* a, const TSourceTable* b) { return a->Number < b->Number; }
bool SourceTablePositionLess(const TSourceTable* a, const TSourceTable* b) { return a->Position < b->Position; }
