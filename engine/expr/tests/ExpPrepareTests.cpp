/*
 * Exercises the step that rewrites a parsed expression tree before it is evaluated: trailing
 * wildcards become prefix comparisons and operands without columns become constants. The tests
 * turn text into a tree with Verified, prepare it, then inspect the node layout, the constants, or
 * the word that Evaluate leaves in the root. The copying and in-place variants are compared
 * through a full node dump, and prepared trees are compared with their sources row by row.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/text/ValueText.h"
#include "engine/expr/ExpPrepare.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/DateTime.h"
#include "engine/expr/testsupport/ExpEvalHelpers.h"
#include "engine/expr/tests/ExpTestTrees.h"

using namespace expeval;

namespace {

// Returns a separate tree, so the caller keeps its source and may still evaluate it. The owner
// lives only for this call.
TExpTreePtr Prepared(TExpToken* tree, bool caseInsensitive = false, bool noPartial = false) {
  TTestOwner owner;
  return TExpTreePtr(PrepareExpTree(tree, 0, &TTestOwner::Callback, &owner, caseInsensitive, noPartial));
}

// kind/code/prefix/flag and the right operand's constant text, e.g. "3/3/2/0 'Sm'".
String Shape(const TExpToken* t) {
  // The numbers tell the rewritten forms apart: Name = 'Sm*' gives 3/3/2/0, a kind 3 node with the
  // code of =, a prefix of two characters and the case-insensitive flag off.
  String s = IntToStr(t->Kind) + "/" + IntToStr(t->Code) + "/" + IntToStr(t->PrefixLength) + "/" +
             IntToStr(t->CaseInsensitive ? 1 : 0);
  const TExpToken* right = t->Right != nullptr ? t->Right : t->GetArgument(1);
  if (right != nullptr && right->Kind == tkConstant) s += " " + expval::Describe(*right);
  return s;
}

}  // namespace

// A trailing run of wildcards is cut off and the rest counted as a prefix, so 'Sm**' gives Sm with
// length 2, while a wildcard elsewhere, as in 'S*m', prevents that. With noPartial the star is
// plain text and the prefix length is 0. A pattern of wildcards alone has no prefix, so the right
// operand becomes logical 1. UPPER on both sides sets the flag and leaves an upper-case constant.
TEST(ExpPrepare, PrefixComparisons) {
  // The C++ literals double each backslash. The pattern ab\%% holds an escaped percent sign and
  // then a wildcard, hence the prefix ab% of length 3; in \% the only percent sign is escaped, so
  // the LIKE stays.
  const struct {
    const char* text;
    bool caseInsensitive;
    bool noPartial;
    const char* shape;
  } cases[] = {
      {"Name = 'smith'", true, false, "3/3/0/1 S:smith"},
      {"Name = 'smith'", false, false, "2/3/0/0 S:smith"},
      {"Name = 'Sm*'", false, false, "3/3/2/0 S:Sm"},
      {"Name <> 'Sm**'", false, false, "3/4/2/0 S:Sm"},
      {"Name = 'Sm*'", false, true, "3/3/0/0 S:Sm*"},
      {"Name = 'S*m'", false, false, "2/3/0/0 S:S*m"},
      {"Name = '*'", false, false, "2/3/0/0 L:1"},
      {"Name <> '*'", false, false, "2/4/0/0 L:1"},
      {"Name LIKE 'ab%'", false, false, "3/3/2/0 S:ab"},
      {"Name NOT LIKE 'ab%%'", true, false, "3/4/2/0 S:ab"},
      {"Name LIKE 'a_b%'", false, false, "4/28/0/0 S:a_b%"},
      {"Name LIKE '%ab'", false, false, "4/28/0/0 S:%ab"},
      {"Name LIKE 'ab\\%%' ESCAPE '\\'", false, false, "3/3/3/0 S:ab%"},
      {"Name LIKE '\\%' ESCAPE '\\'", false, false, "4/28/0/0 S:\\%"},
      // An escaped escape inside the prefix stands for itself once.
      {"Name LIKE 'a\\\\b%' ESCAPE '\\'", false, false, "3/3/3/0 S:a\\b"},
      {"Name LIKE '%'", false, false, "2/3/0/0 L:1"},
      {"UPPER(Name) LIKE UPPER('ab%')", false, false, "3/3/2/1 S:AB"},
      {"UPPER(Name) = UPPER('ab')", false, false, "2/3/0/1 S:AB"},
  };
  for (const auto& c : cases) {
    TExpTreePtr tree = Verified(c.text);
    TExpTreePtr p = Prepared(tree.get(), c.caseInsensitive, c.noPartial);
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_EQ(Shape(p.get()), c.shape) << c.text;
    // This form works from Left and Right, so a rewritten LIKE must not keep its operands in
    // Arguments as well.
    if (p->Kind == tkCompareOperator) {
      EXPECT_TRUE(p->Arguments.empty()) << c.text;
    }
  }
  // What the prepared forms then decide.
  const struct {
    const char* text;
    bool caseInsensitive;
    const char* name;
    Word result;
  } runs[] = {
      {"Name = 'smith'", true, "SMITH", 1}, {"Name = 'Sm*'", false, "Smythe", 1}, {"Name = 'Sm*'", false, "sm", 0},
      {"Name = '*'", false, "x", 1},         {"Name <> '*'", false, "x", 0},       {"Name LIKE 'ab\\%%' ESCAPE '\\'", false, "ab%c", 1},
  };
  // Name = 'Sm*' accepts Smythe because only two characters are compared, and rejects sm because
  // case still counts with the flag off.
  for (const auto& r : runs) {
    TExpTreePtr tree = Verified(r.text);
    TExpTreePtr p = Prepared(tree.get(), r.caseInsensitive);
    TRow row{{"Name", expval::Str(r.name)}};
    TTestOwner owner;
    Evaluate(p.get(), &row, owner);
    EXPECT_EQ(p->GetValueWord(), r.result) << r.text << " with " << r.name;
  }
}

// A constant may take the column's type only if its value survives unchanged. In 16 bits 100000
// would become -31072, and -5 in an unsigned word 65531, so a row holding that value would match
// by mistake; 1.5 would lose its fraction. Hence 5 becomes H:5 beside Small while 100000 stays
// I:100000.
TEST(ExpPrepare, FoldingKeepsWhatTheComparisonMeans) {
  const struct {
    const char* text;
    const char* constant;
    bool matchesOperand;
  } cases[] = {
      {"Small = 5", "H:5", true},
      {"Big = 3", "J:3", true},
      {"Qty = 2.0", "I:2", true},
      {"Price > 2", "F:2", true},
      {"Amount > 1", "B:1/2", true},
      // Not exact in the column's type: the constant keeps its own.
      {"Small = 100000", "I:100000", false},
      {"W = -5", "I:-5", false},
      {"Qty = 1.5", "F:1.5", false},
      {"Qty = 2 * 3", "I:6", true},
  };
  for (const auto& c : cases) {
    TExpTreePtr tree = Verified(c.text);
    TExpTreePtr p = Prepared(tree.get());
    ASSERT_EQ(p->Right->Kind, tkConstant) << c.text;
    EXPECT_EQ(expval::Describe(*p->Right), c.constant) << c.text;
    EXPECT_FALSE(p->Right->Converted) << c.text;
    EXPECT_EQ(ConstantMatchesOperandType(p->Left, p->Right), c.matchesOperand) << c.text;
  }
  // No column occurs in this tree, so folding reaches the root: 1 = 2 is false, NOT makes it true,
  // and one logical constant remains.
  TExpTreePtr notTree = Verified("NOT (1 = 2)");
  TExpTreePtr folded = Prepared(notTree.get());
  EXPECT_EQ(folded->Kind, tkConstant);
  EXPECT_EQ(expval::Describe(*folded), "L:1");
  // Folding leaves the sides where they were written: -5 remains the left operand and the
  // comparison is not mirrored to Qty > -5.
  TExpTreePtr negative = Verified("-5 < Qty");
  TExpTreePtr p = Prepared(negative.get());
  EXPECT_EQ(p->Left->Kind, tkConstant);
  EXPECT_EQ(expval::Describe(*p->Left), "I:-5");
  EXPECT_EQ(p->Right->Kind, tkColumnName);
  // A column-free operand is evaluated once, when the tree is prepared.
  const TDateTime at = EncodeDate(2024, 3, 10);
  // The clock outlives this test, so it is cleared again before the checks; the date they find
  // must already be stored in the tree.
  SetExpressionClock([at] { return at; });
  TExpTreePtr now = Verified("Born < CURRENT_DATE");
  TExpTreePtr preparedNow = Prepared(now.get());
  SetExpressionClock(nullptr);
  EXPECT_EQ(preparedNow->Right->Kind, tkConstant);
  EXPECT_EQ(expval::Describe(*preparedNow->Right), "D:" + IntToStr(DateTimeToDayNumber(at)));
}

// The prepared tree must decide every record as the tree it came from.
TEST(ExpPrepare, PreparedAndUnpreparedAgree) {
  using namespace expval;
  // A column left out of a row reads as NULL. Small and W include the ends of their ranges, where
  // a constant forced into the column's type gives wrong answers: if -5 became 65531, W > -5 would
  // fail for 0.
  const TRow rows[] = {
      {{"Name", Str("abc")}, {"Qty", Int(1)}, {"Small", Small(5)}, {"W", WordV(0)}, {"Big", Large(3)},
       {"Price", Flt(1.5)}, {"Amount", BcdV("2.25")}, {"Born", DateV(738000)}, {"Active", Bool(true)}},
      {{"Name", Str("ab%d")}, {"Qty", Int(2)}, {"Small", Small(32767)}, {"W", WordV(65535)}, {"Big", Large(-7)},
       {"Price", Flt(2.5)}, {"Amount", BcdV("1.5")}, {"Born", DateV(739000)}, {"Active", Bool(false)}},
      {{"Name", Str("x")}, {"Qty", Int(3)}, {"Small", Small(-32768)}, {"Price", Flt(-1)}},
      {{"Name", Str("ABC")}, {"Qty", Int(7)}, {"Big", Large(3)}},
      {},  // every column NULL
  };
  // Several constants fall between possible column values. If 1.5 were rounded to 2, Qty = 1.5
  // would accept the second row; cut to 1, Qty < 1.5 would reject the first.
  const char* filters[] = {
      "Name LIKE 'ab%'",
      "Name NOT LIKE 'ab%'",
      "Name LIKE 'ab\\%%' ESCAPE '\\'",
      "UPPER(Name) LIKE UPPER('ab%')",
      "UPPER(Name) = UPPER('abc')",
      "Qty = 1.5",
      "Qty < 1.5",
      "Small = 100000",
      "Small < 100000",
      "Small = 5",
      "W = -5",
      "W > -5",
      "Big = 3.0",
      "Qty + 1 > 2 * 2",
      "NOT (Qty = 3) AND Active",
      "Price BETWEEN 1 AND 2.5",
      "Qty IN (1, 2 + 1, 7)",
      "Qty NOT IN (1, 2 + 1)",
      "Name IN ('abc', 'x' + '')",
      "SUBSTRING(Name FROM 2 FOR 2) = 'bc'",
      "CASE WHEN Qty > 1 THEN 'big' ELSE 'small' END = 'big'",
      "CASE Qty WHEN 1 THEN 'one' WHEN 7 THEN 'seven' END = 'seven'",
      "IF(Qty > 2, 'a', 'b') = 'a'",
      "COALESCE(Qty, 0) + 1 > 2",
      "Amount > 1.5",
      "Amount = 2.25",
      "Born < '2024-01-01'",
      "Qty * 2.5 > 5",
      "NULLIF(Qty, 2) IS NULL",
      "LENGTH(Name) > 2 AND Qty < 10",
      "-5 < Qty OR Name = 'x'",
      "Price * 2 >= 3",
  };
  for (const char* text : filters) {
    TExpTreePtr tree = Verified(text);
    TExpTreePtr prepared = Prepared(tree.get());
    ASSERT_NE(prepared, nullptr) << text;
    for (size_t i = 0; i < std::size(rows); ++i) {
      TTestOwner owner;
      Evaluate(tree.get(), &rows[i], owner);
      Evaluate(prepared.get(), &rows[i], owner);
      EXPECT_EQ(prepared->GetValueWord(), tree->GetValueWord()) << text << " on row " << i;
    }
  }
}

namespace {

// Every field of every node, and whether each operand points back at its parent.
String Dump(const TExpToken* t, const TExpToken* parent = nullptr) {
  if (t == nullptr) return "-";
  String s = "(" + IntToStr(t->Kind) + "/" + IntToStr(t->Code) + " '" + t->Text + "' " + IntToStr(t->Line) + ":" +
             IntToStr(t->Column) + " " + t->ColumnName + "." + t->TableQualifier + "#" + IntToStr(t->FieldNumber) +
             " t" + IntToStr(t->DataType) + "/" + IntToStr(t->SubType) + "/" + IntToStr(t->Size) + "/" +
             IntToStr(t->Scale) + " n" + IntToStr(t->IsNull) + " c" + IntToStr(t->Converted) + " p" +
             IntToStr(t->PrefixLength) + " i" + IntToStr(t->CaseInsensitive) + " o" +
             IntToStr(t->OptimizationLevel) + " e" + IntToStr(t->EstimatedRecords) + "/" +
             IntToStr(t->EstimatedCost) + " d" + IntToStr(t->ChainDepth) + " r" + IntToStr(t->Reserved) +
             " cap" + IntToStr(t->GetValueCapacity());
  // The root must have no parent, through the default argument; each level below passes its own
  // node. An operand that was moved without updating Parent is marked here.
  if (t->Parent != parent) s += " WRONG-PARENT";
  if (t->OuterSource != nullptr || t->ColumnSource != nullptr || t->CustomFunction != nullptr || t->Query != nullptr)
    s += " POINTERS";
  if (t->LeftOffset != 0 || t->RightOffset != 0 || t->ArgumentsOffset != 0 || t->WritePosition != 0 ||
      t->ReadPosition != 0)
    s += " POSITIONS";
  // Limiting Size to the value buffer keeps the loop from reading past it, and a negative size
  // gives no bytes.
  const Integer bytes = std::clamp<Integer>(t->Size, 0, t->GetValueCapacity());
  s += " v";
  for (Integer i = 0; i < bytes; ++i) s += IntToStr(t->GetValue()[i]) + ",";
  s += " L" + Dump(t->Left, t) + " R" + Dump(t->Right, t) + " A[";
  for (const TExpToken* a : t->Arguments) s += Dump(a, t) + ";";
  return s + "])";
}

}  // namespace

// The filters prepare their own parsed trees in place: node for node what a copy would be.
TEST(ExpPrepare, InPlaceMakesTheSameTreeAsACopy) {
  const char* filters[] = {
      "Name = 'smith'", "Name = 'Sm*'", "Name <> 'Sm**'", "Name = 'S*m'", "Name = '*'", "Name LIKE 'ab%'",
      "Name NOT LIKE 'ab%%'", "Name LIKE 'a_b%'", "Name LIKE 'ab\\%%' ESCAPE '\\'", "Name LIKE '%'",
      "UPPER(Name) LIKE UPPER('ab%')", "UPPER(Name) = UPPER('ab')", "Small = 5", "Small = 100000", "W = -5",
      "Qty = 2 * 3", "Amount > 1", "NOT (1 = 2)", "-5 < Qty", "1 = 1", "Qty + 1 > 2 * 2", "NOT (Qty = 3) AND Active",
      "Price BETWEEN 1 AND 2.5", "Qty IN (1, 2 + 1, 7)", "Qty NOT IN (1, 2 + 1)", "Name IN ('abc', 'x' + '')",
      "SUBSTRING(Name FROM 2 FOR 2) = 'bc'", "CASE WHEN Qty > 1 THEN 'big' ELSE 'small' END = 'big'",
      "CASE Qty WHEN 1 THEN 'one' WHEN 7 THEN 'seven' END = 'seven'", "COALESCE(Qty, 0) + 1 > 2",
      "NULLIF(Qty, 2) IS NULL", "Qty IS NOT NULL", "Born < CURRENT_DATE", "Active", "(Qty = 1) = (Small = 2)",
  };
  for (const char* text : filters)
    for (const bool caseInsensitive : {false, true})
      for (const bool noPartial : {false, true}) {
        // The text is parsed twice per round: the copy needs a source that stays alive, while the
        // in-place call takes over a temporary tree of its own.
        TExpTreePtr source = Verified(text);
        TExpTreePtr copy = Prepared(source.get(), caseInsensitive, noPartial);
        TTestOwner owner;
        TExpTreePtr inPlace(
            PrepareExpTreeInPlace(Verified(text), 0, &TTestOwner::Callback, &owner, caseInsensitive, noPartial));
        ASSERT_NE(inPlace, nullptr) << text;
        EXPECT_EQ(Dump(inPlace.get()), Dump(copy.get())) << text << " " << caseInsensitive << noPartial;
      }
  // A folding that fails leaves nothing behind, whatever was folded before it.
  for (const char* text : {"Qty > SQRT(-1)", "Qty IN (1 + 1, SQRT(-1))", "Name LIKE 'a%' AND Qty > SQRT(-1)"}) {
    TTestOwner owner;
    // SQRT(-1) has no column, so it is evaluated while preparing and the exception comes out of
    // this call, not out of a later Evaluate.
    EXPECT_THROW(PrepareExpTreeInPlace(Verified(text), 0, &TTestOwner::Callback, &owner, false, false), EInvalidOp)
        << text;
  }
}

// True needs at least one unescaped wildcard at the end and none before ordinary text, so S*m*
// fails. An escape of 0 means there is none. In a\*b* the first star is escaped and counts as
// text, while the last one is the trailing wildcard.
TEST(ExpPrepare, TrailingWildcards) {
  const struct {
    const char* text;
    char escape;
    bool result;
  } cases[] = {
      {"", 0, false},       {"*", 0, true},        {"**", 0, true},       {"Sm*", 0, true},     {"Sm**", 0, true},
      {"S*m", 0, false},    {"*ab", 0, false},     {"S*m*", 0, false},    {"abc", 0, false},    {"ab\\*", '\\', false},
      {"a\\*b*", '\\', true}, {"ab\\**", '\\', true}, {"\\*", '\\', false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasOnlyTrailingWildcards(c.text, '*', c.escape), c.result) << c.text;
}

// A unary minus does not count as NOT. NOT Active has no written literal and still reports a
// constant, so the verified tree of a bare Boolean column contains one. In Qty + SUM(Qty) the
// first Qty lies outside the aggregate.
TEST(ExpPrepare, Predicates) {
  const struct {
    const char* text;
    bool hasNot, column, columnOutsideAggregate, constant, textSearch, aggregate;
  } cases[] = {
      {"NOT Active", true, true, true, true, false, false},
      {"-Qty > 1", false, true, true, true, false, false},
      {"SUM(Qty) > 1", false, true, false, true, false, true},
      {"Qty + SUM(Qty) > 1", false, true, true, true, false, true},
      {"TEXTSEARCH('a' IN Name)", false, true, true, true, true, false},
      {"CURRENT_DATE > '2024-01-01'", false, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    TExpTreePtr t = Verified(c.text);
    EXPECT_EQ(ContainsNot(t.get()), c.hasNot) << c.text;
    EXPECT_EQ(ReferencesColumn(t.get()), c.column) << c.text;
    EXPECT_EQ(ReferencesColumnOutsideAggregate(t.get()), c.columnOutsideAggregate) << c.text;
    EXPECT_EQ(ContainsConstant(t.get()), c.constant) << c.text;
    EXPECT_EQ(ContainsTextSearch(t.get()), c.textSearch) << c.text;
    EXPECT_EQ(ContainsAggregate(t.get()), c.aggregate) << c.text;
  }
  EXPECT_FALSE(ReferencesColumn(nullptr));
  // A prepared aggregate comparison (kind 3) is not searched for aggregates.
  TExpTreePtr prefix = Verified("MIN(Name) = 'a*'");
  EXPECT_TRUE(ContainsAggregate(prefix.get()));
  EXPECT_FALSE(ContainsAggregate(Prepared(prefix.get()).get()));
}

TEST(ExpPrepare, FindersAndRewrites) {
  TExpTreePtr t = Verified("1 < Qty AND Name = 'x'");
  EXPECT_EQ(FindFirstColumn(t.get())->ColumnName, "Qty");
  EXPECT_EQ(LastSourceToken(t.get())->Text, "'x'");
  EXPECT_EQ(FindFirstColumn(Verified("1 = 2").get()), nullptr);

  TExpToken* less = t->Left;
  // Mirroring swaps the operands and turns the code, so 1 < Qty becomes Qty > 1.
  // MirrorOperatorCode turns the code alone, so after it the node means Qty < 1.
  MirrorComparison(less);
  EXPECT_EQ(less->Code, opGreater);
  EXPECT_EQ(exptest::Dump(less), "<(Qty,1)");  // the text stays as written
  MirrorOperatorCode(less);
  EXPECT_EQ(less->Code, opLess);

  // Operands of different parents exchange places; siblings stay.
  TExpToken* qty = less->Left;
  TExpToken* x = t->Right->Right;
  // The nodes themselves move: qty still points at the Qty node, which now hangs below the = node.
  // It then shares that parent with x, so the next swap changes nothing.
  SwapSubtrees(qty, t->Right->Left);
  EXPECT_EQ(exptest::Dump(t.get()), "AND(<(Name,1),=(Qty,'x'))");
  EXPECT_EQ(qty->Parent, t->Right);
  SwapSubtrees(qty, x);
  EXPECT_EQ(exptest::Dump(t.get()), "AND(<(Name,1),=(Qty,'x'))");

  TExpToken* combined = nullptr;
  // With nothing combined yet, the given tree becomes the result as it is; the next call puts a
  // Boolean AND above both. Freeing the result also clears the pointer, so the second free is a
  // call on null.
  AndExpTree(combined, exptest::IntConst(1, "1"));
  EXPECT_EQ(exptest::Dump(combined), "1");
  AndExpTree(combined, exptest::IntConst(2, "2"));
  EXPECT_EQ(exptest::Dump(combined), "AND(1,2)");
  EXPECT_EQ(combined->Code, opAnd);
  EXPECT_EQ(combined->DataType, FIELD_TYPE_BOOLEAN);
  FreeExpTree(combined);
  EXPECT_EQ(combined, nullptr);
  FreeExpTree(combined);
  EXPECT_EQ(CopyExpTree(nullptr), nullptr);
}

TEST(ExpPrepare, AggregateCodes) {
  const struct {
    const char* name;
    Byte code;
  } cases[] = {{"sum", 21}, {"Sum", 21}, {"RUNSUM", 22}, {"count", 23}, {"MIN", 24},
               {"max", 25}, {"Avg", 26}, {"STDDEV", 27}, {"TOTAL", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(AggregateCode(c.name), c.code) << c.name;
}
