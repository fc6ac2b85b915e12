// The join tree: building it from the FROM list and the JOIN clauses, turning RIGHT OUTER joins
// around, its checks and the questions asked of it.
#include <algorithm>
#include <functional>

#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "platform/rtl/Strings.h"

namespace {

bool IsComparison(const TExpToken* node) {
  return node != nullptr && node->Kind == tkBinaryOperator && node->Code >= opEqual && node->Code <= opLessEqual;
}

// The written operator follows the code, or the plan would show the condition reversed.
void MirrorWithText(TExpToken* node) {
  // The operands are swapped first and the text follows, so a.x < b.y reads b.y > a.x. Equality
  // and inequality mean the same either way round and keep their text, since an inequality written
  // <> would otherwise turn into ><.
  MirrorComparison(node);
  if (node->Code != opEqual && node->Code != opNotEqual)
    for (char& c : node->Text) c = c == '<' ? '>' : c == '>' ? '<' : c;
}

// The descent passes through unary and binary operators and stops at each comparison, so
// comparisons nested in its operands or in function arguments keep their direction.
void MirrorEveryComparison(TExpToken* node) {
  if (node == nullptr) return;
  if (IsComparison(node)) {
    MirrorWithText(node);
    return;
  }
  if (node->Kind == tkUnaryOperator || node->Kind == tkBinaryOperator) {
    MirrorEveryComparison(node->Left);
    MirrorEveryComparison(node->Right);
  }
}

void ForEachColumn(TExpToken* node, const std::function<void(TExpToken*)>& action) {
  if (node == nullptr) return;
  if (node->Kind == tkColumnName) action(node);
  ForEachColumn(node->Left, action);
  ForEachColumn(node->Right, action);
  for (TExpToken* a : node->Arguments) ForEachColumn(a, action);
}

// The tables reached from a table through its joins, the table included.
void CollectSubtree(TSourceTable* table, std::vector<TSourceTable*>& tables) {
  // A table met before ends the descent, so joins that lead back to a table already listed cannot
  // recurse forever.
  if (std::find(tables.begin(), tables.end(), table) != tables.end()) return;
  tables.push_back(table);
  for (auto& j : table->Joins) CollectSubtree(j->Target, tables);
}

}  // namespace

// Cartesian joins do not count as a path. The target test comes before the descent, so a table
// reaches itself only when its joins lead back to it.
bool IsReachableByJoins(const TSourceTable* from, const TSourceTable* to) {
  std::vector<const TSourceTable*> seen;
  std::function<bool(const TSourceTable*)> walk = [&](const TSourceTable* t) {
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) return false;
    seen.push_back(t);
    for (const auto& j : t->Joins)
      if (j->Kind != jkCartesian && (j->Target == to || walk(j->Target))) return true;
    return false;
  };
  return walk(from);
}

// A column of another query yields null, which callers treat as naming no table of this one. The
// source already bound to the column is preferred; only without one is the column looked up by
// qualifier and name, and the field number found on the way is dropped.
TSourceTable* TDataQuery::ColumnTable(const TExpToken* column) const {
  if (column->Query != nullptr && column->Query != this) return nullptr;
  if (auto* t = dynamic_cast<TSourceTable*>(column->ColumnSource)) return t;
  SmallInt number = 0;
  return FindSourceColumn(column->TableQualifier, column->ColumnName, number, true);
}

// Discards the existing joins and chains neighbours, so that A, B, C become A to B and B to C.
// Positions are set here because the source search and the clause checks compare them.
void TDataQuery::AddCartesianJoins() {
  for (auto& t : FromTables) t->FreeJoins();
  for (size_t i = 0; i < FromTables.size(); ++i) FromTables[i]->Position = Word(i + 1);
  // Written as i + 1 < size because size - 1 would wrap round for an empty list.
  for (size_t i = 0; i + 1 < FromTables.size(); ++i) {
    TSourceTable* a = FromTables[i].get();
    TSourceTable* b = FromTables[i + 1].get();
    const bool linked = std::any_of(a->Joins.begin(), a->Joins.end(), [&](const auto& j) { return j->Target == b; }) ||
                        std::any_of(b->Joins.begin(), b->Joins.end(), [&](const auto& j) { return j->Target == a; });
    if (!linked) AddJoin(a, jkCartesian, nullptr, b);
  }
  if (FromTables.size() > 1) HasJoins = true;
}

