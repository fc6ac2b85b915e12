// Running a checked statement: the dispatch by kind, timing, the plan's frame and the
// transaction statements.
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatementServices.h"

// Runs a checked statement from start to end. Execute first runs the sub-queries and partners,
// then clears what the last run left through ResetForExecution and takes the path for its Kind:
// select, insert, update, delete, transaction or definition. The tables involved are written
// before RefreshFunctionTables can raise an error. Errors leave by RaiseExecutionError, while a
// false result comes from a nested statement or from FillSelectResult.
TSourceTable* TDataQuery::GetTargetTable() const {
  for (const auto& t : FromTables)
    if (t->Number == 1) return t.get();
  return GetDriverTable();
}

void TDataQuery::RefreshFunctionTables() {
  for (auto& table : FunctionTables)
    if (!table->IsOpen()) RaiseExecutionError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
}

// Called from inside row loops, as DriverKeys does for each block, so a long statement ends at the
// next call by raising an error.
void TDataQuery::CheckStopped() {
  if (GetSession()->StopRequested()) RaiseExecutionError("Statement stopped, its session ended or the server stops");
}

void TDataQuery::ResetForExecution(bool values, bool conditions) {
  ResetJoinsAndFilters();
  SubQueryFilter = nullptr;
  SubQueryFilterValue = nullptr;
  CandidatesChecked = false;
  WherePlanWritten = false;
  // Only a statement with parameters has its expressions verified again; without them the earlier
  // verification stands and the method ends here.
  if (Statement->Params.empty()) return;
  if (values) {
    // Values are verified with a column resolver for UPDATE and for INSERT from a SELECT; an
    // INSERT with a plain VALUES list goes without one.
    bool withResolver = Kind == skUpdate;
    for (const auto& sub : SubQueries)
      if (sub->SubQueryKind == sqInsertSelect) withResolver = true;
    VerifyUpdateValues(withResolver);
  }
  if (conditions) {
    VerifyWhereExpression();
    VerifyScanExpression();
    if (HasJoins) VerifyJoinConditions();
  }
}

bool TDataQuery::Execute(TDataCursor*& resultCursor) {
  const Cardinal start = GetTicks();
  const bool plan = GetPlanRequested();
  if (plan) WriteStatementOpening();
  // Sub-queries, then partners, must have run before the main statement does. The first that
  // returns false ends the whole run, before resultCursor is set and before the closing part of
  // the plan is written.
  for (auto& sub : SubQueries) {
    TDataCursor* unused = nullptr;
    if (!sub->Execute(unused)) return false;
  }
  for (auto& partner : Partners) {
    TDataCursor* unused = nullptr;
    if (!partner->Execute(unused)) return false;
  }
  resultCursor = nullptr;
  bool result = true;
  switch (Kind) {
    case skSelect:
      ResetForExecution(false, true);
      if (!SelectIdentity && !FromTables.empty()) WriteTablesInvolved();
      RefreshFunctionTables();
      result = FillSelectResult();
      RowsAffected = ResultCursor->GetRecordCount();
      resultCursor = ResultCursor;
      Executed = true;
      break;
    case skInsert: {
      ResetForExecution(true, false);
      bool fromSelect = false;
      for (const auto& sub : SubQueries)
        if (sub->SubQueryKind == sqInsertSelect) fromSelect = true;
      if (!fromSelect) {
        InsertValues();
      } else {
        WriteTablesInvolved();
        RefreshFunctionTables();
        InsertFromSelect();
      }
      break;
    }
    case skUpdate:
      ResetForExecution(true, true);
      WriteTablesInvolved();
      RefreshFunctionTables();
      UpdateRows();
      break;
    case skDelete:
      ResetForExecution(false, true);
      WriteTablesInvolved();
      RefreshFunctionTables();
      DeleteRows();
      break;
    case skStartTransaction:
    case skRollback:
    case skCommit:
      ExecuteTransactionStatement();
      break;
    default:
      ExecuteDefinition();
      break;
  }
  const Cardinal end = GetTicks();
  // The time includes the sub-queries and partners, since start was taken before them. 1500 ticks
  // give 1.5; a tick count that stood still or went back gives 0.
  ExecutionTime = end > start ? double(TicksBetween(start, end)) / 1000.0 : 0;
  if (plan) WriteStatementClosing();
  return result;
}

void TDataQuery::ExecuteTransactionStatement() {
  TDataDirectory* database = GetDatabase();
  const String name = database->GetDisplayName();
  switch (Kind) {
    case skStartTransaction: {
      if (database->InTransaction()) RaiseExecutionError("Transaction already in progress for " + name + " database");
      std::vector<String> tables;
      if (TransactionTables)
        for (Integer i = 0; i < TransactionTables->Count(); ++i) tables.push_back(TransactionTables->Get(i));
      // With no tables named the list is passed as null, not as an empty list.
      database->StartTransaction(false, tables.empty() ? nullptr : &tables);
      break;
    }
    case skRollback:
      if (!database->InTransaction()) RaiseExecutionError("No transaction in progress for " + name + " database");
      database->RollbackTransaction(false);
      break;
    // From Execute only skCommit comes here, as the other two transaction kinds have their own
    // cases.
    default:
      if (!database->InTransaction()) RaiseExecutionError("No transaction in progress for " + name + " database");
      database->CommitTransaction(CommitFlush, true, false);
      break;
  }
}
