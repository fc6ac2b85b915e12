/*
 * Manages the life of one query: the objects its parsing and execution collect, its result cursor
 * and result database, and its descriptors. Session, parser, verifier and error reporting are
 * passed on to the owning statement. The destructor takes things down in a fixed order, with joins
 * before tables and the result cursor before its database.
 */
#include "engine/sql/DataQuery.h"

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/net/Session.h"
#include "engine/core/sys/FreedMemory.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/Join.h"
#include "engine/sql/QueryStatementServices.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Unthrowable.h"

// Maps a statement to the bit position of the right it needs, not to a mask: an UPDATE gives 2,
// which is bit value 4. Kinds not listed give -1, which CheckRight takes as nothing to check.
Integer StatementKindRight(TStatementKind kind) {
  switch (kind) {
    case skSelect:
    case skExportTable:
      return 0;
    case skInsert:
    case skImportTable:
      return 1;
    case skUpdate:
      return 2;
    case skDelete:
    case skEmptyTable:
      return 3;
    case skCreateTable:
    case skCreateIndex:
      return 4;
    case skAlterTable:
      return 5;
    case skDropTable:
    case skDropIndex:
      return 6;
    case skRenameTable:
      return 7;
    case skOptimizeTable:
    case skVerifyTable:
    case skRepairTable:
    case skUpgradeTable:
      return 8;
    default:
      return -1;
  }
}

TDataQuery::TDataQuery(TQueryStatementServices* statement) : Statement(statement) {}

TDataQuery::~TDataQuery() {
  // The user a live result added to its table goes before the cursor does.
  if (LiveUserAdded && ResultCursor != nullptr && ResultCursor->GetTable() != nullptr)
    ResultCursor->GetTable()->ReleaseUser();
  ExportColumns.reset();
  TransactionTables.reset();
  StopWords.reset();
  // Joins point at other tables of the list: empty every join list before any table goes.
  for (auto& t : FromTables) {
    t->FreeJoins();
    // Noted while the lookups still exist, because the flag is used only at the very end.
    if (t->Lookup && t->Lookup->HoldsLargeBuffers()) LargeWorkBuffers = true;
  }
  FromTables.clear();
  FunctionTables.clear();
  TriedDrivers.clear();
  JoinClauses.clear();
  FreeResult();
  SelectList.clear();
  HiddenColumns.clear();
  UpdateColumns.clear();
  Values.clear();
  ColumnDefinitions.clear();
  IndexDefinitions.clear();
  TextIndexDefinition.reset();
  FreeDescriptors();
  OrderBy.clear();
  GroupBy.clear();
  FreeExpTree(Where);
  FreeExpTree(Having);
  FreeExpTree(ScanExpression);
  FreeExpTree(PostJoinExpression);
  SubQueries.clear();
  Partners.clear();
  // Comes last, when the large buffers have been freed and there is something to give back.
  if (LargeWorkBuffers) ReleaseFreedMemorySoon();
}

void TDataQuery::FreeResult() {
  ResultFresh = false;
  if (ResultCursor != nullptr) {
    // A session freeing its databases may have freed the result's database, and the cursor with it.
    if (!ResultCursorShared && TSafeObject::IsValid(ResultCursor)) {
      TDataCursor* cursor = ResultCursor;
      ResultCursor = nullptr;
      // Closing is local; a failure must not escape a destructor.
      try {
        cursor->CloseCursor(true);
      } catch (...) {
        ReportUnthrowable("Internal error closing a query result");
      }
      delete cursor;
    }
    ResultCursor = nullptr;
  }
  // Closed after the cursor, which lives in this database.
  if (ResultDatabase != nullptr && TSafeObject::IsValid(ResultDatabase))
    ResultDatabase->GetSession()->CloseDataDirectory(ResultDatabase, false);
  ResultDatabase = nullptr;
}

// Resets counts and pointers as well, so a second call does nothing and new descriptors can be
// added afterwards.
void TDataQuery::FreeDescriptors() {
  for (Integer i = 0; i < FieldDescriptorCount; ++i) {
    delete[] FieldDescriptors[size_t(i)];
    FieldDescriptors[size_t(i)] = nullptr;
  }
  FieldDescriptorCount = 0;
  for (Integer i = 0; i < IndexDescriptorCount; ++i) {
    delete[] IndexDescriptors[size_t(i)];
    IndexDescriptors[size_t(i)] = nullptr;
  }
  IndexDescriptorCount = 0;
  delete[] TextIndexDescriptor;
  TextIndexDescriptor = nullptr;
}

Byte* TDataQuery::AddFieldDescriptor() {
  ZDB_ASSERT(FieldDescriptorCount < MaxQueryFieldDescriptors);
  // The empty parentheses zero the block. The query keeps ownership and frees it in
  // FreeDescriptors, so callers must not delete it.
  Byte* d = new Byte[QueryDescriptorSize]();
  FieldDescriptors[size_t(FieldDescriptorCount++)] = d;
  return d;
}

Byte* TDataQuery::AddIndexDescriptor() {
  ZDB_ASSERT(IndexDescriptorCount < MaxQueryIndexDescriptors);
  Byte* d = new Byte[QueryDescriptorSize]();
  IndexDescriptors[size_t(IndexDescriptorCount++)] = d;
  return d;
}

TDataSession* TDataQuery::GetSession() const { return Statement->GetSession(); }
TDataDirectory* TDataQuery::GetDatabase() const { return Statement->GetDatabase(); }
Integer TDataQuery::GetProgressStep() const { return Statement->GetProgressStep(); }
bool TDataQuery::GetPlanRequested() const { return Statement->GetPlanRequested(); }
TExpressionParser& TDataQuery::Parser() const { return Statement->GetParser(); }
TExpressionVerifier& TDataQuery::Verifier() const { return Statement->GetVerifier(); }
void TDataQuery::RaiseExecutionError(const String& message) const { Statement->RaiseExecutionError(message); }

void TDataQuery::CheckRight(TDataDirectory* database) const {
  const Integer right = StatementKindRight(Kind);
  // A null database needs no check, and neither does a statement kind without a right.
  if (right < 0 || database == nullptr) return;
  database->GetSession()->DoCheckRight(database->GetDatabaseName(), right);
}

void TDataQuery::AddSubQuery(TDataQuery* query) {
  query->OuterQuery = this;
  SubQueries.emplace_back(query);
}

TDataQuery* TDataQuery::AddPartner() {
  Partners.push_back(std::make_unique<TDataQuery>(Statement));
  // The pointer stays valid when more partners are added, as the vector moves only the owning
  // pointers.
  TDataQuery* partner = Partners.back().get();
  partner->LiveRequested = true;
  return partner;
}

IExpColumnSource* TDataQuery::CreateSourceTable(const String& tableName) {
  auto table = std::make_unique<TSourceTable>(this);
  // Numbers start at 1: the first table is added while the list is empty and gets 0 + 1.
  table->Number = Word(FunctionTables.size() + 1);
  table->SetTableName(tableName);
  FunctionTables.push_back(std::move(table));
  // Read back from the list, because the local pointer is empty after the move.
  return FunctionTables.back().get();
}
