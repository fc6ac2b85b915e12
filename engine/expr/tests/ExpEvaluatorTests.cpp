/*
 * Evaluates expression trees and checks their values, the columns they ask for, their sizes and
 * their errors. Most trees are parsed from text by Verified, and a few are built by hand from
 * tokens. Evaluation stores the result in the root node; column values come from a row through
 * TTestOwner, which records the names asked for. Fakes stand in for the subquery and the table
 * behind a column, and a fixture installs a custom function in the engine. The clock and the
 * engine's hooks outlast a test, so whoever sets them also clears them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/core/DataEngine.h"
#include "engine/core/text/ValueText.h"
#include "engine/expr/ExpEvaluator.h"
#include "engine/expr/ExpPrepare.h"
#include "engine/expr/ExpText.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/expr/testsupport/ExpEvalHelpers.h"
#include "engine/expr/tests/ExpTestTrees.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/MathUtils.h"

using namespace expeval;
using expval::Describe;

namespace {

// The value of a column-free expression, as Describe renders it.
String Value(const String& text) {
  TExpTreePtr tree = Verified(text, false);
  TTestOwner owner;
  // No row is passed, since the text names no columns. The result is read from the root of the
  // same tree afterwards.
  Evaluate(tree.get(), nullptr, owner);
  return Describe(*tree);
}

}  // namespace

// If the left side already decides the result, the right side's column must not be asked for: with
// Qty 2, Qty = 1 AND ... is false and Name stays unread. With Qty 1 the AND needs both sides.
TEST(ExpEvaluator, AndOrSkipTheDecidedSide) {
  const struct {
    const char* text;
    Integer qty;
    std::vector<String> asked;
    Word result;
  } cases[] = {
      {"Qty = 1 AND Name = 'x'", 2, {"Qty"}, 0},
      {"Qty = 1 OR Name = 'x'", 1, {"Qty"}, 1},
      {"Qty = 1 AND Name = 'x'", 1, {"Qty", "Name"}, 0},
      {"Qty = 1 OR Name = 'x'", 2, {"Qty", "Name"}, 0},
  };
  for (const auto& c : cases) {
    TExpTreePtr tree = Verified(c.text);
    // Name is y in each case, so the right comparison is false whenever it is reached.
    TRow row{{"Qty", expval::Int(c.qty)}, {"Name", expval::Str("y")}};
    // A new owner for each case, so the list of asked names starts empty. The comparison below
    // checks their order as well.
    TTestOwner owner;
    Evaluate(tree.get(), &row, owner);
    EXPECT_EQ(owner.Asked, c.asked) << c.text;
    EXPECT_EQ(tree->GetValueWord(), c.result) << c.text;
  }
}

// A NULL operand gives a definite true or false here: 'x' LIKE NULL is 0 and its negation 1, and
// NULL IN (1, NULL) is 1. OCCURS counts without overlap, so aa is found twice in aaaa. Halves
// round away from zero: 2.5 to 3 and -2.5 to -3. Unit functions return what is left after the
// larger units: 7261000 ms is 2 h 1 min 1 s, so the seconds are 1. Day 70 of 2024 is 31 + 29 + 10.
TEST(ExpEvaluator, OperatorsAndFunctions) {
  const struct {
    const char* text;
    const char* value;
  } cases[] = {
      // Two-valued NULL logic.
      {"'x' LIKE NULL", "L:0"},
      {"'x' NOT LIKE NULL", "L:1"},
      {"'abc' LIKE 'a%'", "L:1"},
      {"NULL IN (1, NULL)", "L:1"},
      {"3 NOT IN (1, NULL)", "L:1"},
      {"2 IN (1, 2)", "L:1"},
      {"5 BETWEEN 1 AND 10", "L:1"},
      {"5 NOT BETWEEN 1 AND 4", "L:1"},
      // Texts.
      {"SUBSTRING('abcdef' FROM 3 FOR 2)", "S:cd"},
      {"SUBSTRING('abc' FROM 0)", "S:abc"},
      {"SUBSTRING('abc' FROM 5)", "NULL"},
      {"SUBSTRING('abc' FROM 2 FOR -1)", "NULL"},
      {"LEFT('abc' FOR 0)", "NULL"},
      {"LEFT('abc' FOR 2)", "S:ab"},
      {"RIGHT('abc' FOR 5)", "S:abc"},
      {"RIGHT('abc' FOR 2)", "S:bc"},
      {"TRIM(BOTH ' ' FROM '   ')", "NULL"},
      {"TRIM(LEADING 'x' FROM 'xxaxx')", "S:axx"},
      {"TRIM(TRAILING 'x' FROM 'xxaxx')", "S:xxa"},
      {"ALLTRIM('  a b  ')", "S:a b"},
      {"LENGTH(NULL)", "I:0"},
      {"LENGTH('abc')", "I:3"},
      {"POSITION('z' IN 'abc')", "I:0"},
      {"POSITION('c' IN 'abc')", "I:3"},
      {"POSITION('' IN 'abc')", "I:0"},
      {"OCCURS('aa' IN 'aaaa')", "I:2"},
      {"REPLACE('a' WITH 'bb' IN 'banana')", "S:bbbnbbnbb"},
      {"REPLACE('' WITH 'x' IN 'ab')", "S:ab"},
      {"REPEAT('ab' FOR 3)", "S:ababab"},
      {"REPEAT('ab' FOR -2)", "NULL"},
      {"CONCAT('ab' WITH 'cd')", "S:abcd"},
      {"UPPER('abc')", "S:ABC"},
      {"LOWER('AbC')", "S:abc"},
      // Numbers.
      {"ROUND(2.5)", "F:3"},
      {"ROUND(-2.5)", "F:-3"},
      {"ROUND(7)", "I:7"},
      {"ROUND(1.25 TO 1)", "F:1.3"},
      {"TRUNCATE(2.567 TO 2)", "F:2.56"},
      {"CEILING(1.5)", "J:2"},
      {"FLOOR(-1.5)", "J:-2"},
      {"CEILING(1E30)", "NULL"},
      {"FLOOR(-1E19)", "NULL"},
      {"ABS(-3)", "I:3"},
      {"SIGN(-2.5)", "I:-1"},
      {"MOD(7, 3)", "I:1"},
      {"POWER(2 TO 10)", "F:1024"},
      {"POWER(0 TO 3)", "F:0"},
      {"POWER(5 TO 0)", "F:1"},
      {"LOG(0)", "NULL"},
      {"LOG(-1)", "NULL"},
      {"LOG10(100)", "F:2"},
      {"EXP(1000)", "NULL"},
      {"ACOS(2)", "NULL"},
      {"DEGREES(PI())", "F:180"},
      {"YEARSFROMMSECS(31536000000)", "I:1"},
      {"DAYSFROMMSECS(31536000000 + 86400000)", "I:1"},
      {"HOURSFROMMSECS(7200000 + 61000)", "I:2"},
      {"SECSFROMMSECS(7200000 + 61000)", "I:1"},
      // Dates: 2024-03-10 is a Sunday.
      {"EXTRACT(DAYOFWEEK FROM '2024-03-10')", "I:7"},
      {"EXTRACT(DAYOFYEAR FROM '2024-03-10')", "I:70"},
      {"EXTRACT(HOUR FROM '2024-03-10')", "I:0"},
      {"EXTRACT(MINUTE FROM '13:45:10')", "I:45"},
      {"EXTRACT(YEAR FROM '13:45:10')", "I:0"},
      // Conditionals.
      {"NULLIF(5, 5)", "NULL"},
      {"NULLIF(5, 6)", "I:5"},
      {"CASE WHEN FALSE THEN 1 END", "NULL"},
      {"CASE WHEN 1 = 2 THEN 'a' WHEN 2 = 2 THEN 'b' ELSE 'c' END", "S:b"},
      {"COALESCE(NULL, 3)", "I:3"},
      {"IF(1 = 1, 10, 20)", "I:10"},
      {"IFNULL(NULL, 1, 2)", "I:1"},
      {"CAST('12' AS INTEGER)", "I:12"},
  };
  for (const auto& c : cases) EXPECT_EQ(Value(c.text), c.value) << c.text;
}

TEST(ExpEvaluator, ConstantsAsGiven) {
  // These are compared as exact doubles on the node, because a rendered text could hide a
  // difference in the last bits.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"PI()", 3.141592653589793},
      {"DEGREES(1)", 57.295779513082320877},
      {"RADIANS(1)", 0.017453292519943295769},
  };
  for (const auto& c : cases) {
    TExpTreePtr t = Verified(c.text, false);
    TTestOwner owner;
    Evaluate(t.get(), nullptr, owner);
    EXPECT_EQ(t->GetValueDouble(), c.value) << c.text;
  }
  // One millisecond short of 365 days (31536000000 ms), so not yet a year.
  EXPECT_EQ(Value("YEARSFROMMSECS(31535999999)"), "I:0");
}

TEST(ExpEvaluator, ArithmeticErrorsRaise) {
  // The REPEAT count comes from a record, so nothing sized the node beforehand.
  TRow row{{"Name", expval::Str("ab")}, {"Qty", expval::Int(2000000000)}};
  // 1E300 * 1E300 and DEGREES(1E308) exceed the range of a double, and repeating ab two billion
  // times needs about 4 billion bytes, more than a 32-bit size can hold. These raise, unlike
  // EXP(1000) or LOG(0), which give NULL.
  for (const char* text : {"SQRT(-1)", "REPEAT(Name FOR Qty)", "1E300 * 1E300", "DEGREES(1E308)"}) {
    // Parsing stays outside the throw check, so the expected error can come only from the
    // evaluation.
    TExpTreePtr t = Verified(text, false);
    TTestOwner owner;
    EXPECT_THROW(Evaluate(t.get(), &row, owner), EInvalidOp) << text;
  }
}

TEST(ExpEvaluator, SizesFollowTheResultNotTheRequest) {
  TExpTreePtr left = Verified("LEFT('abc' FOR 2000000000)", false);
  TTestOwner owner;
  Evaluate(left.get(), nullptr, owner);
  // Three characters and the closing zero, although two billion were asked for.
  EXPECT_EQ(left->Size, 4);
  EXPECT_EQ(left->GetValueText(), "abc");
  TExpTreePtr right = Verified("RIGHT('abc' FOR 2)", false);
  Evaluate(right.get(), nullptr, owner);
  EXPECT_EQ(right->Size, 3);
  // REPEAT sizes by the operand's size, not its text.
  TExpTreePtr repeat = Verified("REPEAT(Name FOR 2)", false);
  TRow row{{"Name", expval::Str("ab")}};
  Evaluate(repeat.get(), &row, owner);
  // Name is 20 characters wide, so the size is 2 * 20 + 1 = 41, while the text itself has only
  // four.
  EXPECT_EQ(repeat->Size, 41);
  EXPECT_EQ(repeat->GetValueText(), "abab");
}

TEST(ExpEvaluator, ColumnWithoutCallbackIsAnInternalError) {
  TExpTreePtr t = Verified("Qty = 1");
  // Caught by hand instead of with EXPECT_THROW, because the code, message and position in the
  // exception are checked too.
  try {
    EvaluateExpression(t.get(), nullptr, nullptr, 0, nullptr);
    FAIL() << "no error";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, 11949);
    EXPECT_EQ(e.ContextMessage, "Internal error: Column \"Qty\" specified illegally");
    EXPECT_EQ(e.ContextLine, 0);
    EXPECT_EQ(e.ContextColumn, 0);
  }
}

TEST(ExpEvaluator, ClockIsInjected) {
  const TDateTime at = EncodeDate(2024, 3, 10) + EncodeTime(13, 45, 10, 250);
  // The lambda holds its own copy of the time, so the clock doesn't depend on the local variable.
  SetExpressionClock([at] { return at; });
  EXPECT_EQ(Value("CURRENT_DATE"), "D:" + IntToStr(DateTimeToDayNumber(at)));
  // 13:45:10.250 as milliseconds since midnight, 49510250.
  EXPECT_EQ(Value("CURRENT_TIME"), "M:" + IntToStr(((13 * 60 + 45) * 60 + 10) * 1000 + 250));
  TExpTreePtr stamp = Verified("CURRENT_TIMESTAMP", false);
  TTestOwner owner;
  Evaluate(stamp.get(), nullptr, owner);
  EXPECT_EQ(stamp->GetValueDouble(), DateTimeToTimeStampMSecs(at));
  // Puts the default clock back; the next check shows that the fixed date is no longer used.
  SetExpressionClock(nullptr);
  EXPECT_NE(Value("CURRENT_DATE"), "D:" + IntToStr(DateTimeToDayNumber(at)));

  const String guid = Value("CURRENT_GUID");
  // Two characters are the type prefix S:, and 38 are the 36 of the GUID plus its braces. This
  // stops the test on a wrong length, because the lines below index into the text.
  ASSERT_EQ(guid.size(), 2u + 38u) << guid;
  EXPECT_EQ(guid[2], '{');
  EXPECT_EQ(guid.back(), '}');
}

namespace {

// Accepts only the value 2 as the left operand of IN, and counts its calls so the test can tell
// that the query was really asked.
class TFakeQuery : public IExpQuery {
 public:
  bool ApplySubQueryFilter(TExpToken* inNode) override {
    ++Calls;
    return inNode->GetArgument(0)->GetValueInteger() == 2;
  }
  int Calls = 0;
};

class TFakeSource : public IExpColumnSource {
 public:
  bool IsQuerySourceTable() const override { return true; }
  String GetSourceTableName() const override { return "t"; }
  bool TextSearch(SmallInt field, const String& name, Integer size, const Byte* value, const String& text) override {
    // Joins all the arguments in one text, so a single comparison checks them. The value is read
    // as zero-terminated text.
    Seen = name + "/" + IntToStr(field) + "/" + IntToStr(size) + "/" + reinterpret_cast<const char*>(value) + "/" + text;
    return true;
  }
  Integer TextOccurs(SmallInt, const String&, Integer length, const Byte*, const String&) override { return length; }
  // Nonzero, so it can be told apart from the 0 that the function gives without a source.
  Integer GetLastAutoIncValue() override { return 41; }
  String Seen;
};

}  // namespace

TEST(ExpEvaluator, SubQueriesAndColumnSources) {
  using namespace exptest;
  TFakeQuery query;
  for (const auto& [code, value, expected] :
       std::vector<std::tuple<Byte, Integer, Word>>{{opInSubQuery, 2, 1}, {opInSubQuery, 3, 0}, {opNotInSubQuery, 3, 1}}) {
    // The column token only carries the query. No callback is passed below, so reading it as an
    // ordinary column would raise an internal error instead.
    TExpToken* holder = Column("sub");
    holder->Query = &query;
    TExpTreePtr in(WithArgs(tkExtendedOperator, code, "IN", {IntConst(value, "v"), holder}));
    // Set by hand because this tree is built from tokens and doesn't go through Verified.
    in->DataType = kBoolean;
    EvaluateExpression(in.get(), nullptr, nullptr, 0, nullptr);
    // The query says yes to 2 and no to 3; NOT IN reverses the answer, so 3 gives 1 there.
    EXPECT_EQ(in->GetValueWord(), expected);
  }
  EXPECT_EQ(query.Calls, 3);

  TFakeSource source;
  TExpTreePtr search = Verified("TEXTSEARCH('word' IN Name)", false);
  // The searched column is the second argument; the word comes first.
  TExpToken* column = search->GetArgument(1);
  column->ColumnSource = &source;
  column->FieldNumber = 3;
  TRow row{{"Name", expval::Str("some words")}};
  TTestOwner owner;
  Evaluate(search.get(), &row, owner);
  EXPECT_EQ(search->GetValueWord(), 1);
  EXPECT_EQ(source.Seen, "Name/3/20/some words/word");
  // Without a source the search has nothing to ask and gives false instead of an error.
  column->ColumnSource = nullptr;
  Evaluate(search.get(), &row, owner);
  EXPECT_EQ(search->GetValueWord(), 0);

  TExpTreePtr last(WithArgs(tkFunction, fnLastAutoInc, "LASTAUTOINC", {StrConst("t")}));
  EvaluateExpression(last.get(), nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(last->GetValueInteger(), 0);
  // LASTAUTOINC takes the source from the function node itself, where TEXTSEARCH takes it from its
  // column argument.
  last->ColumnSource = &source;
  EvaluateExpression(last.get(), nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(last->GetValueInteger(), 41);
}

namespace {

// Installs one custom function for the test and records what the hook received.
class CustomFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loader must be set before LoadFunctions, which calls it to get the definitions. It fills
    // the entries from index 0 and reports how many there are.
    Engine()->SetFunctionLoader([](Word& count, TCustomFunctionEntries& entries, Integer) {
      auto def = std::make_unique<TCustomFunctionDef>();
      def->Name = "MyFn";
      def->ResultType = FIELD_TYPE_INTEGER;
      def->ParamCount = 5;
      def->Params[0] = {FIELD_TYPE_STRING, 0};
      def->Params[1] = {FIELD_TYPE_INTEGER, 0};
      def->Params[2] = {FIELD_TYPE_STRING, 0};
      // The third and fourth parameters differ only in the fixed-length subtype, which decides
      // whether trailing blanks are kept.
      def->Params[3] = {FIELD_TYPE_STRING, FIELD_SUBTYPE_FIXED_CHAR};
      def->Params[4] = {FIELD_TYPE_STRING, 0};
      entries[0] = std::move(def);
      count = 1;
    });
    Engine()->LoadFunctions();
    // The hook captures the fixture, so TearDown must remove it before the fixture goes away.
    Engine()->SetOnCustomFunction([this](const String& name, Integer count, const Byte* const* descs, Integer high,
                                         const Byte* data, Byte type, Integer& size,
                                         std::optional<std::vector<Byte>>& result) {
      Name = name;
      Count = count;
      High = high;
      ResultType = type;
      // The same tree may be evaluated more than once in a test, and only the last call's
      // descriptors are wanted.
      Descs.clear();
      for (Integer i = 0; i <= high; ++i) {
        if (descs[i] == nullptr) continue;
        Descs.push_back(ReadFieldDesc(descs[i]));
        // Ends as the last used slot plus one. If it equals the number of descriptors, there is no
        // gap among them.
        NonNil = i + 1;
      }
      // Needs at least one parameter; the function defined in SetUp has five.
      const TFieldDesc& lastDesc = Descs.back();
      // The block is copied up to the end of the last parameter: its offset, one flag byte and its
      // size.
      Data.assign(data, data + lastDesc.Offset + lastDesc.PhysicalSize + 1);
      if (Throw) throw Exception("failed");
      if (Answer) {
        // The integer 42 as four bytes, lowest first. If Answer is false the result stays empty
        // and the function's value is NULL.
        result = std::vector<Byte>{42, 0, 0, 0};
        size = 4;
      }
    });
  }
  void TearDown() override {
    Engine()->SetOnCustomFunction(nullptr);
    Engine()->FreeFunctions();
    Engine()->SetFunctionLoader(nullptr);
  }

  String Name;
  Integer Count = 0, High = 0, NonNil = 0;
  Byte ResultType = 0;
  std::vector<TFieldDesc> Descs;
  std::vector<Byte> Data;
  bool Throw = false;
  bool Answer = true;
};

}  // namespace

TEST_F(CustomFunctionTest, ParameterBlockByteByByte) {
  // Constants and columns are mixed on purpose: a constant is named Param_ with its position, a
  // column by its own name with the position after it.
  TExpTreePtr t = Verified("myfn('hi  ', Qty, Name, Code, '')", false);
  // Qty is left out of the row, so its parameter arrives as NULL.
  TRow row{{"Name", expval::Str("ab  ")}, {"Code", expval::Str("x  ")}};
  TTestOwner owner;
  Evaluate(t.get(), &row, owner);
  ASSERT_FALSE(t->IsNull);
  EXPECT_EQ(t->GetValueInteger(), 42);
  // The hook gets the name in capitals, though it is defined as MyFn and called as myfn.
  EXPECT_EQ(Name, "MYFN");
  EXPECT_EQ(Count, 5);
  EXPECT_EQ(High, 1023);
  EXPECT_EQ(NonNil, 5);
  EXPECT_EQ(ResultType, FIELD_TYPE_INTEGER);

  // A parameter takes one flag byte and then its value, so the next offset is the last one plus 1
  // plus the size: 0 + 1 + 5 = 6, 6 + 1 + 4 = 11, 11 + 1 + 21 = 33, 33 + 1 + 6 = 40.
  const struct {
    const char* name;
    Byte type;
    Byte subType;
    Word size;
    Word offset;
  } expected[] = {
      {"Param_1", FIELD_TYPE_STRING, 0, 5, 0},
      {"_Qty_2", FIELD_TYPE_INTEGER, 0, 4, 6},
      {"_Name_3", FIELD_TYPE_STRING, 0, 21, 11},
      {"_Code_4", FIELD_TYPE_STRING, FIELD_SUBTYPE_FIXED_CHAR, 6, 33},
      {"Param_5", FIELD_TYPE_STRING, 0, 1, 40},
  };
  ASSERT_EQ(Descs.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Descs[i].FieldNo, static_cast<SmallInt>(i + 1));
    EXPECT_EQ(Descs[i].FieldName, expected[i].name);
    EXPECT_EQ(Descs[i].DataType, expected[i].type);
    EXPECT_EQ(Descs[i].SubType, expected[i].subType);
    EXPECT_EQ(Descs[i].PhysicalSize, expected[i].size);
    EXPECT_EQ(Descs[i].Offset, expected[i].offset);
  }
  // The length is given explicitly because the compared bytes include zeros.
  const auto text = [&](size_t offset, size_t n) { return String(reinterpret_cast<const char*>(&Data[offset]), n); };
  // The last parameter starts at 40 and takes a flag and one byte, which makes 42.
  ASSERT_EQ(Data.size(), 42u);
  // The flag byte before a value is 1 if there is one and 0 for NULL.
  EXPECT_EQ(Data[0], 1);
  EXPECT_EQ(text(1, 5), String("hi\0\0\0", 5));  // trailing blanks removed
  EXPECT_EQ(Data[6], 0);                          // Qty is NULL
  EXPECT_EQ(Data[11], 1);
  EXPECT_EQ(text(12, 4), String("ab\0\0", 4));
  EXPECT_EQ(Data[33], 1);
  EXPECT_EQ(text(34, 4), String("x  \0", 4));  // fixed-length text keeps them
  EXPECT_EQ(Data[40], 0);                     // an empty text is NULL

  // A column's source names its parameter when the function node has one.
  TFakeSource source;
  t->ColumnSource = &source;
  t->GetArgument(2)->ColumnSource = &source;
  Evaluate(t.get(), &row, owner);
  // The prefix is the table name from the source. Code has no source of its own, so its prefix
  // stays empty.
  EXPECT_EQ(Descs[2].FieldName, "t_Name_3");
  EXPECT_EQ(Descs[3].FieldName, "_Code_4");
}

TEST_F(CustomFunctionTest, FailuresGiveNull) {
  TExpTreePtr t = Verified("myfn('a', 1, 'b', 'c', 'd')", false);
  TTestOwner owner;
  Throw = true;
  // The exception from the hook must not leave the evaluation; it only makes the value NULL.
  Evaluate(t.get(), nullptr, owner);
  EXPECT_TRUE(t->IsNull);
  Throw = false;
  Answer = false;
  Evaluate(t.get(), nullptr, owner);
  EXPECT_TRUE(t->IsNull);
  Answer = true;
  // The same tree gives a value again, so a NULL from an earlier failure doesn't stick to the
  // node.
  Evaluate(t.get(), nullptr, owner);
  EXPECT_FALSE(t->IsNull);
}

// The deepest tree the parser accepts must not exhaust the stack of any routine that walks it.
TEST(ExpEvaluator, DeepestParsedTreeIsWalkedSafely) {
  String text = "1";
  // Each addition nests the tree one level deeper. With MaxExpParseDepth - 1 additions there are
  // MaxExpParseDepth ones to add up, so the sum equals the limit.
  for (Integer i = 0; i < MaxExpParseDepth - 1; ++i) text += " + 1";
  TExpTreePtr tree = Verified(text, false);
  TTestOwner owner;
  Evaluate(tree.get(), nullptr, owner);
  EXPECT_EQ(tree->GetValueInteger(), MaxExpParseDepth);
  TExpTreePtr copy(CopyExpTree(tree.get()));
  EXPECT_TRUE(SameExpTree(tree.get(), copy.get()));
  TExpTreePtr prepared(PrepareExpTree(tree.get(), 0, &TTestOwner::Callback, &owner, false, false));
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(prepared->GetValueInteger(), MaxExpParseDepth);
  // The tree must be written without added parentheses and with the same spacing, or the lengths
  // would differ.
  EXPECT_EQ(ExpTreeToText(tree.get()).size(), text.size());
  std::vector<Byte> bytes;
  EXPECT_GT(WriteExpTree(tree.get(), bytes), 0);
}