// A cartesian link between the same two tables is only a placeholder: it takes over the new kind
// and condition, while a join of the same kind gains the further condition. Two different real
// kinds stay separate joins, which RemoveRedundantJoins then reports as an error.
void TDataQuery::AddJoin(TSourceTable* source, Byte kind, TExpToken* condition, TSourceTable* target) {
  for (auto& j : source->Joins)
    if (j->Target == target && (j->Kind == kind || j->Kind == jkCartesian)) {
      if (condition != nullptr)
        j->AddCondition(condition, kind);
      else
        j->Kind = kind;
      return;
    }
  source->Joins.push_back(std::make_unique<TJoin>(source, target, condition, kind));
}

// Finds the table, other than the target, from which the join is to start, or null when the
// condition names none. It also changes the tree: comparisons written with the target first are
// turned so that the source's column stands on the left.
TSourceTable* TDataQuery::FindJoinExpressionSource(TExpToken*& condition, TSourceTable* target) {
  TExpToken* node = condition;
  if (node == nullptr) return nullptr;
  auto tableOf = [&](TExpToken* n) -> TSourceTable* {
    TSourceTable* found = nullptr;
    ForEachColumn(n, [&](TExpToken* c) {
      TSourceTable* t = ColumnTable(c);
      if (found == nullptr && t != nullptr && t != target) found = t;
    });
    return found;
  };
  if (node->Kind == tkBinaryOperator && (node->Code == opAnd || node->Code == opOr)) {
    TSourceTable* left = FindJoinExpressionSource(node->Left, target);
    TSourceTable* right = FindJoinExpressionSource(node->Right, target);
    if (left == nullptr) return right;
    if (right == nullptr) return left;
    // The later table wins: for a condition that ties the target to tables at positions 1 and 2,
    // the one at 2 becomes the source. A side without a source, such as T.b = 5 for target T,
    // leaves the choice to the other.
    return left->Position > right->Position ? left : right;
  }
  if (node->Kind == tkUnaryOperator) return FindJoinExpressionSource(node->Left, target);
  // Only the first column of each side is looked at. With target T, S.b > T.a is kept as it is and
  // gives S, while T.a < S.b is first mirrored into that form.
  if (IsComparison(node) && ReferencesColumn(node->Left) && ReferencesColumn(node->Right)) {
    TExpToken* leftColumn = FindFirstColumn(node->Left);
    TExpToken* rightColumn = FindFirstColumn(node->Right);
    TSourceTable* left = leftColumn != nullptr ? ColumnTable(leftColumn) : nullptr;
    if (left != nullptr && left != target) return left;
    TSourceTable* right = rightColumn != nullptr ? ColumnTable(rightColumn) : nullptr;
    if (right == nullptr || right == target) return nullptr;
    MirrorWithText(node);
    return right;
  }
  if (node->Kind == tkExtendedOperator || node->Kind == tkFunction) {
    if (!node->Arguments.empty())
      if (TSourceTable* first = tableOf(node->Arguments.front())) return first;
    for (TExpToken* a : node->Arguments)
      if (TSourceTable* t = tableOf(a)) return t;
    return nullptr;
  }
  // A comparison with columns on one side only ends here too: S.x = 5 gives S, but T.x = 5 gives
  // null for target T.
  return tableOf(node);
}

// The table at the given position is allowed as well, so a join's own target passes. Columns that
// resolve to no table of this query pass too. The offending token is set only on failure, to the
// first such column.
bool TDataQuery::ReferencesOnlyEarlierTables(TExpToken* condition, Word position, TExpToken** offending) {
  bool only = true;
  ForEachColumn(condition, [&](TExpToken* c) {
    TSourceTable* t = ColumnTable(c);
    if (only && t != nullptr && t->Position > position) {
      only = false;
      if (offending != nullptr) *offending = c;
    }
  });
  return only;
}

void TDataQuery::AddJoinClauseJoins() {
  TExpressionVerifier& v = Verifier();
  for (auto& clause : JoinClauses) {
    TSourceTable* target = clause->Table;
    if (clause->Condition == nullptr) continue;
    TSourceTable* source = FindJoinExpressionSource(clause->Condition, target);
    if (source == nullptr)
      v.RaiseErrorAtToken(clause->Condition, "JOIN clause expression for table " + target->CorrelationName +
                                                 " is invalid");
    TExpToken* offending = nullptr;
    // When the source itself stands too late, the second test is not run and no offending column
    // is known yet, so the source's first column is sought below to place the error.
    if (source->Position >= target->Position ||
        !ReferencesOnlyEarlierTables(clause->Condition, target->Position, &offending)) {
      if (offending == nullptr) ForEachColumn(clause->Condition, [&](TExpToken* c) {
          if (offending == nullptr && ColumnTable(c) == source) offending = c;
        });
      TSourceTable* named = offending != nullptr ? ColumnTable(offending) : source;
      const TExpToken* at = offending != nullptr ? offending : clause->Condition;
      v.RaiseErrorAt(at->Line, at->Column,
                     "Table correlation name " + named->CorrelationName + " in JOIN clause expression is invalid");
    }
    // The condition is taken from the clause only now, because the checks and their error
    // positions still read it there.
    AddJoin(source, clause->Kind, clause->TakeCondition(), target);
    HasJoins = true;
  }
}

