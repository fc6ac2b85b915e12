// Ranges carried over the equalities of inner joins: in every joined row both columns hold one
// value, so a condition on one holds for the other. A filter on the other table's index then
// brings it to the join order and the joins with its rows already narrowed.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpText.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/Join.h"
#include "engine/sql/JoinLookup.h"

namespace {

void Conjuncts(TExpToken* node, std::vector<TExpToken*>& out) {
  if (node == nullptr) return;
  if (node->Kind == tkBinaryOperator && node->Code == opAnd) {
    Conjuncts(node->Left, out);
    Conjuncts(node->Right, out);
    return;
  }
  out.push_back(node);
}

// A column compared with a value that reads no row.
bool IsColumnRange(const TExpToken* node) {
  if (node->Kind != tkBinaryOperator || node->Code < opEqual || node->Code > opLessEqual || node->Code == opNotEqual)
    return false;
  if (node->Left == nullptr || node->Right == nullptr || node->Left->Kind != tkColumnName) return false;
  if (ReferencesColumn(node->Right)) return false;
  return !(node->Right->Kind == tkConstant && node->Right->IsNull);
}

bool IsColumnEquality(const TExpToken* node) {
  return node->Kind == tkBinaryOperator && node->Code == opEqual && node->Left != nullptr && node->Right != nullptr &&
         node->Left->Kind == tkColumnName && node->Right->Kind == tkColumnName;
}

// Equal values compare alike on both sides only for one integer type; texts would bring their
// tables' collations in.
const TFieldDesc* ExactField(const TSourceTable* table, const TExpToken* column) {
  if (table == nullptr || table->Cursor == nullptr || column->FieldNumber < 1) return nullptr;
  const TFieldDesc* field = table->Cursor->GetFieldDescByNumber(column->FieldNumber);
  return field != nullptr && IsExactType(field->DataType) ? field : nullptr;
}

bool LeadsAnIndex(TDataCursor& cursor, SmallInt field) {
  for (Integer slot = 0; slot <= cursor.GetIndexCount(); ++slot) {
    const TIndexDesc& desc = cursor.GetIndexDesc(slot);
    if (desc.FieldCount > 0 && desc.FieldNumbers[0] == field) return true;
  }
  return false;
}

struct TCarried {
  TSourceTable* Table = nullptr;
  TExpToken* Tree = nullptr;
  String From;
  String Through;
};

}  // namespace

void TDataQuery::DeriveJoinRanges() {
  if (Kind != skSelect || Where == nullptr) return;
  std::vector<TExpToken*> ranges;
  Conjuncts(Where, ranges);
  std::vector<TExpToken*> equalities;
  for (auto& t : FromTables)
    for (auto& j : t->Joins)
      if (j->Kind == jkInner) Conjuncts(j->Condition, equalities);
  std::vector<TCarried> carried;  // in the order first met, so the plan reads the same each time
  for (TExpToken* range : ranges) {
    if (!IsColumnRange(range)) continue;
    TSourceTable* from = ColumnTable(range->Left);
    const TFieldDesc* fromField = ExactField(from, range->Left);
    if (fromField == nullptr || IsOnOuterJoinSide(jkLeftOuter, from)) continue;
    for (TExpToken* equality : equalities) {
      if (!IsColumnEquality(equality)) continue;
      const TExpToken* other = nullptr;
      for (const TExpToken* side : {equality->Left, equality->Right})
        if (ColumnTable(side) == from && side->FieldNumber == range->Left->FieldNumber)
          other = side == equality->Left ? equality->Right : equality->Left;
      if (other == nullptr) continue;
      TSourceTable* to = ColumnTable(other);
      const TFieldDesc* toField = ExactField(to, other);
      if (toField == nullptr || to == from || toField->DataType != fromField->DataType ||
          IsOnOuterJoinSide(jkLeftOuter, to) || !LeadsAnIndex(*to->Cursor, other->FieldNumber))
        continue;
      TExpToken* copy = CopyExpTree(range);
      FreeExpTree(copy->Left);
      copy->Left = CopyExpTree(other);
      copy->Left->Parent = copy;
      auto at = std::find_if(carried.begin(), carried.end(), [&](const TCarried& c) { return c.Table == to; });
      if (at == carried.end()) at = carried.insert(carried.end(), TCarried{to, nullptr, String(), String()});
      TCarried& c = *at;
      AndExpTree(c.Tree, copy);
      c.From += (c.From.empty() ? "" : " AND ") + ExpTreeToText(range);
      if (c.Through.find(ExpTreeToText(equality)) == String::npos)
        c.Through += (c.Through.empty() ? "" : " AND ") + ExpTreeToText(equality);
    }
  }
  // One condition per table, so that its range makes one filter.
  for (TCarried& c : carried) {
    AddToWhereExpression(c.Tree);
    DerivedRanges.push_back({c.Tree, c.From, c.Through});
  }
}
