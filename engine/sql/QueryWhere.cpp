// The WHERE clause: split while the statement is checked into table conditions, join conditions
// and the scan expression; installed as filters at each execution; and the candidate rows.
#include <algorithm>
#include <vector>

#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorScan.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "engine/sql/ResultBuilder.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"

namespace {

// Passed with each list of table names. Names in a list are separated by ';', which is how
// DistributeCondition sees that a condition spans several tables.
constexpr Integer kNamesLength = 255;

// Relies on the comparison codes lying together from opEqual to opLessEqual. A null node is no
// comparison.
bool IsComparison(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinaryOperator && node->Code >= opEqual && node->Code <= opLessEqual;
}

// Keeps the node's text in step with the mirrored comparison: 5 <= a.x becomes a.x >= 5. Equality
// and inequality are left out because their text must not change; <> would turn into ><.
void MirrorWithText(TExpToken* node) {
  MirrorComparison(node);
  if (node->Code != opEqual && node->Code != opNotEqual)
    for (char& c : node->Text) c = c == '<' ? '>' : c == '>' ? '<' : c;
}

// Takes the node out of its tree.
TExpToken* Detach(TExpToken*& slot) {
  TExpToken* node = slot;
  // The slot may be Where itself or a parent's Left or Right. Emptying it leaves one owner for the
  // node, the tree it is added to next.
  slot = nullptr;
  node->Parent = nullptr;
  return node;
}

}  // namespace

// Set up once, while the statement is validated, and kept across executions. RowPasses evaluates
// it on the joined row.
void TDataQuery::AddToScanExpression(TExpToken* condition) {
  AndExpTree(ScanExpression, condition);
  HasScanExpression = true;
}

// Unlike the scan expression this one is rebuilt at each execution: ResetJoinsAndFilters frees it
// and ApplyTableCondition adds copies of the conditions no filter covers.
void TDataQuery::AddToPostJoinExpression(TExpToken* condition) {
  AndExpTree(PostJoinExpression, condition);
  HasPostJoinExpression = true;
}

// Where is passed by reference, so that the whole tree can be moved out and leave it null.
void TDataQuery::DistributeWhereConditions() {
  if (Where != nullptr) DistributeCondition(Where);
  if (Where == nullptr) HasWhere = false;
}

// Returns true when the node has left the WHERE tree for the scan expression or a join, false when
// it stays as a table condition. With a.x = 5 AND a.y = b.y the left side stays, the right side
// becomes a join, and WHERE shrinks to a.x = 5. The caller must then repair its own node, as the
// AND branch does.
bool TDataQuery::DistributeCondition(TExpToken*& node) {
  String names;
  const bool mixed = GetReferencedTables(names, kNamesLength, node);
  // A NOT or an OR over several tables holds together: any part of it moved out alone as a join
  // or scan condition would change what the whole answers.
  const bool severalTables = names.find(';') != String::npos;
  if (node->Kind == tkUnaryOperator && node->Code == opNot) {
    if (mixed || severalTables || IsMultiTableComparison(*this, node->Left)) {
      AddToScanExpression(Detach(node));
      return true;
    }
    // An operand over one table stays where it is.
    const bool operandMoved = node->Left != nullptr && DistributeCondition(node->Left);
    // Had the operand moved, the NOT would be left in the tree with nothing to negate.
    ZDB_ASSERT(!operandMoved);
    (void)operandMoved;
    return false;
  }
  if (node->Kind == tkBinaryOperator && (node->Code == opAnd || node->Code == opOr)) {
    // a.x = 1 OR b.y = 2 goes to the scan expression whole. a.x = 1 OR a.x = 2 concerns one table
    // and falls through to the recursion, where both sides stay.
    if (node->Code == opOr && (mixed || severalTables || IsMultiTableComparison(*this, node->Left) ||
                               IsMultiTableComparison(*this, node->Right))) {
      AddToScanExpression(Detach(node));
      return true;
    }
    // Both results are taken before either is tested, so the right side is distributed even when
    // the left one stays.
    const bool leftOut = DistributeCondition(node->Left);
    const bool rightOut = DistributeCondition(node->Right);
    if (leftOut && rightOut) {
      FreeExpTree(node);
      return true;
    }
    if (leftOut || rightOut) {
      // One side is gone, so the other takes the place of the AND in its parent, or in Where at
      // the root.
      TExpToken* rest = leftOut ? node->Right : node->Left;
      TExpToken* parent = node->Parent;
      // The children are cut off first; otherwise freeing the AND would free the remaining side
      // with it.
      node->Left = node->Right = nullptr;
      FreeExpTree(node);
      rest->Parent = parent;
      node = rest;
    }
    return false;
  }
  if (IsComparison(node) && ReferencesColumn(node->Left) && ReferencesColumn(node->Right)) {
    if (mixed) {
      AddToScanExpression(Detach(node));
      return true;
    }
    // Each side is asked for its own tables, because only a comparison between two different
    // source tables can become a join.
    String left, right;
    GetReferencedTables(left, kNamesLength, node->Left);
    GetReferencedTables(right, kNamesLength, node->Right);
    // A column of an enclosing query is a value here.
    if (left.empty() && !right.empty()) MirrorWithText(node);
    // No join here: a side without a source table is a value for this query, and a.x < a.y is an
    // ordinary condition of table a.
    if (left.empty() || right.empty() || SameText(left, right)) return false;
    TSourceTable* a = FindSourceTable(left);
    TSourceTable* b = FindSourceTable(right);
    if (a == nullptr || b == nullptr)
      RaiseExecutionError("Internal error: cannot validate table correlation names involved in join");
    return DistributeJoinComparison(node, a, b);
  }
  // Puts the column on the left for the table filters: 5 < a.x becomes a.x > 5.
  if (IsComparison(node) && ReferencesColumn(node->Right) && !ReferencesColumn(node->Left)) MirrorWithText(node);
  if (mixed && (IsComparison(node) || node->Kind == tkExtendedOperator || node->Kind == tkFunction)) {
    AddToScanExpression(Detach(node));
    return true;
  }
  return false;
}

