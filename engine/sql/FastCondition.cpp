#include "engine/sql/FastCondition.h"

#include <algorithm>
#include <limits>

#include "engine/core/storage/FieldTypes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/SourceTable.h"
#include "platform/rtl/ByteIO.h"

namespace {

bool IsIntegerType(Byte type) {
  return type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_WORD || type == FIELD_TYPE_INTEGER ||
         type == FIELD_TYPE_LARGEINT;
}

Integer WidthOf(Byte type) {
  return type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_WORD ? 2 : type == FIELD_TYPE_INTEGER ? 4 : 8;
}

Int64 ValueOf(Byte type, const Byte* value) {
  switch (type) {
    case FIELD_TYPE_SMALLINT:
      return static_cast<SmallInt>(LoadU16(value));
    case FIELD_TYPE_WORD:
      return LoadU16(value);
    case FIELD_TYPE_INTEGER:
      return LoadI32(value);
    default:
      return LoadI64(value);
  }
}

Int64 ConstantOf(const TExpToken& node) {
  switch (node.DataType) {
    case FIELD_TYPE_SMALLINT:
      return node.GetValueSmallInt();
    case FIELD_TYPE_WORD:
      return node.GetValueWord();
    case FIELD_TYPE_INTEGER:
      return node.GetValueInteger();
    default:
      return node.GetValueInt64();
  }
}

bool IsComparison(Byte op) { return op >= opEqual && op <= opLessEqual; }

// The same comparison with its operands swapped.
Byte Mirrored(Byte op) {
  switch (op) {
    case opGreater:
      return opLess;
    case opLess:
      return opGreater;
    case opGreaterEqual:
      return opLessEqual;
    case opLessEqual:
      return opGreaterEqual;
    default:
      return op;
  }
}

bool IsConstant(const TExpToken* node) {
  return node != nullptr && node->Kind == tkConstant && !node->IsNull && IsIntegerType(node->DataType);
}

bool IsColumn(const TExpToken* node) {
  return node != nullptr && node->Kind == tkColumnName && node->ColumnSource != nullptr &&
         node->ColumnSource->IsQuerySourceTable() && IsIntegerType(node->DataType);
}

}  // namespace

bool TFastCondition::Build(const TExpToken* tree) {
  FTree = nullptr;
  FTests.clear();
  if (tree == nullptr || !Add(tree)) {
    FTests.clear();
    return false;
  }
  FTree = tree;
  return true;
}

bool TFastCondition::Add(const TExpToken* node) {
  const Byte op = node->Code & 0x7F;
  if (node->Kind == tkBinaryOperator && op == opAnd)
    return node->Left != nullptr && node->Right != nullptr && Add(node->Left) && Add(node->Right);
  if ((node->Kind == tkCompareOperator || node->Kind == tkBinaryOperator) && IsComparison(op)) {
    if (IsColumn(node->Left) && IsConstant(node->Right)) return AddComparison(op, node->Left, node->Right);
    if (IsConstant(node->Left) && IsColumn(node->Right)) return AddComparison(Mirrored(op), node->Right, node->Left);
    return false;
  }
  if (node->Kind == tkExtendedOperator && node->Code == opBetween && node->ArgumentCount() >= 3) {
    const TExpToken* low = node->GetArgument(1);
    const TExpToken* high = node->GetArgument(2);
    if (!IsColumn(node->GetArgument(0)) || !IsConstant(low) || !IsConstant(high)) return false;
    return AddRange(node->GetArgument(0), false, ConstantOf(*low), ConstantOf(*high));
  }
  return false;
}

bool TFastCondition::AddComparison(Byte op, const TExpToken* column, const TExpToken* constant) {
  constexpr Int64 Least = std::numeric_limits<Int64>::min();
  constexpr Int64 Most = std::numeric_limits<Int64>::max();
  const Int64 c = ConstantOf(*constant);
  switch (op) {
    case opEqual:
      return AddRange(column, false, c, c);
    case opNotEqual:
      return AddRange(column, true, c, c);
    case opGreater:
      // Above the largest value nothing lies: an empty range.
      return c == Most ? AddRange(column, false, Most, Least) : AddRange(column, false, c + 1, Most);
    case opLess:
      return c == Least ? AddRange(column, false, Most, Least) : AddRange(column, false, Least, c - 1);
    case opGreaterEqual:
      return AddRange(column, false, c, Most);
    default:
      return AddRange(column, false, Least, c);
  }
}

bool TFastCondition::AddRange(const TExpToken* column, bool outside, Int64 low, Int64 high) {
  const auto* table = static_cast<const TSourceTable*>(column->ColumnSource);
  TDataCursor* cursor = table->Cursor;
  if (cursor == nullptr || column->FieldNumber < 1 || column->FieldNumber > cursor->GetFieldCount()) return false;
  // The evaluator finds the field by its number and reads it by its position: only where the two
  // agree is it sure which bytes it reads.
  const TFieldDesc& field = *cursor->GetFieldDesc(column->FieldNumber);
  if (field.FieldNo != column->FieldNumber || field.DataType != column->DataType) return false;
  if (size_t(field.Offset) + 1 + size_t(WidthOf(field.DataType)) > size_t(cursor->GetRecordSize())) return false;
  // Two ranges on one column are the range both hold: `a >= x AND a <= y` is one test.
  for (TTest& t : FTests)
    if (!outside && !t.Outside && t.Table == table && t.Offset == field.Offset) {
      t.Low = std::max(t.Low, low);
      t.High = std::min(t.High, high);
      return true;
    }
  FTests.push_back({table, field.Offset, field.DataType, outside, low, high});
  return true;
}

bool TFastCondition::Passes() const {
  for (const TTest& t : FTests) {
    const std::vector<Byte>& row = t.Table->RecordBuffer;
    const size_t at = size_t(t.Offset);
    // A missing row reads as NULLs, as the evaluator's column callback gives them; a NULL lies in
    // no range.
    if (t.Table->NullRow || at + 1 + size_t(WidthOf(t.Type)) > row.size() || row[at] == 0) {
      if (!t.Outside) return false;
      continue;
    }
    const Int64 value = ValueOf(t.Type, row.data() + at + 1);
    if ((value >= t.Low && value <= t.High) == t.Outside) return false;
  }
  return true;
}
