// The checks that run between parsing and execution.
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpTypeSets.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "engine/sql/QueryStatementServices.h"

// Sub-queries and partners are validated before this statement, each by its own Validate, so that
// the outer checks meet statements already checked; ValidateInsert, for one, takes values from a
// sub-query. The kind then picks the path: a SELECT opens its sources, splits its WHERE clause and
// ends with a result table or a live cursor, while UPDATE and DELETE share ValidateChange. A kind
// with no case here gets only the nested checks.
void TDataQuery::Validate() {
  for (auto& sub : SubQueries) sub->Validate();
  for (auto& partner : Partners) partner->Validate();
  switch (Kind) {
    case skSelect:
      ValidateSelect();
      break;
    case skInsert:
      ValidateInsert();
      break;
    case skUpdate:
      ValidateUpdate();
      break;
    case skDelete:
      ValidateDelete();
      break;
    case skCreateTable:
    case skAlterTable:
    case skCreateIndex:
      ValidateDefinition();
      break;
    default:
      break;
  }
}

// Positions count from 1 in FROM order. DistributeJoinComparison compares them to choose the side
// of a join, so they must be set before WHERE is distributed.
void TDataQuery::OpenSourceTables() {
  Word position = 1;
  for (auto& table : FromTables) {
    table->Position = position++;
    table->Open(this, LiveRequested);
  }
  // Read after the loop, since it takes the locale from the cursor of a table already opened.
  if (!LocaleGiven && !FromTables.empty()) LocaleId = FromTables.front()->Cursor->GetLocale();
}

void TDataQuery::OpenFunctionTables() {
  for (auto& table : FunctionTables) table->Open(this, false);
}

void TDataQuery::AllocateSourceBuffers() {
  for (auto& table : FromTables) table->AllocateBuffer();
}

// HasWhere has to follow the tree: ValidateSelect reads it on the live path, and
// DistributeWhereConditions clears it once the tree is empty.
void TDataQuery::AddToWhereExpression(TExpToken* condition) {
  AndExpTree(Where, condition);
  HasWhere = true;
}

void TDataQuery::VerifyJoinConditions() {
  TExpressionVerifier& v = Verifier();
  v.Owner = this;
  v.SetColumnResolver(this, ResolveQueryColumn);
  for (auto& table : FromTables)
    for (auto& join : table->Joins)
      if (join->Condition != nullptr) {
        // Joins without a condition are skipped. The others are verified first and only then
        // required to be Boolean, and SplitJoinConditions runs after this.
        v.Verify(join->Condition, true, true);
        v.CheckArgumentType(join->Condition, TExpTypeSetId::Boolean, false);
      }
}

void TDataQuery::SplitJoinConditions() {
  for (auto& table : FromTables)
    for (auto& join : table->Joins)
      if (join->Condition != nullptr) join->SplitCondition();
}