// Moves the comparison out on every path that returns, to the scan expression or to an inner join.
// Each mirroring goes with a change of source and target, so when AddJoin is reached node->Left
// belongs to the source table and node->Right to the target.
bool TDataQuery::DistributeJoinComparison(TExpToken*& node, TSourceTable* left, TSourceTable* right) {
  // The earlier table starts as the source. With a at position 1 and b at 2, b.y > a.x becomes a.x
  // < b.y.
  if (right->Position < left->Position) {
    MirrorWithText(node);
    std::swap(left, right);
  }
  // Finds direct joins only; longer paths are the matter of IsReachableByJoins.
  auto findJoin = [](TSourceTable* from, TSourceTable* to, Byte kind) -> TJoin* {
    for (auto& j : from->Joins)
      if (j->Target == to && j->Kind == kind) return j.get();
    return nullptr;
  };
  // b.y + 1 is a value the target filter cannot take from the source row alone.
  auto toScan = [&]() {
    AddToScanExpression(Detach(node));
    return true;
  };
  // A bare constant does not count, b.y + 1 does. The side tested below is always the one that
  // would belong to the target.
  auto constantInside = [](const TExpToken* operand) {
    return operand->Kind != tkConstant && ContainsConstant(operand);
  };
  TSourceTable* source = left;
  TSourceTable* target = right;
  // The pair is already joined in this direction, so the comparison joins in the same way.
  if (findJoin(left, right, jkInner) != nullptr) {
    if (constantInside(node->Right)) return toScan();
  } else if (findJoin(left, right, jkLeftOuter) != nullptr || findJoin(right, left, jkLeftOuter) != nullptr) {
    // Inside the outer join a failed comparison would still give the row, with NULLs for the other
    // table. As a scan condition it removes the row, which is what WHERE asks for.
    return toScan();
  } else if (findJoin(right, left, jkInner) != nullptr) {
    // The pair is joined the other way round, so the comparison is turned to fit the existing
    // join.
    if (constantInside(node->Left)) return toScan();
    MirrorWithText(node);
    source = right;
    target = left;
  } else if (IsInnerJoinTarget(right)) {
    // The right table already has an inner join leading to it. With joins a to b and b to c, a.x =
    // c.z finds c reachable from a; a further join would close a ring, so the comparison is
    // checked on the finished row instead.
    if (IsReachableByJoins(left, right) || IsInnerJoinTarget(left)) return toScan();
    // The driver of an UPDATE or DELETE is the table being changed and has to stay a source. The
    // tree of the right table is turned round instead of making the driver a target.
    if (Kind != skSelect && left == GetDriverTable()) {
      if (constantInside(node->Right)) return toScan();
      RerootJoinTree(jkInner, right);
      // Positions must follow the new tree before the next comparison is placed by them.
      RenumberSourceTables();
    } else {
      if (constantInside(node->Left)) return toScan();
      // In the remaining case the left table is no target yet, so it can become one: the
      // comparison is mirrored and the right table turns into the source.
      MirrorWithText(node);
      source = right;
      target = left;
      MoveSourceTable(left, right, true);
      MoveSourceTable(right, left, true);
    }
  } else if (constantInside(node->Right)) {
    return toScan();
  }
  AddJoin(source, jkInner, Detach(node), target);
  // Makes the validation verify and split the join conditions, and PrepareCandidateRows consider
  // the join order.
  HasJoins = true;
  return true;
}

