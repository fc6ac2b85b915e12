/*
 * Runs the expression evaluators on hand-built operand nodes and compares the result with an
 * expected text. A test builds the operands and a result node, calls EvaluateBinaryOperator,
 * EvaluateCompareOperator or EvaluateUnaryOperator, and reads the node back, mainly through
 * Describe. The caller supplies the result node with its type, size and scale already set, and the
 * evaluator fills it in place. Result nodes often start with stale content, so a path that forgets
 * to write shows up as a wrong value. Much of the weight lies on NULL operands, integer
 * wrap-around, mixed types and division by zero.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/expr/ExpOperators.h"
#include "engine/expr/testsupport/ExpValueNodes.h"

using namespace expval;

namespace {

constexpr Cardinal kLocale = 0;
// Milliseconds in a day: 24 * 60 * 60 * 1000. A timestamp is a day number times this, so
// Stamp(738945 * kDayMs) is midnight of DateV(738945). That product is about 6.4e13, far below
// 2^53, so a double holds it exactly and one extra millisecond still makes a difference.
constexpr double kDayMs = 86400000.0;

// A Boolean result node holding a stale TRUE, so a routine that writes nothing shows.
NodePtr BooleanResult() {
  auto r = Bool(true);
  // The flag starts set as well, so a comparison has to clear it and not merely store its answer.
  r->IsNull = true;
  return r;
}

// One row of the comparison table. The name appears only in the failure message. The rows are
// copied out of an initializer list into a vector, so NodePtr has to stay copyable.
struct CompareCase {
  const char* name;
  NodePtr left;
  Byte op;
  NodePtr right;
  bool expected;
};

// A comparison ends in TRUE or FALSE here even with NULL operands, unlike SQL's third state. NULL
// equals NULL, and >= and <= accept that equality, while a number against NULL is unequal and
// satisfies no ordering operator.
TEST(EvaluateBinaryOperator, ComparisonsAreTwoValued) {
  // A String column holding NULL: NULL flag set, buffer holding the empty text.
  const auto nullText = [] { return AsNull(Str("")); };
  // Some rows pin down precision. 9007199254740993 is 2^53 + 1, which a double cannot hold;
  // converting it would round to 2^53 and make the two sides equal. Word 65535 and smallint -1
  // share the same 16 bits, so comparing them as smallints would also find them equal. BCD 0.00001
  // is below four decimals and therefore equals 0. A Boolean against a number compares truth, so
  // TRUE equals 5. A pair without a rule still writes FALSE over the stale TRUE.
  const std::vector<CompareCase> cases = {
      {"NULL = NULL", Null(), opEqual, Null(), true},
      {"NULL <> NULL", Null(), opNotEqual, Null(), false},
      {"5 = NULL", Int(5), opEqual, Null(), false},
      {"5 <> NULL", Int(5), opNotEqual, Null(), true},
      {"5 > NULL", Int(5), opGreater, Null(), false},
      {"NULL < 5", Null(), opLess, Int(5), false},
      {"NULL >= NULL", Null(), opGreaterEqual, Null(), true},
      {"NULL <= NULL", Null(), opLessEqual, Null(), true},
      {"5 >= NULL", Int(5), opGreaterEqual, Null(), false},
      {"NULL integer column = NULL", AsNull(Int(0)), opEqual, Null(), true},
      {"NULL text column < 'a'", nullText(), opLess, Str("a"), true},
      {"NULL text column = 'a'", nullText(), opEqual, Str("a"), false},
      {"NULL text column <> 'a'", nullText(), opNotEqual, Str("a"), true},
      {"text equality is case-sensitive", Str("abc"), opEqual, Str("ABC"), false},
      {"text ordering", Str("b"), opGreater, Str("a"), true},
      {"text ordering <=", Str("a"), opLessEqual, Str("a"), true},
      // An untyped NULL orders as the empty text for all four ordering operators.
      {"'x' > NULL", Str("x"), opGreater, Null(), true},
      {"'x' < NULL", Str("x"), opLess, Null(), false},
      {"'' >= NULL", Str(""), opGreaterEqual, Null(), true},
      {"'x' <= NULL", Str("x"), opLessEqual, Null(), false},
      {"text ordered against a number", Str("x"), opGreater, Int(5), false},
      {"exact integers", Large(std::numeric_limits<Int64>::max()), opGreater,
       Large(std::numeric_limits<Int64>::max() - 1), true},
      {"word is unsigned", WordV(65535), opGreater, Small(-1), true},
      {"largeint against float exactly", Large(9007199254740993LL), opGreater, Flt(9007199254740992.0), true},
      {"largeint not equal to nearby float", Large(9007199254740993LL), opEqual, Flt(9007199254740992.0), false},
      {"float against integer", Flt(3.0), opEqual, Int(3), true},
      {"float fraction", Flt(2.5), opLess, Small(3), true},
      {"integer below float", Int(3), opLess, Flt(3.5), true},
      {"tiny bcd equals zero", BcdV("0.00001"), opEqual, Int(0), true},
      {"bcd against float", BcdV("1.25"), opLess, Flt(1.26), true},
      {"integer against bcd", Int(2), opGreater, BcdV("1.99"), true},
      {"bcd against bcd of other scale", BcdV("1.5"), opEqual, BcdV("1.50"), true},
      {"date against date", DateV(738945), opLess, DateV(738946), true},
      {"date against its midnight", DateV(738945), opEqual, Stamp(738945 * kDayMs), true},
      {"timestamp after date", Stamp(738945 * kDayMs + 1), opGreater, DateV(738945), true},
      {"time against time", TimeV(1000), opGreaterEqual, TimeV(1000), true},
      {"boolean truth against integer", Bool(true), opEqual, Int(5), true},
      {"integer truth against boolean", Int(0), opNotEqual, Bool(true), true},
      {"booleans have no order", Bool(true), opGreater, Bool(false), false},
      {"bytes equal", Bytes(String("ab\0c", 4)), opEqual, Bytes(String("ab\0c", 4)), true},
      {"bytes differ", Bytes("abcd"), opNotEqual, Bytes("abce"), true},
      {"NaN is unordered", Flt(std::numeric_limits<double>::quiet_NaN()), opNotEqual, Flt(1.0), true},
      {"pair without a rule", TimeV(1), opEqual, Stamp(1), false},
  };
  for (const CompareCase& c : cases) {
    // A fresh node for each row, so that an answer left by the previous row cannot pass for this
    // one.
    auto result = BooleanResult();
    EvaluateBinaryOperator(c.op, *c.left, *c.right, *result, kLocale);
    EXPECT_EQ(Describe(*result), c.expected ? "L:1" : "L:0") << c.name;
  }
}

TEST(EvaluateBinaryOperator, OnlyTheLowSevenBitsSelect) {
  auto result = BooleanResult();
  // Setting the top bit must not change the operator: opEqual | 0x80 still compares 1 with 1 and
  // gives TRUE.
  EvaluateBinaryOperator(opEqual | 0x80, *Int(1), *Int(1), *result, kLocale);
  EXPECT_EQ(Describe(*result), "L:1");
}

TEST(EvaluateBinaryOperator, AndOrUseStoredValuesOfNullOperands) {
  // The flag says NULL but the stored word is TRUE. AND reads the stored word, so the outcome is
  // TRUE and not NULL.
  auto nullTrue = AsNull(Bool(true));
  auto result = BooleanResult();
  EvaluateBinaryOperator(opAnd, *nullTrue, *Bool(true), *result, kLocale);
  EXPECT_EQ(Describe(*result), "L:1");
  EvaluateBinaryOperator(opAnd, *Bool(true), *Bool(false), *result, kLocale);
  EXPECT_EQ(Describe(*result), "L:0");
  EvaluateBinaryOperator(opOr, *AsNull(Bool(false)), *Bool(false), *result, kLocale);
  EXPECT_EQ(Describe(*result), "L:0");
  // A Boolean whose word is 2 instead of 1. OR has to treat it as true and store a plain 1, not
  // pass the 2 through.
  auto odd = Typed(FIELD_TYPE_BOOLEAN, 2);
  odd->SetValueWord(2);
  EvaluateBinaryOperator(opOr, *Bool(false), *odd, *result, kLocale);
  EXPECT_EQ(Describe(*result), "L:1");
}

// This evaluator takes the prefix length and case rule as arguments. Unlike the binary operator,
// it distinguishes a NULL text from the empty text: the "one NULL" row finds them different
// although both buffers are empty.
TEST(EvaluateCompareOperator, PreparedTextComparison) {
  struct Case {
    const char* name;
    NodePtr left;
    Byte op;
    // Number of leading characters to compare, with 0 meaning the whole text. With 2, "abX" equals
    // "abY" because only "ab" is looked at.
    Integer prefix;
    bool ignoreCase;
    NodePtr right;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"case-insensitive", Str("abc"), opEqual, 0, true, Str("ABC"), true},
      {"case-sensitive", Str("abc"), opEqual, 0, false, Str("ABC"), false},
      {"prefix", Str("abX"), opEqual, 2, false, Str("abY"), true},
      {"prefix differs", Str("aXc"), opNotEqual, 2, false, Str("abc"), true},
      {"untyped NULL right never equal", Str("x"), opEqual, 0, false, Typed(0, 0), false},
      {"untyped NULL right differs", Str("x"), opNotEqual, 0, false, Typed(0, 0), true},
      {"both NULL", AsNull(Str("")), opEqual, 0, false, Null(), true},
      {"one NULL", AsNull(Str("")), opNotEqual, 0, false, Str(""), true},
      {"non-text right writes FALSE", Str("5"), opEqual, 0, false, Int(5), false},
  };
  for (const Case& c : cases) {
    auto result = BooleanResult();
    EvaluateCompareOperator(c.op, c.prefix, c.ignoreCase, *c.left, *c.right, *result, kLocale);
    EXPECT_EQ(Describe(*result), c.expected ? "L:1" : "L:0") << c.name;
  }
}

// One row of the arithmetic table. The row chooses the result type and scale, because the
// evaluator converts to whatever node it is given and does not pick a type itself.
struct ArithmeticCase {
  const char* name;
  NodePtr left;
  Byte op;
  NodePtr right;
  Byte resultType;
  Byte resultScale;
  // Describe's text for the result: a letter for the type, a colon and the value, or plain NULL.
  // BCD also appends its scale, so "B:2.25/2" is 2.25 in a node of scale 2.
  String expected;
};

TEST(EvaluateBinaryOperator, Arithmetic) {
  const Int64 maxLarge = std::numeric_limits<Int64>::max();
  // Wrapping works modulo the width: 2000000000 twice is 4000000000, minus 2^32 gives -294967296,
  // and the largest largeint times 2 is 2^64 - 2, which reads as -2. The most negative integer MOD
  // -1 needs its own handling, since C++ leaves that remainder undefined. BCD counts units of
  // 0.0001 in 64 bits: 900000000000000 is 9e18 units and just fits, but a thousand times that does
  // not, so the result is NULL.
  const std::vector<ArithmeticCase> cases = {
      {"smallints widen", Small(30000), opAdd, Small(30000), FIELD_TYPE_INTEGER, 0, "I:60000"},
      {"integer overflow wraps", Int(2000000000), opAdd, Int(2000000000), FIELD_TYPE_INTEGER, 0, "I:-294967296"},
      {"word and integer", WordV(65535), opMultiply, Int(2), FIELD_TYPE_INTEGER, 0, "I:131070"},
      {"largeint overflow wraps", Large(maxLarge), opAdd, Int(1), FIELD_TYPE_LARGEINT, 0,
       "J:" + IntToStr(std::numeric_limits<Int64>::min())},
      {"largeint product wraps", Large(maxLarge), opMultiply, Large(2), FIELD_TYPE_LARGEINT, 0, "J:-2"},
      {"integer division is a float", Int(7), opDivide, Int(2), FIELD_TYPE_FLOAT, 0, "F:3.5"},
      {"float and integer", Flt(0.5), opSubtract, Int(2), FIELD_TYPE_FLOAT, 0, "F:-1.5"},
      {"mod", Int(7), opMod, Int(2), FIELD_TYPE_INTEGER, 0, "I:1"},
      {"mod takes the dividend's sign", Int(-7), opMod, Int(2), FIELD_TYPE_INTEGER, 0, "I:-1"},
      {"largeint mod", Large(-7), opMod, Small(2), FIELD_TYPE_LARGEINT, 0, "J:-1"},
      {"most negative mod -1", Int(std::numeric_limits<Integer>::min()), opMod, Int(-1), FIELD_TYPE_INTEGER, 0, "I:0"},
      {"division by zero", Int(7), opDivide, Int(0), FIELD_TYPE_FLOAT, 0, "NULL"},
      {"float division by zero", Flt(7), opDivide, Flt(0.0), FIELD_TYPE_FLOAT, 0, "NULL"},
      {"bcd division by zero", BcdV("7"), opDivide, BcdV("0.00"), FIELD_TYPE_BCD, 2, "NULL"},
      {"mod by zero", Int(7), opMod, Int(0), FIELD_TYPE_INTEGER, 0, "NULL"},
      {"NULL operand", AsNull(Int(3)), opAdd, Int(1), FIELD_TYPE_INTEGER, 0, "NULL"},
      // Dates and times.
      {"date plus one", DateV(738945), opAdd, Int(1), FIELD_TYPE_DATE, 0, "D:738946"},
      {"one plus date", Small(1), opAdd, DateV(738945), FIELD_TYPE_DATE, 0, "D:738946"},
      {"date minus integer", DateV(738945), opSubtract, Large(5), FIELD_TYPE_DATE, 0, "D:738940"},
      {"date minus date", DateV(738945), opSubtract, DateV(738940), FIELD_TYPE_INTEGER, 0, "I:5"},
      {"time plus a second", TimeV(1000), opAdd, Int(1000), FIELD_TYPE_TIME, 0, "M:2000"},
      {"time is not wrapped at midnight", TimeV(86399000), opAdd, Int(2000), FIELD_TYPE_TIME, 0, "M:86401000"},
      {"time minus time", TimeV(5000), opSubtract, TimeV(7000), FIELD_TYPE_INTEGER, 0, "I:-2000"},
      {"timestamp plus a second", Stamp(738945 * kDayMs), opAdd, Int(1000), FIELD_TYPE_TIMESTAMP, 0,
       "T:" + FloatToStr(738945 * kDayMs + 1000, '.')},
      {"timestamp minus timestamp", Stamp(738945 * kDayMs + 5), opSubtract, Stamp(738944 * kDayMs + 5),
       FIELD_TYPE_FLOAT, 0, "F:86400000"},
      {"timestamp minus date", Stamp(738945 * kDayMs + 5), opSubtract, DateV(738945), FIELD_TYPE_FLOAT, 0, "F:5"},
      {"timestamp minus time", Stamp(738945 * kDayMs + 5000), opSubtract, TimeV(1000), FIELD_TYPE_FLOAT, 0,
       "F:" + FloatToStr(738945 * kDayMs + 4000, '.')},
      {"timestamp minus integer", Stamp(1000), opSubtract, Int(1), FIELD_TYPE_TIMESTAMP, 0, "T:999"},
      {"date minus timestamp", DateV(738945), opSubtract, Stamp(738944 * kDayMs), FIELD_TYPE_FLOAT, 0,
       "F:86400000"},
      {"integer minus date has no value", Int(1), opSubtract, DateV(738945), FIELD_TYPE_DATE, 0, "NULL"},
      // BCD in currency units; results take the result node's scale.
      {"bcd plus integer", BcdV("1.25"), opAdd, Int(1), FIELD_TYPE_BCD, 2, "B:2.25/2"},
      {"bcd plus bcd of a larger scale", BcdV("1.5"), opAdd, BcdV("0.25"), FIELD_TYPE_BCD, 2, "B:1.75/2"},
      {"integer minus bcd", Int(5), opSubtract, BcdV("1.25"), FIELD_TYPE_BCD, 2, "B:3.75/2"},
      {"bcd times integer", BcdV("2.5"), opMultiply, Int(3), FIELD_TYPE_BCD, 1, "B:7.5/1"},
      {"bcd times bcd", BcdV("1.5"), opMultiply, BcdV("1.5"), FIELD_TYPE_BCD, 2, "B:2.25/2"},
      {"bcd times bcd rounds to units", BcdV("0.0001"), opMultiply, BcdV("0.5"), FIELD_TYPE_BCD, 4, "B:0/4"},
      {"bcd divided by integer", BcdV("1"), opDivide, Int(3), FIELD_TYPE_BCD, 4, "B:0.3333/4"},
      {"integer divided by bcd", Int(1), opDivide, BcdV("4"), FIELD_TYPE_BCD, 4, "B:0.25/4"},
      {"bcd divided by bcd", BcdV("2"), opDivide, BcdV("3"), FIELD_TYPE_BCD, 4, "B:0.6667/4"},
      {"bcd plus float", BcdV("1.5"), opAdd, Flt(0.25), FIELD_TYPE_FLOAT, 0, "F:1.75"},
      {"float minus bcd", Flt(10), opSubtract, BcdV("2.5"), FIELD_TYPE_FLOAT, 0, "F:7.5"},
      {"bcd times float", BcdV("2"), opMultiply, Flt(1.5), FIELD_TYPE_FLOAT, 0, "F:3"},
      {"float divided by bcd", Flt(3), opDivide, BcdV("2"), FIELD_TYPE_FLOAT, 0, "F:1.5"},
      {"bcd divided by float", BcdV("3"), opDivide, Flt(2), FIELD_TYPE_FLOAT, 0, "F:1.5"},
      {"bcd beyond its range", BcdV("900000000000000"), opMultiply, Int(1000), FIELD_TYPE_BCD, 0, "NULL"},
  };
  for (const ArithmeticCase& c : cases) {
    // Eight bytes for the non-BCD types leave room for the Int64 written next, even where the type
    // itself is narrower.
    auto result = Typed(c.resultType, c.resultType == FIELD_TYPE_BCD ? BcdSize : 8, c.resultScale);
    result->SetValueInt64(-1);  // stale value
    EvaluateBinaryOperator(c.op, *c.left, *c.right, *result, kLocale);
    EXPECT_EQ(Describe(*result), c.expected) << c.name;
    if (result->IsNull) {
      // A NULL result must also have its value cleared. Other operators read the stored value
      // despite the flag, so the stale -1 must not survive.
      EXPECT_EQ(result->GetValueInt64(), 0) << c.name;
    }
  }
}

TEST(EvaluateBinaryOperator, ConcatenationIgnoresNullFlags) {
  // A string's size includes its terminator, so 5 holds exactly the four characters of "abcd".
  auto result = Typed(FIELD_TYPE_STRING, 5);
  EvaluateBinaryOperator(opAdd, *Str("ab"), *Str("cd"), *result, kLocale);
  EXPECT_EQ(Describe(*result), "S:abcd");
  // The NULL-flagged operand contributes its stored empty text, and the sum is "x", not NULL.
  EvaluateBinaryOperator(opAdd, *AsNull(Str("")), *Str("x"), *result, kLocale);
  EXPECT_EQ(Describe(*result), "S:x");
  // Never past the result's size.
  auto small = Typed(FIELD_TYPE_STRING, 3);
  // Size 3 leaves room for two characters, so the second operand is dropped entirely.
  EvaluateBinaryOperator(opAdd, *Str("ab"), *Str("cd"), *small, kLocale);
  EXPECT_EQ(small->GetValueText(), "ab");
}

// Each row brings its own result node, which also sets the result type. Negation wraps in the
// operand's width: 32768 does not fit a smallint and comes back as -32768. A NULL operand yields
// NULL over the stale 9, whereas NOT ignores the flag and inverts the stored truth. Unary plus
// rounds 1.23456 to 1.2346 even though the result node has scale 5.
TEST(EvaluateUnaryOperator, NegationPlusAndNot) {
  struct Case {
    const char* name;
    Byte op;
    NodePtr operand;
    NodePtr result;
    String expected;
  };
  const std::vector<Case> cases = {
      {"smallint wraps", opNegate, Small(-32768), Small(0), "H:-32768"},
      {"integer", opNegate, Int(5), Int(0), "I:-5"},
      {"most negative integer wraps", opNegate, Int(std::numeric_limits<Integer>::min()), Int(0),
       "I:" + IntToStr(std::numeric_limits<Integer>::min())},
      {"largeint", opNegate, Large(-7), Large(0), "J:7"},
      {"float", opNegate, Flt(1.5), Flt(0), "F:-1.5"},
      {"time", opNegate, TimeV(1000), TimeV(0), "M:-1000"},
      {"bcd", opNegate, BcdV("1.25"), Typed(FIELD_TYPE_BCD, BcdSize, 2), "B:-1.25/2"},
      {"plus keeps four decimals", opPlusSign, BcdV("1.23456"), Typed(FIELD_TYPE_BCD, BcdSize, 5), "B:1.2346/5"},
      {"plus copies", opPlusSign, Flt(2.5), Flt(0), "F:2.5"},
      {"NULL", opNegate, AsNull(Int(5)), Int(9), "NULL"},
      {"not false", opNot, Bool(false), Bool(false), "L:1"},
      {"not true", opNot, Int(5), Bool(true), "L:0"},
      {"not of a NULL uses the stored value", opNot, AsNull(Bool(false)), Bool(false), "L:1"},
  };
  for (const Case& c : cases) {
    // The row is const, but the node its pointer refers to is not, so the evaluator may write into
    // it.
    EvaluateUnaryOperator(c.op, *c.operand, *c.result);
    EXPECT_EQ(Describe(*c.result), c.expected) << c.name;
  }
}

// Any nonzero word becomes 1, including 0xFFFF. SignOf is checked here too: it returns -1, 0 or 1,
// also at the largest integer.
TEST(NormalizeBoolean, OnlyZeroAndOneStay) {
  EXPECT_EQ(NormalizeBoolean(0), 0);
  EXPECT_EQ(NormalizeBoolean(1), 1);
  EXPECT_EQ(NormalizeBoolean(2), 1);
  EXPECT_EQ(NormalizeBoolean(0xFFFF), 1);
  EXPECT_EQ(SignOf(-9), -1);
  EXPECT_EQ(SignOf(0), 0);
  EXPECT_EQ(SignOf(std::numeric_limits<Integer>::max()), 1);
}

}  // namespace
