/*
 * Checks that integer comparisons joined by AND are turned into ranges that judge a raw record
 * correctly. The helpers build the expression nodes by hand and lay out a 15-byte row, so neither
 * a parser nor a table is involved. Each case builds the ranges from its tree, runs Test with a
 * callback that returns the row, then builds and tests the same object again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/cursor/IntegerRanges.h"
#include "engine/expr/ExpTree.h"

namespace {

// Three integer fields, each a not-null byte and four value bytes.
constexpr Integer FieldOffset(SmallInt field) { return (field - 1) * 5; }

TExpToken* Column(SmallInt field) {
  auto* t = new TExpToken();
  t->Kind = tkColumnName;
  t->FieldNumber = field;
  t->DataType = FIELD_TYPE_INTEGER;
  return t;
}

TExpToken* Constant(Integer v) {
  auto* t = new TExpToken();
  t->Kind = tkConstant;
  t->DataType = FIELD_TYPE_INTEGER;
  t->SetDataSize(4);
  t->SetValueInteger(v);
  return t;
}

TExpToken* Node(Byte code, TExpToken* left, TExpToken* right) {
  auto* t = new TExpToken();
  t->Kind = tkBinaryOperator;
  t->Code = code;
  t->Left = left;
  t->Right = right;
  return t;
}

struct TComparison {
  SmallInt Field;
  Byte Op;
  Integer Value;
};

// The comparisons joined by AND, left to right.
TExpTreePtr Conjunction(const std::vector<TComparison>& comparisons) {
  TExpTreePtr tree;
  for (const TComparison& c : comparisons) {
    TExpToken* comparison = Node(c.Op, Column(c.Field), Constant(c.Value));
    // The old root is released before it goes under the new AND node; otherwise reset would delete
    // a subtree that the new root still points to. Three comparisons give (c1 AND c2) AND c3, and
    // a single one stays a bare comparison.
    tree.reset(tree ? Node(opAnd, tree.release(), comparison) : comparison);
  }
  return tree;
}

// nullopt: the field is NULL.
std::array<Byte, 15> Record(std::optional<Integer> a, std::optional<Integer> b, std::optional<Integer> c) {
  std::array<Byte, 15> r{};
  const std::optional<Integer> values[] = {a, b, c};
  for (SmallInt f = 1; f <= 3; ++f) {
    // A NULL field keeps its flag and value bytes at zero from the initializer.
    if (!values[f - 1]) continue;
    r[size_t(FieldOffset(f))] = 1;
    std::memcpy(&r[size_t(FieldOffset(f)) + 1], &*values[f - 1], 4);
  }
  return r;
}

}  // namespace

// More comparisons than the object keeps in itself, with ranges of one field merged before and
// after the others: every test still decides.
TEST(IntegerRanges, ConditionsOfManyComparisonsTestEachRecord) {
  using TOutcome = TIntegerRanges::TOutcome;
  // The row callback below ignores its argument, so the place carries a null pointer and only the
  // offset tells fields apart: field 3 starts at byte 10.
  const auto locate = [](const TExpToken* column, const TExpToken*, TIntegerFieldPlace& place) {
    place = {nullptr, FieldOffset(column->FieldNumber), FIELD_TYPE_INTEGER};
    return true;
  };
  // The rows sit on the edges of the ranges. With field 1 above 1 and below 10, the values 2 and 9
  // are inside while 1 and 10 fail; with the inclusive 3 to 7, 7 passes and 8 fails. The Null case
  // meets the conditions on fields 1 and 2, so the NULL in field 3 decides.
  const struct {
    std::vector<TComparison> condition;
    std::array<Byte, 15> record;
    TOutcome outcome;
  } cases[] = {
      {{{1, opGreater, 1}, {2, opLess, 5}, {3, opEqual, 3}, {1, opLess, 10}}, Record(2, 4, 3), TOutcome::Passes},
      {{{1, opGreater, 1}, {2, opLess, 5}, {3, opEqual, 3}, {1, opLess, 10}}, Record(10, 4, 3), TOutcome::Fails},
      {{{1, opGreater, 1}, {2, opLess, 5}, {3, opEqual, 3}, {1, opLess, 10}}, Record(1, 4, 3), TOutcome::Fails},
      {{{1, opGreater, 1}, {2, opLess, 5}, {3, opEqual, 3}, {1, opLess, 10}}, Record(9, 4, 4), TOutcome::Fails},
      {{{1, opGreater, 1}, {2, opLess, 5}, {3, opEqual, 3}, {1, opLess, 10}}, Record(9, 4, std::nullopt),
       TOutcome::Null},
      {{{1, opGreaterEqual, 3}, {1, opLessEqual, 7}, {2, opNotEqual, 2}}, Record(7, 1, 0), TOutcome::Passes},
      {{{1, opGreaterEqual, 3}, {1, opLessEqual, 7}, {2, opNotEqual, 2}}, Record(7, 2, 0), TOutcome::Fails},
      {{{1, opGreaterEqual, 3}, {1, opLessEqual, 7}, {2, opNotEqual, 2}}, Record(8, 1, 0), TOutcome::Fails},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TExpTreePtr tree = Conjunction(cases[i].condition);
    TIntegerRanges ranges;
    ASSERT_TRUE(ranges.Build(tree.get(), TIntegerRanges::TNullRule::Evaluator, locate)) << i;
    const Byte* row = cases[i].record.data();
    EXPECT_EQ(ranges.Test([row](const void*) { return row; }), cases[i].outcome) << i;
    // Built again, a range takes nothing of the last one's tests.
    ASSERT_TRUE(ranges.Build(tree.get(), TIntegerRanges::TNullRule::Evaluator, locate)) << i;
    EXPECT_EQ(ranges.Test([row](const void*) { return row; }), cases[i].outcome) << i;
  }
}