// --- installation --------------------------------------------------------------------------------------

void TDataQuery::ResetJoinsAndFilters() {
  // Brings each table back to its state before the first pass. Whatever an execution adds to
  // joins, cursors or the post-join expression has to be undone here, or it would carry over into
  // the next one.
  for (auto& t : FromTables) {
    for (auto& j : t->Joins) {
      j->TargetFilter = nullptr;
      if (j->Target->Lookup) j->Target->Lookup->Release();
      j->Target->Lookup.reset();
      j->FilterValues.clear();
      j->PlanWritten = false;
    }
    t->NullRow = false;
    // -1 means not counted. ApplyCarriedRange applies a range only where its first pass has put a
    // count here.
    t->CarriedRows = -1;
    // A cursor that is not active is treated as none: its kept filter is forgotten without a call
    // to drop it.
    TDataCursor* cursor = t->Cursor != nullptr && t->Cursor->GetActive() ? t->Cursor : nullptr;
    // A kept filter stays, alone on its cursor, until its condition is applied again.
    if (cursor != nullptr && t->KeptFilter != 0 && cursor->GetFilterCount() == 1 &&
        cursor->GetFilter(0)->GetHandle() == t->KeptFilter)
      continue;
    t->KeptFilter = 0;
    t->KeptCondition = nullptr;
    if (cursor != nullptr && cursor->GetFilterCount() > 0) cursor->DropFilter(nullptr);
  }
  OptimizedFilterInstalled = false;
  InstalledFilterCost = 0;
  FreeExpTree(PostJoinExpression);
  HasPostJoinExpression = false;
  // The answer of CheckCandidatesPossible depends on this execution's values, so it is worked out
  // anew.
  CandidatesChecked = false;
  CandidatesPossible = true;
  WherePlanWritten = false;
}

void TDataQuery::ApplyWhereConditions(bool firstPass) {
  if (Where != nullptr) ApplyWhereTree(firstPass, Where);
}

// A condition over one table is applied whole; a mixed one is taken apart and its sides applied
// separately. Separate filters act together as an AND, which is why DistributeCondition must
// already have moved any mixed OR to the scan expression.
void TDataQuery::ApplyWhereTree(bool firstPass, TExpToken* node) {
  if (node == nullptr) return;
  String names;
  const bool mixed = GetReferencedTables(names, kNamesLength, node);
  if (mixed) {
    if (node->Kind == tkUnaryOperator) return ApplyWhereTree(firstPass, node->Left);
    if (node->Kind == tkBinaryOperator || node->Kind == tkCompareOperator) {
      ApplyWhereTree(firstPass, node->Left);
      ApplyWhereTree(firstPass, node->Right);
      return;
    }
    RaiseExecutionError("Internal error: table filter error");
  }
  // Names holds a single table here, so it can serve as the key for the lookup.
  TSourceTable* table = FindSourceTable(names);
  if (table == nullptr)
    RaiseExecutionError("Internal error: table correlation name " + names +
                        " referenced in WHERE clause is not defined in the FROM clause");
  ApplyTableCondition(firstPass, node, table);
}