TSourceTable* TDataQuery::FindJoinSource(Byte kind, const TSourceTable* table) const {
  for (const auto& t : FromTables)
    for (const auto& j : t->Joins)
      if (j->Target == table && j->Kind == kind) return t.get();
  return nullptr;
}

bool TDataQuery::IsInnerJoinTarget(const TSourceTable* table) const { return FindJoinSource(jkInner, table) != nullptr; }

// Climbs from the table through inner joins and asks at each step whether that table is the target
// of a join of the given kind. With A left joined to B and B inner joined to C, C counts as well,
// since it hangs below B. The step limit ends the climb if the joins form a circle.
bool TDataQuery::IsOnOuterJoinSide(Byte kind, const TSourceTable* table) const {
  size_t steps = 0;
  for (const TSourceTable* t = table; t != nullptr && steps <= FromTables.size(); t = FindJoinSource(jkInner, t), ++steps)
    if (FindJoinSource(kind, t) != nullptr) return true;
  return false;
}

// Cartesian joins are not followed, so the root is the top of the group tied together by real
// joins. The step limit guards against circular joins.
TSourceTable* TDataQuery::FindJoinRoot(TSourceTable* table) const {
  TSourceTable* t = table;
  for (size_t steps = 0; steps <= FromTables.size(); ++steps) {
    TSourceTable* up = FindJoinSource(jkInner, t);
    if (up == nullptr) up = FindJoinSource(jkLeftOuter, t);
    if (up == nullptr) up = FindJoinSource(jkRightOuter, t);
    if (up == nullptr) return t;
    t = up;
  }
  return t;
}

bool TDataQuery::HasOtherJoinTo(const TJoin* join, const TSourceTable* table) const {
  for (const auto& t : FromTables)
    for (const auto& j : t->Joins)
      if (j.get() != join && j->Target == table && j->Kind != jkCartesian) return true;
  return false;
}

// Each round turns one join and searches again from the start, because turning reorders
// FromTables. The limit of n * n + 1 rounds, 10 for three tables, turns a tree that never settles
// into an error instead of an endless loop.
void TDataQuery::RewriteRightOuterJoins() {
  for (size_t round = 0; round <= FromTables.size() * FromTables.size(); ++round) {
    TSourceTable* target = nullptr;
    for (auto& t : FromTables)
      if (target == nullptr && FindJoinSource(jkRightOuter, t.get()) != nullptr) target = t.get();
    if (target == nullptr) return;
    if (Kind != skSelect && FindJoinRoot(target) == GetDriverTable())
      Verifier().RaiseErrorAt(target->Line, target->Column,
                              target->CorrelationName + " table cannot be the target of a RIGHT OUTER JOIN");
    RerootJoinTree(jkRightOuter, target);
    RenumberSourceTables();
  }
  RaiseExecutionError("Internal error: cannot validate table correlation names involved in join");
}

