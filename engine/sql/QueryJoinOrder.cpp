// Join ordering at execution: a smaller table may take the driver's place when the joins stay
// as well optimised and every join condition still finds its tables before its target.
#include <algorithm>

#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"

// Looks for a smaller table to drive the inner joins. OptimizeJoinOrder measures the joins' level,
// then in each round reroots the join tree at the smallest untried table and measures again. The
// first order that keeps the level and has valid conditions stays; otherwise the old driver is put
// back. The level of all joins is combined from 2 downwards, and joins without a condition do not
// count.
Byte TDataQuery::GetJoinOptimizationLevel() {
  Byte level = 2;
  for (auto& t : FromTables)
    for (auto& j : t->Joins) {
      if (j->Condition == nullptr) continue;
      TExpTreePtr tree(BuildJoinFilterTree(*j));
      j->FilterValues.clear();
      j->OptimizationLevel = j->Target->Cursor->OptimizeExpression(tree.get(), JoinOptimizeCosts);
      level = TDataCursor::CombineOptimisationAnd(level, j->OptimizationLevel);
    }
  return level;
}

bool TDataQuery::CanImproveDriverTable(TSourceTable*& candidate) {
  candidate = nullptr;
  if (NoJoinOptimize) return false;
  for (auto& t : FromTables)
    if (t->RowExpression != nullptr) return false;
  TSourceTable* driver = GetDriverTable();
  Integer best = 0;
  for (auto& p : FromTables) {
    TSourceTable* t = p.get();
    TSourceTable* source = FindJoinSource(jkInner, t);
    if (source == nullptr || IsOnOuterJoinSide(jkLeftOuter, source)) continue;
    if (std::find(TriedDrivers.begin(), TriedDrivers.end(), t) != TriedDrivers.end()) continue;
    // A statement that changes rows does not take a table whose inner join root is the driver.
    if (Kind != skSelect && (t == driver || FindJoinRoot(t) == driver)) continue;
    const Integer count = t->Cursor->GetRecordCount();
    if (candidate == nullptr || count < best) {
      candidate = t;
      best = count;
    }
  }
  // The candidate must be strictly smaller: 40 rows replace a driver of 500, but not one of 40.
  return candidate != nullptr && candidate != driver && best < driver->Cursor->GetRecordCount();
}

void TDataQuery::ChangeDriverTable(TSourceTable* candidate) {
  OldDriver = GetDriverTable();
  RerootJoinTree(jkInner, candidate);
  RenumberSourceTables();
  // RestoreDriverTable leaves this entry in place, so a rejected table is not tried again.
  TriedDrivers.push_back(candidate);
}

void TDataQuery::RestoreDriverTable() {
  if (OldDriver == nullptr) return;
  RerootJoinTree(jkInner, OldDriver);
  RenumberSourceTables();
}

// Compares by Position, so the tables must be renumbered after a reroot before this is called.
bool TDataQuery::JoinConditionsValid() {
  for (auto& t : FromTables)
    for (auto& j : t->Joins)
      if (j->Condition != nullptr && !ReferencesOnlyEarlierTables(j->Condition, j->Target->Position)) return false;
  return true;
}

void TDataQuery::OptimizeJoinOrder() {
  const Byte first = GetJoinOptimizationLevel();
  WriteJoinOrderingPlan();
  TriedDrivers.clear();
  bool roundsRan = false;
  bool kept = false;
  for (size_t round = 0; round < FromTables.size() && !kept; ++round) {
    TSourceTable* candidate = nullptr;
    if (!CanImproveDriverTable(candidate)) continue;
    roundsRan = true;
    ChangeDriverTable(candidate);
    const Byte next = GetJoinOptimizationLevel();
    // A first level of 2 demands 2 again, 1 accepts 1 or 2, and 0 accepts any level.
    const bool levelKept = (first != 2 || next == 2) && (first != 1 || next >= 1);
    if (levelKept && JoinConditionsValid())
      kept = true;
    else
      RestoreDriverTable();
  }
  WriteOptimizedJoinOrderingPlan(roundsRan, kept);
}