// Called in two passes around the choice of the join order. The first installs filters that an
// index helps and those of inner join tables; the second puts what is left into the post-join
// expression. For this to apply each condition once, both passes must arrive at the same level.
// Live results and index aggregates use filters only, and derived ranges have their own path.
void TDataQuery::ApplyTableCondition(bool firstPass, TExpToken* condition, TSourceTable* table) {
  TDataCursor& cursor = *table->Cursor;
  // Bound to the query's values (parameters, outer rows); the columns read the table's records.
  auto prepare = [&]() {
    TExpTreePtr copy(PrepareExpTree(condition, LocaleId, GetSourceColumnValue, this, false, true));
    if (!copy) RaiseExecutionError("Internal error: table filter error");
    return copy;
  };
  auto install = [&](TExpTreePtr copy) {
    // The filter owns its tree, hence the release: the copy must not be freed here as well.
    TFilter* filter = cursor.AddFilter(nullptr, String(), {.Estimate = true, .OwnsTree = true}, {}, copy.release());
    return filter;
  };
  auto activate = [&](TFilter* filter) {
    // Summed over all filters of the execution; ResetJoinsAndFilters starts it at 0.
    InstalledFilterCost += filter->Tree->EstimatedCost;
    WriteFilterPlan(condition, filter, table);
    cursor.ActivateFilter(filter);
  };
  // Everything is a filter here, installed once.
  if (ResultIsLive || IndexAggregate) {
    // An index aggregate also comes through the second pass, which must not install the filter
    // again.
    if (firstPass) activate(install(prepare()));
    return;
  }
  if (IsDerivedRange(condition)) {
    ApplyCarriedRange(firstPass, condition, table);
    return;
  }
  // Kept only when the first pass installed it as an indexed filter: nothing more to do then.
  if (!firstPass && table->KeptFilter != 0 && table->KeptCondition == condition) return;
  TExpTreePtr copy = prepare();
  // The kept filter is tried first and dropped only if it cannot serve. Dropping has to precede
  // the install below, as DropKeptFilter works on the whole cursor and not on one handle.
  if (firstPass && RebindKeptFilter(*table, condition, copy.get())) return;
  if (firstPass) DropKeptFilter(*table);
  // Only the level is read here; the filter made of it counts its keys once, when installed.
  const Byte level = cursor.OptimizeExpression(copy.get(), false);
  const bool outerSide = HasJoins && IsOnOuterJoinSide(jkLeftOuter, table);
  // A table of an inner join is filtered before any join, whatever the level: the join order
  // then weighs the rows each table really brings, and the joins step over fewer of them.
  const bool beforeJoins = HasJoins && !outerSide;
  if (firstPass) {
    // Level 0 means that no index helps. Outside inner joins such a condition waits for the second
    // pass.
    if (level == 0 && !beforeJoins) return;
    // Filtering this table before the join would turn a rejected match into a NULL row. If the
    // only partner of a row has b.y = 3, b.y = 2 must remove the joined row and not pair it with
    // NULLs, so the condition is checked after the join.
    if (outerSide) {
      AddToPostJoinExpression(CopyExpTree(condition));
      WriteOuterJoinConditionPlan(condition, table);
      return;
    }
    TFilter* filter = install(std::move(copy));
    if (level != 0) OptimizedFilterInstalled = true;
    activate(filter);
    // A single table's SELECT runs the same filter with other parameter values next time.
    if (level != 0 && Kind == skSelect && FromTables.size() == 1 && SubQueries.empty() && Partners.empty()) {
      table->KeptFilter = filter->GetHandle();
      table->KeptCondition = condition;
    }
    return;
  }
  // Already dealt with by the first pass. What comes below is level 0 on a table outside inner
  // joins.
  if (level != 0 || beforeJoins) return;
  AddToPostJoinExpression(CopyExpTree(condition));
  if (outerSide)
    WriteOuterJoinConditionPlan(condition, table);
  else
    WritePerRowConditionPlan(condition, level, table);
}

// Compares node addresses, not contents: a copy of a derived condition is not recognised.
bool TDataQuery::IsDerivedRange(const TExpToken* condition) const {
  return std::any_of(DerivedRanges.begin(), DerivedRanges.end(),
                     [&](const TDerivedRange& d) { return d.Condition == condition; });
}