// Makes the table the source of its former parent. The parent is rerooted first, so the whole
// chain above it is reversed: A inner to B, B right outer to C becomes C left outer to B, B inner
// to A.
void TDataQuery::RerootJoinTree(Byte kind, TSourceTable* table) {
  TSourceTable* parent = FindJoinSource(kind, table);
  if (parent == nullptr && kind == jkRightOuter) parent = FindJoinSource(jkInner, table);
  if (parent == nullptr && kind == jkRightOuter) parent = FindJoinSource(jkCartesian, table);
  if (parent == nullptr) return;
  RerootJoinTree(kind, parent);
  auto found = std::find_if(parent->Joins.begin(), parent->Joins.end(), [&](const auto& j) { return j->Target == table; });
  if (found == parent->Joins.end()) RaiseExecutionError("Internal error: join to table " + table->CorrelationName + " not found");
  // The join is moved out before its slot is erased, as erasing would otherwise destroy it.
  std::unique_ptr<TJoin> join = std::move(*found);
  parent->Joins.erase(found);
  const bool parentHadMore = !parent->Joins.empty();
  join->Source = table;
  join->Target = parent;
  // Source and target have changed places, so the comparisons are turned to keep the source's
  // column on the left.
  MirrorEveryComparison(join->Condition);
  if (join->Kind == jkRightOuter) join->Kind = jkLeftOuter;
  // After the last join whose tables the condition refers to.
  size_t at = 0;
  // Joins are walked in list order, so the tables the condition reads must already have their
  // rows. With joins to D and E and a condition that refers to D's subtree, the place is 1,
  // between them; with no such reference it is 0.
  for (size_t i = 0; i < table->Joins.size(); ++i) {
    std::vector<TSourceTable*> subtree;
    CollectSubtree(table->Joins[i]->Target, subtree);
    bool refers = false;
    ForEachColumn(join->Condition, [&](TExpToken* c) {
      if (std::find(subtree.begin(), subtree.end(), ColumnTable(c)) != subtree.end()) refers = true;
    });
    if (refers) at = i + 1;
  }
  table->Joins.insert(table->Joins.begin() + std::ptrdiff_t(at), std::move(join));
  // The parent's remaining targets should stay behind it. For P, X, T with X joined to P, moving T
  // before P gives T, P, X, whereas a swap would give T, X, P and put X ahead of its source.
  if (parentHadMore) {
    MoveSourceTable(table, parent, true);
    for (auto& j : table->Joins)
      if (j->Target != parent) MoveSourceTable(j->Target, parent, true);
  } else {
    MoveSourceTable(table, parent, false);
  }
  RenumberSourceTables();
}

// With move set, the table is placed directly before the other one; otherwise the two trade
// places. Only the owning pointers move, so table pointers held by joins stay valid.
void TDataQuery::MoveSourceTable(TSourceTable* table, TSourceTable* other, bool move) {
  auto indexOf = [&](const TSourceTable* t) {
    return size_t(std::find_if(FromTables.begin(), FromTables.end(), [&](const auto& p) { return p.get() == t; }) -
                  FromTables.begin());
  };
  const size_t from = indexOf(table), to = indexOf(other);
  if (from >= FromTables.size() || to >= FromTables.size())
    RaiseExecutionError("Internal error: cannot validate table correlation names involved in join");
  if (from == to) return;
  if (!move) {
    std::swap(FromTables[from], FromTables[to]);
    RenumberSourceTables();
    return;
  }
  std::unique_ptr<TSourceTable> held = std::move(FromTables[from]);
  FromTables.erase(FromTables.begin() + std::ptrdiff_t(from));
  // The index is sought again because the removal may have shifted it: moving A before C in A, B,
  // C finds C at 1, not 2, and gives B, A, C.
  const size_t place = indexOf(other);
  FromTables.insert(FromTables.begin() + std::ptrdiff_t(place), std::move(held));
  RenumberSourceTables();
}

// Only the list order changes here; the Position values stay as they were. Tables that compare
// equal keep their relative order.
void TDataQuery::SortSourceTables() {
  std::stable_sort(FromTables.begin(), FromTables.end(),
                   [](const auto& a, const auto& b) { return SourceTablePositionLess(a.get(), b.get()); });
}

void TDataQuery::RenumberSourceTables() {
  for (size_t i = 0; i < FromTables.size(); ++i) FromTables[i]->Position = Word(i + 1);
}

// Drops cartesian links made needless by a real join: with A to B and B to C chained, a condition
// joining A to C removes the link from B to C. A link to the driver goes too. Two real joins to
// one table are an error.
void TDataQuery::RemoveRedundantJoins() {
  TSourceTable* driver = GetDriverTable();
  for (auto& t : FromTables) {
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = t->Joins.size(); i-- > 0;) {
      TJoin* j = t->Joins[i].get();
      if (HasOtherJoinTo(j, j->Target)) {
        if (j->Kind != jkCartesian)
          Verifier().RaiseErrorAt(j->Target->Line, j->Target->Column,
                                  "Table correlation name " + j->Target->CorrelationName +
                                      " is the target of multiple join conditions in the WHERE or JOIN clause");
        t->Joins.erase(t->Joins.begin() + std::ptrdiff_t(i));
      } else if (j->Kind == jkCartesian && j->Target == driver) {
        t->Joins.erase(t->Joins.begin() + std::ptrdiff_t(i));
      }
    }
  }
}