void TDataQuery::ValidateSelect() {
  // Nothing is read from a table here, so no source is opened and the result table is made at
  // once.
  if (SelectIdentity) {
    PrepareResultTable();
    CreateResultTable();
    return;
  }
  if (Distinct && HasGroupBy) Distinct = false;
  OpenSourceTables();
  ResolveResultColumns();
  if (!HasGroupBy) {
    // Must come before the next step: that one sets HasGroupBy for a single group row, and a
    // HAVING without GROUP BY could then no longer be told apart.
    if (Having != nullptr)
      Verifier().RaiseErrorAtToken(Having, "A GROUP BY clause must exist in order to use the HAVING clause");
    if (IsSingleGroupRow()) HasGroupBy = true;
    CanUseIndexAggregate();
  }
  if (HasOrderBy) ResolveOrderByColumns();
  FindOrderByIndex();
  // A live result makes no result table. The driver table's own cursor becomes ResultCursor, and
  // the steps from the source buffers on are skipped.
  if (CanBeLive()) {
    ResultIsLive = true;
    ResultCursorShared = true;
    if (HasWhere) {
      VerifyWhereExpression();
      DistributeWhereConditions();
    }
    TSourceTable* source = GetDriverTable();
    if (SubQueryKind == sqNone && SetOperationKind == soNone) {
      // Result and source at once: a user of the table's layout from now on, as its close counts it
      // (a remote client counts its copy the same way).
      source->Cursor->ResultTable().SetResultCursor(true);
      if (source->Cursor->GetTable() != nullptr) source->Cursor->GetTable()->AddLayoutUser();
    }
    OpenFunctionTables();
    SetLiveColumns();
    ResultCursor = source->Cursor;
    // An IN sub-query or a member of a set operation does not take the ORDER BY index, even when
    // one was found.
    if (SubQueryKind == sqInSubQuery || SetOperationKind != soNone)
      source->Cursor->SetIndexNumber(255);
    else if (OrderByIndex)
      source->Cursor->SetIndexNumber(OrderByIndexNumber);
    return;
  }
  AllocateSourceBuffers();
  AddCartesianJoins();
  AddJoinClauseJoins();
  RewriteRightOuterJoins();
  // A negative TopCount means no TOP was given, and the index order is dropped. Otherwise, with
  // TOP 0 too, the index is looked for again now that the joins are in place.
  if (TopCount < 0)
    OrderByIndex = false;
  else
    FindOrderByIndex();
  VerifyWhereExpression();
  DistributeWhereConditions();
  // Verified once before its aggregates are bound and once after, because binding changes what the
  // expression refers to.
  if (Having != nullptr) {
    VerifyHavingExpression(false);
    BindHavingAggregates();
    VerifyHavingExpression(true);
  }
  SortSourceTables();
  RenumberSourceTables();
  RemoveRedundantJoins();
  if (HasGroupBy && !SingleGroupRow)
    ResolveGroupByColumns();
  else if (Distinct)
    CheckDistinctColumns();
  VerifyScanExpression();
  if (HasJoins) {
    VerifyJoinConditions();
    SplitJoinConditions();
    // A second pass over what WHERE holds after the split. With an empty tree it only clears
    // HasWhere.
    DistributeWhereConditions();
    DeriveJoinRanges();
  }
  PrepareResultTable();
  CreateResultTable();
  OpenFunctionTables();
}

void TDataQuery::ValidateInsert() {
  TSourceTable* target = GetDriverTable();
  target->Open(this, true);
  // Set by hand, since an INSERT does not go through OpenSourceTables.
  target->Position = 1;
  target->AllocateBuffer();
  if (HidePathsForSession(GetSession())) CheckRight(target->Database);
  if (!SubQueries.empty()) ValuesFromSubQuery();
  ResolveUpdateColumns(true);
  bool insertSelect = false;
  for (const auto& q : SubQueries)
    if (q->SubQueryKind == sqInsertSelect) insertSelect = true;
  VerifyUpdateValues(insertSelect);
  OpenFunctionTables();
}

// Joins come before the distribution, which looks at existing joins and adds its own; sorting and
// renumbering follow, when the join tree is known. Only the column and value checks differ between
// UPDATE and DELETE.
void TDataQuery::ValidateChange(bool update) {
  OpenSourceTables();
  AllocateSourceBuffers();
  AddCartesianJoins();
  AddJoinClauseJoins();
  RewriteRightOuterJoins();
  DistributeWhereConditions();
  SortSourceTables();
  RenumberSourceTables();
  if (HidePathsForSession(GetSession())) CheckRight(GetDriverTable()->Database);
  RemoveRedundantJoins();
  if (update) {
    ResolveUpdateColumns(false);
    VerifyUpdateValues(true);
  }
  VerifyWhereExpression();
  VerifyScanExpression();
  if (HasJoins) {
    VerifyJoinConditions();
    SplitJoinConditions();
    DistributeWhereConditions();
  }
  OpenFunctionTables();
}

void TDataQuery::ValidateUpdate() { ValidateChange(true); }

void TDataQuery::ValidateDelete() { ValidateChange(false); }