// The first pass only counts the range. The second makes a filter of it for the driver table
// alone, since the driver is settled by the join ordering in between. A range not applied is
// written to the plan and checked nowhere else, so the result must not depend on it.
void TDataQuery::ApplyCarriedRange(bool firstPass, TExpToken* condition, TSourceTable* table) {
  TDataCursor& cursor = *table->Cursor;
  TExpTreePtr copy(PrepareExpTree(condition, LocaleId, GetSourceColumnValue, this, false, true));
  if (!copy) RaiseExecutionError("Internal error: table filter error");
  if (firstPass) {
    // Counted by the ranks of the range's ends: the join order weighs it without a filter made.
    if (cursor.OptimizeExpression(copy.get(), true) == 2) table->CarriedRows = copy->EstimatedRecords;
    return;
  }
  if (table != GetDriverTable() || table->CarriedRows < 0) {
    WriteUnappliedRangePlan(condition, table);
    return;
  }
  TFilter* filter = cursor.AddFilter(nullptr, String(), {.Estimate = true, .OwnsTree = true}, {}, copy.release());
  OptimizedFilterInstalled = true;
  InstalledFilterCost += filter->Tree->EstimatedCost;
  WriteFilterPlan(condition, filter, table);
  cursor.ActivateFilter(filter);
}

namespace {

// The prepared copies of one condition for other parameter values: the same nodes, and constants
// of the same type, size and nullness, so the filter's optimisation holds for both.
bool SameFilterShape(const TExpToken* kept, const TExpToken* fresh) {
  // Ends the recursion: two missing children match, a missing one and a present one do not.
  if (kept == nullptr || fresh == nullptr) return kept == fresh;
  const TExpToken& a = *kept;
  const TExpToken& b = *fresh;
  // The value of a constant is not compared: x = 5 and x = 7 have the same shape. A constant of
  // another Size fails and leads to a new filter.
  if (a.Kind != b.Kind || a.Code != b.Code || a.DataType != b.DataType || a.SubType != b.SubType ||
      a.Size != b.Size || a.Scale != b.Scale || a.FieldNumber != b.FieldNumber || a.ColumnName != b.ColumnName ||
      a.TableQualifier != b.TableQualifier || a.ColumnSource != b.ColumnSource || a.Query != b.Query ||
      a.OuterSource != b.OuterSource || a.PrefixLength != b.PrefixLength || a.CaseInsensitive != b.CaseInsensitive ||
      a.Converted != b.Converted || a.Arguments.size() != b.Arguments.size())
    return false;
  if (a.Kind == tkConstant && a.IsNull != b.IsNull) return false;
  // The argument counts were found equal above, so the index is valid for both nodes.
  for (size_t i = 0; i < a.Arguments.size(); ++i)
    if (!SameFilterShape(a.Arguments[i], b.Arguments[i])) return false;
  return SameFilterShape(a.Left, b.Left) && SameFilterShape(a.Right, b.Right);
}

// Call only after SameFilterShape has said yes. The fresh tree is walked in step without checks of
// its own, and a differing shape would lead to a null or missing node.
void CopyFilterConstants(TExpToken* kept, const TExpToken* fresh) {
  if (kept == nullptr) return;
  if (kept->Kind == tkConstant) kept->AssignValue(*fresh);
  for (size_t i = 0; i < kept->Arguments.size(); ++i) CopyFilterConstants(kept->Arguments[i], fresh->Arguments[i]);
  CopyFilterConstants(kept->Left, fresh->Left);
  CopyFilterConstants(kept->Right, fresh->Right);
}

}  // namespace

// True means that the kept filter now holds the new values and nothing more need be installed. The
// fresh tree is only read and stays with the caller.
bool TDataQuery::RebindKeptFilter(TSourceTable& table, const TExpToken* condition, const TExpToken* fresh) {
  // A plan asked for is written from a filter estimated for these values.
  if (table.KeptFilter == 0 || table.KeptCondition != condition || GetPlanRequested()) return false;
  TDataCursor& cursor = *table.Cursor;
  // ResetJoinsAndFilters left it alone on the cursor.
  TFilter* filter = cursor.GetFilter(0);
  if (!SameFilterShape(filter->Tree, fresh)) return false;
  // The constants are changed inside the filter's own tree, so the filter's rows are out of date
  // until it is reevaluated on the next line.
  CopyFilterConstants(filter->Tree, fresh);
  cursor.ReevaluateFilter(filter);
  // ResetJoinsAndFilters has cleared these totals; a reused filter counts in them like a newly
  // installed one.
  OptimizedFilterInstalled = true;
  InstalledFilterCost += filter->Tree->EstimatedCost;
  return true;
}

void TDataQuery::DropKeptFilter(TSourceTable& table) {
  if (table.KeptFilter == 0) return;
  // The marks are cleared along with the filter, so that no handle outlives it.
  table.KeptFilter = 0;
  table.KeptCondition = nullptr;
  table.Cursor->DropFilter(nullptr);
}

