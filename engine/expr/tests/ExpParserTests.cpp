/*
 * Feeds expression texts to TExpressionParser and checks what comes back: the tree printed in
 * prefix form, the kind, code, type and size of single nodes, or the syntax error with its line
 * and column. Parse reads one expression under a set of pf flags and may stop before the end of
 * the text, while ParseFilter insists on consuming it all. Sub-queries and parameters go through
 * an owner object, played here by a fake that records the calls. Custom functions live in the
 * engine, so their test loads them and removes them again before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/expr/testsupport/ExpParseHelpers.h"

using namespace exptest;

namespace {

// The usual flag set: predicates are allowed, but aggregates, a bare star, parameters, sub-queries
// and qualified names are refused.
constexpr Byte kFilter = pfPredicates;
constexpr Byte kAll = pfAggregates | pfStar | pfPredicates | pfParameters | pfSubQueries | pfQualifiedNames;

// Returns the error raised while parsing, or an empty TSyntaxError when there was none. A tree
// that does parse is released at once.
TSyntaxError ParseError(const String& text, Byte flags) {
  return CaptureError([&] { Parse(text, flags); });
}

// Like ParseError, but through ParseFilter, where text left over after the expression is an error
// as well. The parser has no owner, so this suits only texts without sub-queries and parameters.
TSyntaxError FilterError(const String& text) {
  return CaptureError([&] {
    TExpressionParser p(nullptr);
    p.ErrorCode = 10051;
    // The closing words of each message, as in "Missing ) in filter expression".
    p.Context = "filter expression";
    // Takes ownership of the tree, so an accepted text leaves nothing allocated.
    TExpTreePtr tree(p.ParseFilter(text));
  });
}

}  // namespace

TEST(ExpParser, TreesOfTheGrammar) {
  // The nesting in the dump shows precedence and grouping: "a + b * c - d" multiplies first and
  // then goes left to right, giving -(+(a,*(b,c)),d). The dump also shows what the parser fills in
  // or rewrites. RTRIM(a) gains a blank as its first argument, CASE x WHEN 1 becomes the condition
  // =(x,1), and a CASE without ELSE ends its THEN list with NULL. With flags 0, LIKE is still
  // accepted as the condition inside IF, though it is refused at the top level.
  const struct {
    Byte flags;
    const char* text;
    const char* tree;
  } cases[] = {
      {kFilter, "a = 1 AND NOT b > 2 OR c LIKE 'x%'", "OR(AND(=(a,1),NOT(>(b,2))),LIKE(c,'x%'))"},
      {kFilter, "a + b * c - d", "-(+(a,*(b,c)),d)"},
      {kFilter, "(a + b) * c / d MOD 2", "MOD(/(*(+(a,b),c),d),2)"},
      {kFilter, "a || b | | c", "| |(||(a,b),c)"},
      {kFilter, "-a + +1", "+(-a(a),+1(1))"},
      {kFilter, "NOT NOT", "NOT(NOT)"},
      {kFilter, "[LEFT] = \"a b\"", "=(LEFT,a b)"},
      {kFilter, "a IS NULL OR a IS NOT NULL", "OR(IS NULL(a,NULL),IS NOT NULL(a,NULL))"},
      {kFilter, "a NOT BETWEEN 1 AND 2 AND b IN (1, 2)", "AND(NOT BETWEEN(a,1,2),IN(b,1,2))"},
      {kFilter, "a NOT LIKE 'x' ESCAPE '!'", "NOT LIKE(a,'x','!')"},
      {kFilter, "a NOT IN ('x')", "NOT IN(a,'x')"},
      // A second comparison ends the expression.
      {kFilter, "a = 1 = 2", "=(a,1)"},
      {kFilter, "TRIM(LEADING 'x' FROM a)", "TRIM('x',a)"},
      {kFilter, "RTRIM(a)", "RTRIM(' ',a)"},
      {kFilter, "EXTRACT(MONTH FROM d)", "EXTRACT(d)"},
      {kFilter, "SUBSTRING(a FROM 2 FOR 3) + SUBSTRING(a, 2)", "+(SUBSTRING(a,2,3),SUBSTRING(a,2))"},
      {kFilter, "REPLACE('a' WITH 'b' IN c)", "REPLACE('a','b',c)"},
      {kFilter, "CAST(a AS VARCHAR(10))", "CAST(a,10)"},
      {kFilter, "CAST(a, DECIMAL(10, 2))", "CAST(a,10,2)"},
      {kFilter, "ROUND(a TO 2) + TRUNC(b)", "+(ROUND(a,2),TRUNC(b))"},
      {kFilter, "PI + PI() + RAND + RAND(RANGE 10) + RAND(5)", "+(+(+(+(PI(),PI()),RAND()),RAND(10)),RAND(5))"},
      {kFilter, "COALESCE(a, b, NULL)", "COALESCE(a,b,NULL)"},
      {kFilter, "NULLIF(a, 1)", "NULLIF(a,1)"},
      {kFilter, "TEXTSEARCH('x' IN a)", "TEXTSEARCH('x',a)"},
      {0, "IF(a LIKE 'x' THEN 1 ELSE 2)", "IF(LIKE(a,'x'),1,2)"},
      {kFilter, "CASE x WHEN 1 THEN 'a' END", "CASE(WHEN(=(x,1)),THEN('a',NULL))"},
      {kFilter, "CASE WHEN a THEN 1 WHEN b THEN 2 ELSE 3 END", "CASE(WHEN(a,b),THEN(1,2,3))"},
      {pfAggregates, "COUNT(*) + SUM(a)", "+(COUNT(*),SUM(a))"},
      {pfStar, "*", "*"},
      {pfQualifiedNames, "t.a = [d/Tab.DAT].\"b\"", "=(t.a,Tab.b)"},
      {pfQualifiedNames | pfStar, "t.*", "t.*"},
      {kFilter, "''", "''"},
  };
  for (const auto& c : cases) {
    TExpTreePtr tree = Parse(c.text, c.flags);
    EXPECT_EQ(Dump(tree.get()), c.tree) << c.text;
  }
}

// Different spellings must end in the same code, as with "< >" and "><". IS NULL and IS NOT NULL
// become plain equality and inequality, which works only because the evaluator treats NULL as
// equal to NULL. MOD is a binary operator between operands but a function when written as a call,
// and TRIM's keyword selects the function code instead of becoming an argument.
TEST(ExpParser, OperatorCodesAndKinds) {
  const struct {
    const char* text;
    Byte kind;
    Byte code;
  } cases[] = {
      {"a = 1", tkBinaryOperator, opEqual},     {"a < > 1", tkBinaryOperator, opNotEqual},
      {"a >< 1", tkBinaryOperator, opNotEqual}, {"a <= 1", tkBinaryOperator, opLessEqual},
      {"a >= 1", tkBinaryOperator, opGreaterEqual}, {"a < 1", tkBinaryOperator, opLess},
      {"a > 1", tkBinaryOperator, opGreater},   {"a IS NULL", tkBinaryOperator, opEqual},
      {"a IS NOT NULL", tkBinaryOperator, opNotEqual}, {"a || b", tkBinaryOperator, opAdd},
      {"a MOD b", tkBinaryOperator, opMod},     {"MOD(a, b)", tkFunction, fnMod},
      {"-a", tkUnaryOperator, opNegate},        {"+a", tkUnaryOperator, opPlusSign},
      {"a LIKE 'x'", tkExtendedOperator, opLike}, {"a NOT LIKE 'x'", tkExtendedOperator, opNotLike},
      {"a BETWEEN 1 AND 2", tkExtendedOperator, opBetween}, {"a IN (1)", tkExtendedOperator, opInList},
      {"a NOT IN (1)", tkExtendedOperator, opNotInList}, {"TRIM(TRAILING 'x' FROM a)", tkFunction, fnRTrim},
      {"TRIM(BOTH 'x', a)", tkFunction, fnAllTrim}, {"EXTRACT(MSECOND, a)", tkFunction, fnExtractMSecond},
      {"pos(a IN b)", tkFunction, fnPosition},  {"CEIL(a)", tkFunction, fnCeiling},
      {"UCASE(a)", tkFunction, fnUpper},        {"lcase(a)", tkFunction, fnLower},
  };
  for (const auto& c : cases) {
    TExpTreePtr tree = Parse(c.text, kFilter);
    EXPECT_EQ(tree->Kind, c.kind) << c.text;
    EXPECT_EQ(tree->Code, c.code) << c.text;
  }
  // The operator's text and position are its own.
  TExpTreePtr tree = Parse("abc\n  < > 1", kFilter);
  EXPECT_EQ(tree->Text, "< >");
  EXPECT_EQ(tree->Line, 2);
  EXPECT_EQ(tree->Column, 3);
  // A comparison is typed Boolean by the parser itself, before anything is evaluated.
  EXPECT_EQ(tree->DataType, FIELD_TYPE_BOOLEAN);
}

TEST(ExpParser, Literals) {
  // A whole number gets the narrowest type that holds it: integer up to 2147483647, largeint up to
  // 9223372036854775807, then float. String sizes count the terminator, so 'abc' has 4. An empty
  // literal '' is NULL with size 1, while #0 is a real one-character string and not NULL.
  const struct {
    const char* text;
    Byte type;
    Integer size;
    bool isNull;
  } cases[] = {
      {"2147483647", FIELD_TYPE_INTEGER, 4, false},     {"2147483648", FIELD_TYPE_LARGEINT, 8, false},
      {"9223372036854775807", FIELD_TYPE_LARGEINT, 8, false},
      {"9223372036854775808", FIELD_TYPE_FLOAT, 8, false}, {"1.5e3", FIELD_TYPE_FLOAT, 8, false},
      {".5", FIELD_TYPE_FLOAT, 8, false},                {"'abc'", FIELD_TYPE_STRING, 4, false},
      {"''", FIELD_TYPE_STRING, 1, true},                {"#0", FIELD_TYPE_STRING, 2, false},
      {"#65", FIELD_TYPE_STRING, 2, false},              {"TRUE", FIELD_TYPE_BOOLEAN, 2, false},
      {"NULL", 0, 0, true},
  };
  for (const auto& c : cases) {
    TExpTreePtr t = Parse(c.text, kFilter);
    EXPECT_EQ(t->Kind, tkConstant) << c.text;
    EXPECT_EQ(t->DataType, c.type) << c.text;
    EXPECT_EQ(t->Size, c.size) << c.text;
    EXPECT_EQ(t->IsNull, c.isNull) << c.text;
  }
  // Digit runs of up to 18 are read in place, longer ones by the general conversion.
  const struct {
    const char* text;
    Byte type;
    Int64 value;
  } numbers[] = {
      {"0", FIELD_TYPE_INTEGER, 0},
      {"007", FIELD_TYPE_INTEGER, 7},
      {"2147483647", FIELD_TYPE_INTEGER, 2147483647},
      {"02147483648", FIELD_TYPE_LARGEINT, 2147483648LL},
      {"999999999999999999", FIELD_TYPE_LARGEINT, 999999999999999999LL},
      {"1000000000000000000", FIELD_TYPE_LARGEINT, 1000000000000000000LL},
  };
  // The last two rows lie on either side of the change of method: eighteen nines are read in
  // place, and the nineteen digits of 1000000000000000000 are not. The leading zero in 02147483648
  // must affect neither value nor type.
  for (const auto& n : numbers) {
    TExpTreePtr t = Parse(n.text, kFilter);
    EXPECT_EQ(t->DataType, n.type) << n.text;
    // The value is read with the getter that matches its type, since an integer literal occupies
    // only four bytes.
    EXPECT_EQ(n.type == FIELD_TYPE_INTEGER ? t->GetValueInteger() : t->GetValueInt64(), n.value) << n.text;
    // The node keeps the literal as typed, so "007" has the value 7 but still the text "007".
    EXPECT_EQ(t->Text, n.text);
  }
  EXPECT_EQ(Parse("2147483648", kFilter)->GetValueInt64(), 2147483648LL);
  EXPECT_DOUBLE_EQ(Parse("1.5e3", kFilter)->GetValueDouble(), 1500.0);
  // A doubled quote inside a literal stands for one quote.
  EXPECT_EQ(Parse("'It''s'", kFilter)->GetValueText(), "It's");
  // The single character is the terminator itself, so the text reads as empty although the node
  // has size 2.
  EXPECT_EQ(Parse("#0", kFilter)->GetValueText(), "");
  EXPECT_EQ(Parse("#65", kFilter)->GetValueText(), "A");
  EXPECT_EQ(Parse("FALSE", kFilter)->GetValueWord(), 0);
  EXPECT_EQ(Parse("true", kFilter)->GetValueWord(), 1);
}

// A zero marks what parsing alone does not settle: UPPER is known to be a string but has no size
// yet, and ABS has neither type nor size.
TEST(ExpParser, FunctionResultTypes) {
  const struct {
    const char* text;
    Byte type;
    Integer size;
  } cases[] = {
      {"LENGTH(a)", FIELD_TYPE_INTEGER, 4},      {"UPPER(a)", FIELD_TYPE_STRING, 0},
      {"CEILING(a)", FIELD_TYPE_LARGEINT, 8},    {"SQRT(a)", FIELD_TYPE_FLOAT, 8},
      {"CURRENT_DATE", FIELD_TYPE_DATE, 4},      {"CURRENT_TIME()", FIELD_TYPE_TIME, 4},
      {"CURRENT_TIMESTAMP", FIELD_TYPE_TIMESTAMP, 8}, {"CURRENT_GUID", FIELD_TYPE_STRING, 39},
      {"TEXTOCCURS('x', a)", FIELD_TYPE_WORD, 2}, {"EXTRACT(DAY FROM a)", FIELD_TYPE_INTEGER, 4},
      {"ABS(a)", 0, 0},
  };
  for (const auto& c : cases) {
    TExpTreePtr t = Parse(c.text, kFilter);
    EXPECT_EQ(t->Kind, tkFunction) << c.text;
    EXPECT_EQ(t->DataType, c.type) << c.text;
    EXPECT_EQ(t->Size, c.size) << c.text;
  }
  // The CASE operand is copied into each condition, not shared.
  TExpTreePtr c = Parse("CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END", kFilter);
  // CASE has two arguments, the list of conditions and the list of results. Both are function
  // nodes with codes of their own.
  const TExpToken* conditions = c->GetArgument(0);
  ASSERT_EQ(conditions->ArgumentCount(), 2);
  // Each condition needs its own copy of x, because a node hanging under two parents would be
  // released twice with the tree.
  EXPECT_NE(conditions->GetArgument(0)->Left, conditions->GetArgument(1)->Left);
  EXPECT_EQ(conditions->Code, fnCaseWhenList);
  EXPECT_EQ(c->GetArgument(1)->Code, fnCaseThenList);
}

// The argument count is one higher than the numbers written: VARCHAR(5) gives 2 and DECIMAL(10,2)
// gives 3. In a CAST the first place belongs to the value, and length and scale follow it.
TEST(ExpParser, DataTypes) {
  const struct {
    const char* text;
    Byte type;
    Byte subType;
    Integer arguments;
  } cases[] = {
      {"SMALLINT", FIELD_TYPE_SMALLINT, 0, 0},     {"word", FIELD_TYPE_WORD, 0, 0},
      {"INT", FIELD_TYPE_INTEGER, 0, 0},           {"INTEGER IDENTITY", FIELD_TYPE_INTEGER, 29, 0},
      {"AUTOINC", FIELD_TYPE_INTEGER, 29, 0},      {"LARGEINT", FIELD_TYPE_LARGEINT, 0, 0},
      {"NUMERIC", FIELD_TYPE_BCD, 0, 0},           {"DECIMAL(10,2)", FIELD_TYPE_BCD, 0, 3},
      {"FLOAT(8)", FIELD_TYPE_FLOAT, 0, 2},        {"MONEY", FIELD_TYPE_FLOAT, 21, 0},
      {"CHARACTER(5)", FIELD_TYPE_STRING, 31, 2},  {"CHAR(5)", FIELD_TYPE_STRING, 31, 2},
      {"VARCHAR(5)", FIELD_TYPE_STRING, 0, 2},     {"WIDECHAR(5)", FIELD_TYPE_STRING, 32, 2},
      {"GUID", FIELD_TYPE_STRING, 50, 0},          {"BINARY(4)", FIELD_TYPE_BYTES, 0, 2},
      {"VARBINARY(4)", FIELD_TYPE_VARBYTES, 0, 2}, {"DATE", FIELD_TYPE_DATE, 0, 0},
      {"TIME", FIELD_TYPE_TIME, 0, 0},             {"TIMESTAMP", FIELD_TYPE_TIMESTAMP, 0, 0},
      {"BIT", FIELD_TYPE_BOOLEAN, 0, 0},           {"LONGVARBINARY", FIELD_TYPE_BLOB, 0, 0},
      {"MEMO", FIELD_TYPE_BLOB, 22, 0},            {"GRAPHIC", FIELD_TYPE_BLOB, 26, 0},
  };
  for (const auto& c : cases) {
    TExpressionParser p(nullptr);
    // Hands over the text and settings that ParseExpression and ParseDataType rely on when called
    // directly, so it has to come first.
    SetUpFilterParser(p, c.text);
    TExpToken node;
    EXPECT_TRUE(p.ParseDataType(&node, 0, false)) << c.text;
    EXPECT_EQ(node.DataType, c.type) << c.text;
    EXPECT_EQ(node.SubType, c.subType) << c.text;
    EXPECT_EQ(node.ArgumentCount(), c.arguments) << c.text;
    // The type must be consumed completely, closing parenthesis included, with nothing left over.
    EXPECT_EQ(p.GetTokenKind(), etEnd) << c.text;
    // The node is a local variable, not the root of an owned tree, so its arguments are freed by
    // hand.
    for (TExpToken* a : node.Arguments) FreeExpTree(a);
  }
  TExpressionParser p(nullptr);
  SetUpFilterParser(p, "TEXT");
  TExpToken node;
  // With true as the last argument, an unknown type name is not an error: the call returns false
  // and leaves TEXT as the current token, so the caller can try something else. CAST(a AS TEXT),
  // by contrast, raises an error.
  EXPECT_FALSE(p.ParseDataType(&node, 0, true));
  EXPECT_TRUE(p.IsKeyword("TEXT"));
}

TEST(ExpParser, SyntaxErrors) {
  const struct {
    Byte flags;
    const char* text;
    TSyntaxError error;
  } cases[] = {
      {kFilter, "t.a", {"Invalid expression . found in filter expression", 1, 2}},
      {kFilter, "SUM(a)", {"Invalid expression SUM found in filter expression", 1, 1}},
      {kFilter, "*", {"Invalid expression * found in filter expression", 1, 1}},
      {kFilter, "?", {"Invalid expression ? found in filter expression", 1, 1}},
      {pfStar, "* = 1", {"Invalid expression * found in filter expression", 1, 1}},
      {pfStar | pfQualifiedNames, "a + t.*", {"Invalid expression * found in filter expression", 1, 7}},
      {kFilter, "- -a", {"Expected expression but instead found - in filter expression", 1, 3}},
      {kFilter, "#256", {"Expected character constant but instead found #256 in filter expression", 1, 1}},
      {kFilter, "#", {"Expected character constant but instead found # in filter expression", 1, 1}},
      {kFilter, "1.2.3", {"Expected numeric expression but instead found 1.2.3 in filter expression", 1, 1}},
      {kFilter, "a = ", {"Missing expression in filter expression", 1, 5}},
      {kFilter, "a = 1 AND\r\n  (b = ", {"Missing expression in filter expression", 2, 8}},
      {kFilter, "(a = 1", {"Missing ) in filter expression", 1, 7}},
      {kFilter, "a NOT b", {"Expected expression but instead found b in filter expression", 1, 7}},
      {kFilter, "a BETWEEN 1 OR 2", {"Expected AND but instead found OR in filter expression", 1, 13}},
      {kFilter, "a IS b", {"Expected NULL or NOT but instead found b in filter expression", 1, 6}},
      {kFilter, "a IS NOT b", {"Expected NULL but instead found b in filter expression", 1, 10}},
      {0, "a LIKE 'x'", {"Invalid expression LIKE found in filter expression", 1, 3}},
      {0, "a NOT IN (1)", {"Invalid expression NOT IN found in filter expression", 1, 3}},
      {0, "a IS NOT NULL", {"Invalid expression IS NOT NULL found in filter expression", 1, 3}},
      {kFilter, "a IN (SELECT b FROM t)", {"Invalid expression SELECT found in filter expression", 1, 7}},
      {pfQualifiedNames, "t.'x'", {"Expected identifier but instead found 'x' in filter expression", 1, 3}},
      {kFilter, "TRIM(x FROM a)", {"Expected LEADING, TRAILING, or BOTH but instead found x in filter expression", 1, 6}},
      {kFilter, "CAST(a AS TEXT)", {"Expected SQL data type but instead found TEXT in filter expression", 1, 11}},
      {kFilter, "CAST(a INT)", {"Expected AS or , but instead found INT in filter expression", 1, 8}},
      {kFilter, "CAST(a AS CHAR)", {"Expected ( but instead found ) in filter expression", 1, 15}},
      {kFilter, "EXTRACT(CENTURY FROM d)",
       {"Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but instead found "
        "CENTURY in filter expression",
        1, 9}},
      {kFilter, "EXTRACT(YEAR d)", {"Expected FROM or , but instead found d in filter expression", 1, 14}},
      {kFilter, "LEFT(a 2)", {"Expected FOR or , but instead found 2 in filter expression", 1, 8}},
      {kFilter, "CONCAT(a b)", {"Expected WITH or , but instead found b in filter expression", 1, 10}},
      {kFilter, "POSITION(a b)", {"Expected IN or , but instead found b in filter expression", 1, 12}},
      {kFilter, "POWER(a 2)", {"Expected TO or , but instead found 2 in filter expression", 1, 9}},
      {kFilter, "IF(a b)", {"Expected THEN or , but instead found b in filter expression", 1, 6}},
      {kFilter, "IFNULL(a, b c)", {"Expected ELSE or , but instead found c in filter expression", 1, 13}},
      {kFilter, "NULLIF(a b)", {"Expected , but instead found b in filter expression", 1, 10}},
      {kFilter, "CASE a THEN 1 END", {"Expected WHEN but instead found THEN in filter expression", 1, 8}},
      {kFilter, "CASE WHEN a 1 END", {"Expected THEN but instead found 1 in filter expression", 1, 13}},
      {kFilter, "CASE WHEN a THEN 1", {"Missing END in filter expression", 1, 19}},
      {kFilter, "LEFT = 1", {"Expected ( but instead found = in filter expression", 1, 6}},
      {kFilter, "a || b", {}},
      {kFilter, "a | b", {"Expected | but instead found b in filter expression", 1, 5}},
      // A bad token right after a finished node: the node is not left behind.
      {pfStar, "* 'x", {"Expected ' but instead found ' in filter expression", 1, 3}},
      {kFilter, "TRUE 'x", {"Expected ' but instead found ' in filter expression", 1, 6}},
      {kFilter, "NULL 'x", {"Expected ' but instead found ' in filter expression", 1, 6}},
      {kFilter, "#65 'x", {"Expected ' but instead found ' in filter expression", 1, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.text, c.flags), c.error) << c.text;
}

// The filter entry takes the whole text; the levels stop at the first token they cannot use.
TEST(ExpParser, FilterEntryRequiresTheEnd) {
  EXPECT_EQ(FilterError("a = 1 b = 2"), (TSyntaxError{"Invalid expression b found in filter expression", 1, 7}));
  EXPECT_EQ(FilterError("a = 1)"), (TSyntaxError{"Invalid expression ) found in filter expression", 1, 6}));
  // Blanks, a trailing comment and a line break do not count as leftover text.
  EXPECT_EQ(FilterError("  a = 1 -- done\r\n"), TSyntaxError{});
  // The same text that ParseFilter refused above passes here, and the tree covers only the first
  // comparison.
  EXPECT_EQ(Dump(Parse("a = 1 b = 2", kFilter).get()), "=(a,1)");
}

namespace {

// Carries no data; the tests only compare its address to see which query a node belongs to.
struct TFakeQuery : IExpQuery {};

// Plays the part of the SQL engine around the parser. The parser asks it for a new query object,
// lets it read the sub-query's tokens and then fetches the text, and it also reports each
// parameter node. The calls are recorded in public fields for the test to check.
class TFakeOwner : public IExpParserOwner {
 public:
  IExpQuery* CreateSubQuery(IExpQuery* current) override {
    Outer = current;
    // The fake owns the queries, and the parser gets plain pointers. Holding them by unique_ptr
    // keeps those addresses valid when the vector grows.
    Queries.emplace_back(std::make_unique<TFakeQuery>());
    return Queries.back().get();
  }
  // Stands in for the SQL engine: takes the tokens up to the closing parenthesis.
  void ParseSubQuery(TExpressionParser& parser, IExpQuery* subQuery) override {
    // By this time the parser should already have made the new sub-query current, so the value is
    // saved for the test.
    SeenCurrent = parser.CurrentQuery;
    // Must come before the first NextToken, because GetStatementText returns the text from this
    // anchor onwards.
    parser.SetStatementAnchor();
    // Stops on the closing parenthesis without consuming it, leaving it to the parser. It is the
    // first one found, so a sub-query given to this fake cannot contain parentheses.
    while (!parser.IsTokenKind(')')) {
      // Without this check an unclosed sub-query would keep the loop running at the end of the
      // text.
      if (parser.IsTokenKind(etEnd)) parser.RaiseExpected(")", false);
      parser.NextToken();
    }
    Text = parser.GetStatementText();
  }
  String GetSubQueryText(IExpQuery*) override { return Text; }
  // Stores the pointer only. The node belongs to the tree and is valid as long as the tree is.
  void AddParameter(TExpToken* parameter) override { Parameters.push_back(parameter); }

  std::vector<std::unique_ptr<TFakeQuery>> Queries;
  IExpQuery* Outer = nullptr;
  IExpQuery* SeenCurrent = nullptr;
  String Text;
  std::vector<TExpToken*> Parameters;
};

}  // namespace

TEST(ExpParser, SubQueriesAndParameters) {
  TFakeOwner owner;
  TFakeQuery outer;
  TExpressionParser p(&owner);
  SetUpFilterParser(p, "a NOT IN (SELECT b FROM t) AND c = ?");
  // Set before parsing, since the columns outside the sub-query should be tied to this query.
  p.CurrentQuery = &outer;
  TExpTreePtr tree(p.ParseExpression(kAll));
  // The root is the AND, with NOT IN on its left and the comparison with the parameter on its
  // right.
  const TExpToken* in = tree->Left;
  EXPECT_EQ(in->Code, opNotInSubQuery);
  ASSERT_EQ(in->ArgumentCount(), 2);
  // The sub-query sits in the second argument as a column-name node that carries the query object
  // and its text.
  const TExpToken* holder = in->GetArgument(1);
  EXPECT_EQ(holder->Kind, tkColumnName);
  EXPECT_EQ(holder->Query, owner.Queries[0].get());
  EXPECT_EQ(holder->Text, "SELECT b FROM t");
  EXPECT_EQ(owner.Outer, &outer);
  EXPECT_EQ(owner.SeenCurrent, owner.Queries[0].get());
  // The outer query is current again once the sub-query is done, so what follows it is tied to the
  // right query.
  EXPECT_EQ(p.CurrentQuery, &outer);
  EXPECT_EQ(in->GetArgument(0)->Query, &outer);
  ASSERT_EQ(owner.Parameters.size(), 1u);
  EXPECT_EQ(owner.Parameters[0], tree->Right->Right);
  EXPECT_TRUE(tree->Right->Right->IsNull);

  // A failing sub-query still gives the current query back.
  SetUpFilterParser(p, "a IN (SELECT b");
  // The text has 14 characters, so the missing parenthesis is reported at column 15. This error
  // comes from inside the fake's ParseSubQuery, which makes it leave the parser in the middle of
  // the sub-query.
  EXPECT_EQ(CaptureError([&] { TExpTreePtr t(p.ParseExpression(kAll)); }),
            (TSyntaxError{"Missing ) in filter expression", 1, 15}));
  EXPECT_EQ(p.CurrentQuery, &outer);
}

TEST(ExpParser, CustomFunctions) {
  TDataEngine* engine = Engine();
  // The loader fills the entries from index 0, hands over ownership of each definition and sets
  // the count to the number filled.
  engine->SetFunctionLoader([](Word& count, TCustomFunctionEntries& entries, Integer) {
    auto two = std::make_unique<TCustomFunctionDef>();
    two->Name = "Twice";
    two->ResultType = FIELD_TYPE_INTEGER;
    two->ParamCount = 2;
    entries[0] = std::move(two);
    auto none = std::make_unique<TCustomFunctionDef>();
    none->Name = "NOW2";
    none->ResultType = FIELD_TYPE_STRING;
    entries[1] = std::move(none);
    count = 2;
  });
  engine->LoadFunctions();

  TExpTreePtr t = Parse("twice(a, 1 + 2) = now2()", kFilter);
  // Names match regardless of case, since the function is defined as "Twice", while the tree keeps
  // the spelling used in the text.
  EXPECT_EQ(Dump(t.get()), "=(twice(a,+(1,2)),now2())");
  EXPECT_EQ(t->Left->Code, fnCustom);
  EXPECT_EQ(t->Left->DataType, FIELD_TYPE_INTEGER);
  EXPECT_EQ(t->Left->Size, MaxFieldSizeForType(FIELD_TYPE_INTEGER, 0));
  EXPECT_EQ(t->Right->Size, MaxFieldSizeForType(FIELD_TYPE_STRING, 0));
  // Brackets make a column of the same name.
  EXPECT_EQ(Parse("[twice]", kFilter)->Kind, tkColumnName);
  // The parameter count is enforced during parsing: after one of two arguments a comma is
  // required, so the closing parenthesis at column 8 is the error. A function without parameters
  // accepts only empty parentheses.
  EXPECT_EQ(ParseError("twice(a)", kFilter), (TSyntaxError{"Expected , but instead found ) in filter expression", 1, 8}));
  EXPECT_EQ(ParseError("now2(a)", kFilter), (TSyntaxError{"Expected ) but instead found a in filter expression", 1, 6}));

  // Functions stay in the engine until freed and would turn columns of the same name into calls
  // elsewhere. The last check shows that "twice" is an ordinary column again.
  engine->FreeFunctions();
  engine->SetFunctionLoader(nullptr);
  EXPECT_EQ(Parse("twice", kFilter)->Kind, tkColumnName);
}

// Two limits keep very long input from exhausting the stack: MaxExpParseNesting for nested
// primaries and MaxExpParseDepth for the depth of operator chains. Each is tested just inside its
// bound and far beyond it, and the refusal must be an ordinary syntax error.
TEST(ExpParser, NestingAndChainDepthAreBounded) {
  const auto parens = [](Integer n) { return String(static_cast<size_t>(n), '(') + "1" + String(static_cast<size_t>(n), ')'); };
  // The number inside is a primary too, so MaxExpParseNesting - 1 parentheses reach exactly the
  // deepest level allowed.
  EXPECT_EQ(FilterError(parens(MaxExpParseNesting - 1)), TSyntaxError{});
  // The first primary too deep is the parenthesis that opens it.
  EXPECT_EQ(FilterError(parens(20000)),
            (TSyntaxError{"Invalid expression ( found in filter expression", 1, MaxExpParseNesting + 1}));
  String nested;
  // Function calls count towards nesting as well. They are never closed, because the error has to
  // come long before the end of the text.
  for (Integer i = 0; i < 20000; ++i) nested += "UPPER(";
  EXPECT_EQ(FilterError(nested + "a").Message, "Invalid expression UPPER found in filter expression");

  // Builds a flat chain: two "+" operators give "a + a + a". Without any parentheses the tree
  // still grows one level to the left per operator, so nesting alone would not bound it.
  const auto chain = [](const char* op, Integer operators) {
    String text = "a";
    for (Integer i = 0; i < operators; ++i) text += String(" ") + op + " a";
    return text;
  };
  for (const char* op : {"OR", "AND", "+", "*"}) {
    EXPECT_EQ(FilterError(chain(op, MaxExpParseDepth - 1)), TSyntaxError{}) << op;
    EXPECT_EQ(FilterError(chain(op, 20000)).Message, String("Invalid expression ") + op + " found in filter expression")
        << op;
  }
  // Chains inside parentheses add up.
  String grouped = "a";
  // Each round wraps the text so far in parentheses and appends 60 additions, with substr(1)
  // dropping the chain's own leading "a". No single chain is long, but 100 rounds make a left side
  // 6000 operators deep. The 100 opening parentheses all come first in the text, so an error at
  // "+" also shows that they stay within the nesting limit.
  for (Integer i = 0; i < 100; ++i) grouped = "(" + grouped + chain(" +", 60).substr(1) + ")";
  EXPECT_EQ(FilterError(grouped).Message, "Invalid expression + found in filter expression");
}
