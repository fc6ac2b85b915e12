/*
 * Turns a condition tree into a flat list of value ranges that can be tested on record bytes
 * without walking the tree. Build drops the earlier tests and calls Add, which descends through
 * AND nodes and turns each comparison or BETWEEN into inclusive bounds. The caller's locate says
 * where a column lies and may refuse it; a refusal or an unsupported node fails the whole Build.
 * AddRange narrows a range already held for the same field or stores a new test, moving them all
 * to FMany when FFew is full.
 */
#include "engine/cursor/IntegerRanges.h"

#include <algorithm>
#include <limits>

#include "engine/expr/ExpTree.h"

namespace {

// These stand for a missing bound; used the wrong way round, Most to Least, they form a range that
// holds no value.
constexpr Int64 Least = std::numeric_limits<Int64>::min();
constexpr Int64 Most = std::numeric_limits<Int64>::max();

// The default reads 64 bits, so callers must first have IsConstant confirm an integer type.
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
  // Lets `5 < a` be handled as `a > 5`; equality and inequality read the same both ways.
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

// A constant that keeps its value while the records are tested: one standing for an outer
// query's row is given a new value for each of its rows.
bool IsConstant(const TExpToken* node) {
  return node != nullptr && node->Kind == tkConstant && !node->IsNull && node->OuterSource == nullptr &&
         TIntegerRanges::IsIntegerType(node->DataType);
}

bool IsColumn(const TExpToken* node) { return node != nullptr && node->Kind == tkColumnName; }

}  // namespace

bool TIntegerRanges::IsIntegerType(Byte type) {
  return type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_WORD || type == FIELD_TYPE_INTEGER ||
         type == FIELD_TYPE_LARGEINT;
}

Integer TIntegerRanges::WidthOf(Byte type) {
  return type == FIELD_TYPE_SMALLINT || type == FIELD_TYPE_WORD ? 2 : type == FIELD_TYPE_INTEGER ? 4 : 8;
}

bool TIntegerRanges::Build(const TExpToken* tree, TNullRule nulls, const TLocate& locate) {
  Clear();
  FNulls = nulls;
  if (tree == nullptr || !Add(tree, locate)) {
    // Drops the tests taken before the refusal: a condition held only in part would pass records
    // that the whole one rejects.
    Clear();
    return false;
  }
  return true;
}

bool TIntegerRanges::Add(const TExpToken* node, const TLocate& locate) {
  const Byte op = node->Code & 0x7F;
  if (node->Kind == tkBinaryOperator && op == opAnd)
    return node->Left != nullptr && node->Right != nullptr && Add(node->Left, locate) && Add(node->Right, locate);
  if ((node->Kind == tkCompareOperator || node->Kind == tkBinaryOperator) && IsComparison(op)) {
    if (IsColumn(node->Left) && IsConstant(node->Right)) return AddComparison(op, node->Left, node->Right, locate);
    if (IsConstant(node->Left) && IsColumn(node->Right))
      return AddComparison(Mirrored(op), node->Right, node->Left, locate);
    return false;
  }
  if (node->Kind == tkExtendedOperator && node->Code == opBetween && node->ArgumentCount() >= 3) {
    const TExpToken* column = node->GetArgument(0);
    const TExpToken* low = node->GetArgument(1);
    const TExpToken* high = node->GetArgument(2);
    TIntegerFieldPlace lowPlace;
    TIntegerFieldPlace highPlace;
    if (!IsColumn(column) || !IsConstant(low) || !IsConstant(high) || !locate(column, low, lowPlace) ||
        !locate(column, high, highPlace))
      return false;
    // Both bounds name the same column, so one place serves; a low above the high gives a range
    // that no value lies in.
    return AddRange(lowPlace, false, ConstantOf(*low), ConstantOf(*high));
  }
  return false;
}

bool TIntegerRanges::AddComparison(Byte op, const TExpToken* column, const TExpToken* constant,
                                   const TLocate& locate) {
  TIntegerFieldPlace place;
  if (!locate(column, constant, place) || !IsIntegerType(place.Type)) return false;
  const Int64 c = ConstantOf(*constant);
  switch (op) {
    case opEqual:
      return AddRange(place, false, c, c);
    case opNotEqual:
      // `a <> 7` is kept as everything outside 7 to 7.
      return AddRange(place, true, c, c);
    case opGreater:
      // Above the largest value nothing lies: an empty range.
      return c == Most ? AddRange(place, false, Most, Least) : AddRange(place, false, c + 1, Most);
    case opLess:
      return c == Least ? AddRange(place, false, Most, Least) : AddRange(place, false, Least, c - 1);
    case opGreaterEqual:
      return AddRange(place, false, c, Most);
    default:
      return AddRange(place, false, Least, c);
  }
}

bool TIntegerRanges::AddRange(const TIntegerFieldPlace& place, bool outside, Int64 low, Int64 high) {
  // Two ranges on one field are the range both hold: `a >= x AND a <= y` is one test.
  for (TTest& t : Tests())
    if (!outside && !t.Outside && t.Place.Source == place.Source && t.Place.Offset == place.Offset) {
      // `a >= 3` gives 3 to Most, and `a <= 9` narrows it to 3 to 9. Adding `a = 12` leaves 12 to
      // 9, which no value meets. Outside tests stay separate, as two excluded values do not form
      // one range.
      t.Low = std::max(t.Low, low);
      t.High = std::min(t.High, high);
      return true;
    }
  const TTest test{place, outside, low, high};
  if (FMany.empty() && FFewCount < FewTests) {
    FFew[FFewCount++] = test;
    return true;
  }
  // Tests reads FMany alone once it is not empty, so the tests in FFew must be copied over before
  // the new one is added.
  if (FMany.empty()) FMany.assign(FFew.begin(), FFew.end());
  FMany.push_back(test);
  return true;
}