// The order matters: the reset first, then the filters whose row counts the join order weighs,
// then the join order, and last the conditions that depend on it. A live result needs only the
// first pass.
void TDataQuery::PrepareCandidateRows() {
  ResetJoinsAndFilters();
  if (ResultIsLive) {
    if (Where != nullptr) {
      WriteWherePlanHeader();
      ApplyWhereConditions(true);
    }
    return;
  }
  if (Where != nullptr) WriteWherePlanHeader();
  ApplyWhereConditions(true);
  // A SELECT read in the order of its ORDER BY index keeps its join order, because another driver
  // table would bring the rows in another order.
  const bool ordered = Kind != skSelect || !OrderByIndex;
  if (HasJoins && ordered) OptimizeJoinOrder();
  ApplyWhereConditions(false);
  if (HasScanExpression) WriteScanExpressionPlan();
  if (Kind == skSelect && HasJoins) WriteJoinExecutionPlan();
}

// --- candidate rows ------------------------------------------------------------------------------------

bool TDataQuery::CheckCandidatesPossible() {
  // Asked on each step of the candidate rows but worked out once per execution.
  if (!CandidatesChecked) {
    CandidatesChecked = true;
    CandidatesPossible = true;
    // A condition without columns has the same answer for every row. If it compares two parameters
    // and fails, no table need be read at all.
    if (HasScanExpression && !ReferencesColumn(ScanExpression) && !EvaluateScanExpression()) CandidatesPossible = false;
    if (HasPostJoinExpression && !ReferencesColumn(PostJoinExpression) && !EvaluatePostJoinExpression())
      CandidatesPossible = false;
  }
  return CandidatesPossible;
}

bool TDataQuery::RowPasses() {
  if (HasScanExpression && !EvaluateScanExpression()) return false;
  if (HasPostJoinExpression && !EvaluatePostJoinExpression()) return false;
  return true;
}

// The fast conditions are prepared here and in LastCandidateRow; the Next and Prior steps rely on
// that and do not repeat it.
bool TDataQuery::FirstCandidateRow() {
  PrepareFastConditions();
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr || !CheckCandidatesPossible()) return false;
  if (!FirstJoinedRow(driver)) return false;
  // The joined row found first may fail the conditions, so the search goes on until one passes or
  // the rows run out.
  while (!RowPasses())
    if (!NextJoinedRow(driver)) return false;
  return true;
}

bool TDataQuery::NextCandidateRow() {
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr || !CheckCandidatesPossible()) return false;
  // Moves before it tests; otherwise the current row would be returned again.
  do {
    if (!NextJoinedRow(driver)) return false;
  } while (!RowPasses());
  return true;
}

// False means that this path cannot serve the query; rows is then untouched and the caller has to
// read row by row. True with nothing added means that there are no candidates. It needs a single
// source table without joins, and conditions that can be tested on the stored bytes.
bool TDataQuery::CandidateRowsByBlocks(std::vector<Integer>& rows, std::vector<Byte>* images, size_t imageSize,
                                       size_t maxImageBytes) {
  PrepareFastConditions();
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr || FromTables.size() != 1 || driver->Lookup != nullptr || driver->RowExpression != nullptr ||
      !driver->Joins.empty() || !driver->ReadAhead)
    return false;
  if ((HasScanExpression && !FastScan.IsFor(ScanExpression)) ||
      (HasPostJoinExpression && !FastPostJoin.IsFor(PostJoinExpression)))
    return false;
  if (!CheckCandidatesPossible()) return true;
  TDataCursor& cursor = *driver->Cursor;
  driver->NullRow = false;
  const size_t size = driver->RecordBuffer.size();
  // An image is the start of the record, so one longer than the record would be read past the row.
  if (imageSize > size) images = nullptr;
  constexpr Integer BlockRows = 256;
  std::vector<Byte> block(size * BlockRows);
  std::vector<Integer> numbers(BlockRows);
  cursor.SetToBegin();
  for (;;) {
    // Once per block is enough to let a long scan be stopped.
    CheckStopped();
    const Integer got = cursor.Scan().GetNextRecords(block.data(), numbers.data(), BlockRows);
    if (got <= 0) break;
    for (Integer i = 0; i < got; ++i) {
      const Byte* row = block.data() + size_t(i) * size;
      if (IsRecordDeleted(row)) continue;
      if (HasScanExpression && !FastScan.PassesWith(driver, row)) continue;
      if (HasPostJoinExpression && !FastPostJoin.PassesWith(driver, row)) continue;
      rows.push_back(numbers[size_t(i)]);
      if (images == nullptr) continue;
      // Once the limit is reached no more images are taken, but row numbers still are. With
      // 100-byte images and a limit of 250, the first two rows have images and the third and later
      // ones only numbers. Images therefore belong to the first rows, in the same order.
      if (images->size() + imageSize > maxImageBytes) {
        images = nullptr;
        continue;
      }
      images->insert(images->end(), row, row + imageSize);
    }
  }
  return true;
}

// Must hold before FoldCandidateBlocks is called. Beyond the limits of CandidateRowsByBlocks, the
// rows read ahead may not be in a sorted order and each aggregate has to be foldable from the raw
// row.
bool TDataQuery::FoldsCandidateBlocks(const detail::TResultBuilder& builder) {
  const TSourceTable* driver = GetDriverTable();
  if (driver == nullptr || FromTables.size() != 1 || driver->Lookup != nullptr || driver->RowExpression != nullptr ||
      !driver->Joins.empty() || !driver->ReadAhead || driver->AheadSortOffset >= 0 || driver->NullRow)
    return false;
  if ((HasScanExpression && !FastScan.IsFor(ScanExpression)) ||
      (HasPostJoinExpression && !FastPostJoin.IsFor(PostJoinExpression)))
    return false;
  return builder.FoldsFromRow(driver);
}

// Folds the remaining rows of the driver straight into one group. Returns true at the end of the
// rows and false when StepProgress ends the run early, with the group then only partly folded.
bool TDataQuery::FoldCandidateBlocks(detail::TResultBuilder& builder, detail::TGroup& group) {
  TSourceTable& driver = *GetDriverTable();
  TDataCursor& cursor = *driver.Cursor;
  const size_t size = driver.RecordBuffer.size();
  // Up to the bytes of a batch ProduceRows keeps for the next run, never fewer rows than ReadNextRow's.
  const Integer batchRows = Integer(std::clamp<size_t>((size_t(64) << 10) / std::max<size_t>(size, 1), 64, 256));
  // Rows leave the view only while a batch is served.
  Integer total = cursor.GetRecordCount();
  for (;;) {
    // Starts with rows already read ahead but not yet used, so none is lost when the row-by-row
    // reading hands over.
    while (driver.AheadAt < driver.AheadCount) {
      const Byte* row = driver.Ahead.data() + size_t(driver.AheadAt++) * size;
      // The counter is tested against its low ten bits, which asks for a stop once in 1024 rows.
      if ((++RowSteps & 1023) == 0) CheckStopped();
      if (IsRecordDeleted(row)) continue;
      if (HasScanExpression && !FastScan.PassesWith(&driver, row)) continue;
      if (HasPostJoinExpression && !FastPostJoin.PassesWith(&driver, row)) continue;
      builder.FoldRow(row, group);
      if (!StepProgress(total)) return false;
    }
    driver.Ahead.ResizeUninitialised(size_t(batchRows) * size);
    driver.AheadNumbers.ResizeUninitialised(size_t(batchRows));
    driver.AheadAt = 0;
    driver.AheadCount =
        std::max<Integer>(cursor.Scan().GetNextRecords(driver.Ahead.data(), driver.AheadNumbers.data(), batchRows), 0);
    // A failed read was raised to 0 above and ends the scan as an empty one does. AtEnd leaves the
    // driver in the state of a finished reading.
    if (driver.AheadCount == 0) {
      driver.AtEnd = true;
      return true;
    }
    total = cursor.GetRecordCount();
  }
}

// The counterpart of FirstCandidateRow from the other end, with the same tests and the steps going
// backwards.
bool TDataQuery::LastCandidateRow() {
  PrepareFastConditions();
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr || !CheckCandidatesPossible()) return false;
  if (!LastJoinedRow(driver)) return false;
  while (!RowPasses())
    if (!PriorJoinedRow(driver)) return false;
  return true;
}

bool TDataQuery::PriorCandidateRow() {
  TSourceTable* driver = GetDriverTable();
  if (driver == nullptr || !CheckCandidatesPossible()) return false;
  do {
    if (!PriorJoinedRow(driver)) return false;
  } while (!RowPasses());
  return true;
}
