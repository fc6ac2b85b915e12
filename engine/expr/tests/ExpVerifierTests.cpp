/*
 * Parses filter texts, runs the verifier over the trees and checks what it leaves behind: types,
 * sizes, rewritten nodes, or a syntax error with its position. Columns are resolved through a
 * callback that copies their description from a fixed table into the node, and the types of
 * operators and functions are derived from there. Errors are compared as message, line and column,
 * with an empty error standing for success. Trees are returned by owning pointer, but a column
 * source they refer to belongs to the statement that supplied it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/core/text/ValueText.h"
#include "engine/expr/ExpVerifier.h"
#include "engine/expr/testsupport/ExpParseHelpers.h"
#include "platform/rtl/Strings.h"

using namespace exptest;

namespace {

constexpr Byte kFlags = pfPredicates | pfAggregates;

struct TColumn {
  const char* Name;
  Byte Type;
  Byte SubType;
  Integer Size;
  Byte Scale;
};

// Wide has the type and size of Name and differs only in its subtype, which is enough for a
// comparison of the two to be refused. String sizes include the terminating zero, so 21 leaves
// room for 20 characters. Amount is the one column with a scale.
const TColumn kColumns[] = {
    {"Active", FIELD_TYPE_BOOLEAN, 0, 2, 0},       {"Qty", FIELD_TYPE_INTEGER, 0, 4, 0},
    {"Id", FIELD_TYPE_INTEGER, 29, 4, 0},           {"Small", FIELD_TYPE_SMALLINT, 0, 2, 0},
    {"Big", FIELD_TYPE_LARGEINT, 0, 8, 0},          {"Name", FIELD_TYPE_STRING, 0, 21, 0},
    {"Wide", FIELD_TYPE_STRING, 32, 21, 0},         {"Born", FIELD_TYPE_DATE, 0, 4, 0},
    {"At", FIELD_TYPE_TIME, 0, 4, 0},               {"Stamp", FIELD_TYPE_TIMESTAMP, 0, 8, 0},
    {"Pic", FIELD_TYPE_BLOB, 0, 8, 0},              {"Notes", FIELD_TYPE_BLOB, 22, 8, 0},
    {"Price", FIELD_TYPE_FLOAT, 21, 8, 0},          {"Amount", FIELD_TYPE_BCD, 0, 34, 2},
    {"Bin", FIELD_TYPE_BYTES, 0, 16, 0},
};

bool Resolve(void*, TExpToken* column) {
  for (const TColumn& c : kColumns) {
    if (!SameText(c.Name, column->ColumnName)) continue;
    column->DataType = c.Type;
    column->SubType = c.SubType;
    column->SetDataSize(c.Size);
    column->Scale = c.Scale;
    return true;
  }
  // Makes the verifier raise "Expected column name", as the Nope case shows.
  return false;
}

class TFakeSource : public IExpColumnSource {
 public:
  bool IsQuerySourceTable() const override { return true; }
  String GetSourceTableName() const override { return "t"; }
  bool TextSearch(SmallInt, const String&, Integer, const Byte*, const String&) override { return false; }
  Integer TextOccurs(SmallInt, const String&, Integer, const Byte*, const String&) override { return 0; }
  Integer GetLastAutoIncValue() override { return 0; }
};

class TFakeStatement : public IExpVerifierOwner {
 public:
  // Records the requested name and hands out the address of a member, so the statement must
  // outlive the trees verified with it.
  IExpColumnSource* CreateSourceTable(const String& tableName) override {
    Names.push_back(tableName);
    return &Source;
  }
  TFakeSource Source;
  std::vector<String> Names;
};

// With makeConditions set, lone values are rewritten into comparisons with TRUE. A syntax error
// leaves this function as an exception, and the owning pointer then releases the tree.
TExpTreePtr Verified(const String& text, IExpVerifierOwner* owner = nullptr, bool makeConditions = true) {
  TExpTreePtr tree = Parse(text, kFlags);
  TExpressionVerifier v(owner);
  v.Context = "filter expression";
  v.SetColumnResolver(nullptr, Resolve);
  v.Verify(tree.get(), true, makeConditions);
  return tree;
}

// Gives an empty error when the text verifies, which is how "Pic IS NULL" is listed as valid among
// the failures.
TSyntaxError VerifyError(const String& text) {
  return CaptureError([&] { Verified(text); });
}

}  // namespace

TEST(ExpVerifier, ConditionsMadeFromLoneValues) {
  // The verifier goes down through AND, OR and NOT, so Active AND Qty becomes two comparisons. A
  // text column, a sum and a comparison already written stay as they are, and so do the conditions
  // inside IF and CASE.
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"Active", "=(Active,TRUE)"},
      {"NOT Active", "NOT(=(Active,TRUE))"},
      {"Active = FALSE", "=(Active,FALSE)"},
      {"Qty", "=(Qty,TRUE)"},
      {"Active AND Qty OR NOT Big", "OR(AND(=(Active,TRUE),=(Qty,TRUE)),NOT(=(Big,TRUE)))"},
      {"Name", "Name"},
      {"Qty + 1", "+(Qty,1)"},
      {"IF(Active, 1, 0)", "=(IF(Active,1,0),TRUE)"},
      {"CASE WHEN Qty THEN Active END", "CASE(WHEN(Qty),THEN(Active,NULL))"},
  };
  for (const auto& c : cases) {
    TExpTreePtr tree = Verified(c.text);
    EXPECT_EQ(Dump(tree.get()), c.tree) << c.text;
  }
  // The moved column keeps what the resolver gave it, and the links point the right way.
  TExpTreePtr tree = Verified("NOT Active");
  const TExpToken* eq = tree->Left;
  EXPECT_EQ(eq->Parent, tree.get());
  EXPECT_EQ(eq->Left->Parent, eq);
  EXPECT_EQ(eq->Right->Parent, eq);
  EXPECT_EQ(eq->Left->Kind, tkColumnName);
  EXPECT_EQ(eq->Left->DataType, FIELD_TYPE_BOOLEAN);
  // The name belongs to the operand; the comparison that took the column's place must not carry
  // one.
  EXPECT_EQ(eq->ColumnName, "");
  EXPECT_EQ(eq->Right->GetValueWord(), 1);
  EXPECT_EQ(eq->DataType, FIELD_TYPE_BOOLEAN);
  EXPECT_EQ(eq->Size, 2);
}

TEST(ExpVerifier, ResultTypes) {
  const struct {
    const char* text;
    // Differences change the type: Born - Born is an Integer, Stamp - Born a Float. Whole numbers
    // take the wider operand, so Qty MOD Big is a LargeInt, but division gives a Float even for 5
    // / 2.
    Byte type;
    // Some operations keep a subtype and others drop it: Price * 2 stays at 21, while MAX(Id)
    // loses the 29 of its column. Casts set their own, such as 31 for CHAR and 50 for GUID.
    Byte subType;
    // Joined strings share one terminating zero: Name + 'ab' is 21 + 2 = 23, and REPEAT('ab' FOR
    // 3) is 6 + 1 = 7. Repeating 2000000000 times would take about 4000000000 bytes, more than a
    // signed 32-bit number holds, so the size is capped. Where one of several results is chosen,
    // the longest counts: 'a' or 'bcd' gives 4.
    Integer size;
    // Amount + 1 keeps the column's scale of 2, while multiplying by 1.5 gives a Float with scale
    // 0.
    Byte scale;
  } cases[] = {
      {"Born - 1", FIELD_TYPE_DATE, 0, 4, 0},
      {"1 + Born", FIELD_TYPE_DATE, 0, 4, 0},
      {"Born - Born", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"Stamp - Born", FIELD_TYPE_FLOAT, 0, 8, 0},
      {"At - At", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"Stamp + Big", FIELD_TYPE_TIMESTAMP, 0, 8, 0},
      {"5 / 2", FIELD_TYPE_FLOAT, 0, 8, 0},
      {"Qty + Small", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"Big * 2", FIELD_TYPE_LARGEINT, 0, 8, 0},
      {"Qty MOD Big", FIELD_TYPE_LARGEINT, 0, 8, 0},
      {"Amount + 1", FIELD_TYPE_BCD, 0, 34, 2},
      {"Amount * 1.5", FIELD_TYPE_FLOAT, 0, 8, 0},
      {"Price * 2", FIELD_TYPE_FLOAT, 21, 8, 0},
      {"Name + 'ab'", FIELD_TYPE_STRING, 0, 23, 0},
      {"Notes + Name", FIELD_TYPE_BLOB, 22, 28, 0},
      {"-Amount", FIELD_TYPE_BCD, 0, 34, 2},
      {"Qty IN (1, 2)", FIELD_TYPE_BOOLEAN, 0, 2, 0},
      {"COUNT(*)", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"SUM(Small)", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"AVG(Qty)", FIELD_TYPE_LARGEINT, 0, 8, 0},
      {"SUM(Amount)", FIELD_TYPE_BCD, 0, 34, 2},
      {"MAX(Id)", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"MIN(NULL)", FIELD_TYPE_FLOAT, 0, 8, 0},
      {"STDDEV(Qty)", FIELD_TYPE_FLOAT, 0, 8, 0},
      {"UPPER(Notes)", FIELD_TYPE_BLOB, 22, 8, 0},
      {"LOWER(Name)", FIELD_TYPE_STRING, 0, 21, 0},
      {"REPEAT('ab' FOR 3)", FIELD_TYPE_STRING, 0, 7, 0},
      {"REPEAT('ab' FOR 2000000000)", FIELD_TYPE_STRING, 0, static_cast<Integer>(ExpMaxValueSize), 0},
      {"CONCAT(Name WITH 'x')", FIELD_TYPE_STRING, 0, 22, 0},
      {"MOD(Small, 3)", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"ROUND(Price, 2)", FIELD_TYPE_FLOAT, 21, 8, 0},
      {"CEILING(1.5)", FIELD_TYPE_LARGEINT, 0, 8, 0},
      {"COALESCE(NULL, Qty, Big)", FIELD_TYPE_LARGEINT, 0, 8, 0},
      {"IFNULL(Name, 'x', 'yy')", FIELD_TYPE_STRING, 0, 3, 0},
      {"CASE Qty WHEN 1 THEN 'a' ELSE 'bcd' END", FIELD_TYPE_STRING, 0, 4, 0},
      {"CAST(Qty AS CHAR(10))", FIELD_TYPE_STRING, 31, 11, 0},
      {"CAST(Name AS MEMO)", FIELD_TYPE_BLOB, 22, 21, 0},
      {"CAST(Name AS GUID)", FIELD_TYPE_STRING, 50, 39, 0},
      {"CAST(Name AS DECIMAL(10,2))", FIELD_TYPE_BCD, 0, 34, 2},
      {"CAST(Name AS BYTES(512))", FIELD_TYPE_BYTES, 0, 512, 0},
      {"CAST(Born AS TIMESTAMP)", FIELD_TYPE_TIMESTAMP, 0, 8, 0},
      {"EXTRACT(YEAR FROM '2024-01-02')", FIELD_TYPE_INTEGER, 0, 4, 0},
      {"TEXTOCCURS('x' IN Name)", FIELD_TYPE_INTEGER, 0, 4, 0},
  };
  for (const auto& c : cases) {
    // Conditions are switched off because a root can otherwise be replaced by a Boolean
    // comparison, as happens to IF in the test above, and its own type would no longer be at the
    // root.
    TExpTreePtr t = Verified(c.text, nullptr, false);
    EXPECT_EQ(t->DataType, c.type) << c.text;
    EXPECT_EQ(t->SubType, c.subType) << c.text;
    EXPECT_EQ(t->Size, c.size) << c.text;
    EXPECT_EQ(t->Scale, c.scale) << c.text;
  }
}

TEST(ExpVerifier, StringConstantsBecomeDates) {
  TExpTreePtr t = Verified("Born = '2024-02-29' AND Stamp > '2024-02-29 10:30' AND At BETWEEN '08:00' AND '17:00'");
  // AND groups to the left, so the first two comparisons sit under t->Left and BETWEEN is
  // t->Right.
  const TExpToken* date = t->Left->Left->Right;
  EXPECT_EQ(date->DataType, FIELD_TYPE_DATE);
  EXPECT_EQ(date->Size, 4);
  EXPECT_EQ(date->GetValueInteger(), DateTimeToDayNumber(TextToDate("2024-02-29")));
  EXPECT_EQ(t->Left->Right->Right->DataType, FIELD_TYPE_TIMESTAMP);
  const TExpToken* between = t->Right;
  EXPECT_EQ(between->GetArgument(2)->DataType, FIELD_TYPE_TIME);
  // A time counts milliseconds from midnight: 17 * 3600 * 1000 = 61200000.
  EXPECT_EQ(between->GetArgument(2)->GetValueInteger(), 17 * 3600 * 1000);
  // A literal on the left side is converted too.
  EXPECT_EQ(Verified("'2024-01-01' < Born")->Left->DataType, FIELD_TYPE_DATE);
  TExpTreePtr e = Verified("EXTRACT(HOUR FROM '10:15')");
  EXPECT_EQ(e->GetArgument(0)->DataType, FIELD_TYPE_TIME);
}

TEST(ExpVerifier, TypeErrors) {
  // The operand order matters. In Name = Wide the right side is blamed, with a list of the types
  // that fit Name; in Wide = Name the left side is already refused. A literal that cannot be
  // converted, such as one with month 13, is reported as an expression of the wrong type.
  const struct {
    const char* text;
    // Line and column count from 1. In Qty + 'a' the literal starts at column 7, and a whole
    // operation is reported at its operator, as for the + at column 16. A bad CAST length points
    // at the function, column 1, but a bad scale points at the scale argument, column 24.
    TSyntaxError error;
  } cases[] = {
      {"Born = '2024-13-45'",
       {"Expected NULL, Date, Time, or Timestamp expression but instead found '2024-13-45' in filter expression", 1, 8}},
      {"Pic = 'x'", {"Expected NULL expression but instead found 'x' in filter expression", 1, 7}},
      {"Pic IS NULL", {}},
      {"Name = Wide", {"Expected NULL, FixedChar, GUID, or String expression but instead found Wide in filter expression", 1, 8}},
      {"Wide = Name",
       {"Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
        "Currency, Float, BCD, Date, Time, Timestamp, Memo, Graphic, or BLOB expression but instead found Wide in filter "
        "expression",
        1, 1}},
      {"Qty + 'a'",
       {"Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or Timestamp "
        "expression but instead found 'a' in filter expression",
        1, 7}},
      {"NOT Name", {"Expected NULL, Boolean expression but instead found Name in filter expression", 1, 5}},
      {"Active AND Qty + 1", {"Expected NULL, Boolean expression but instead found + in filter expression", 1, 16}},
      {"MOD(Price, 2)",
       {"Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found Price in filter "
        "expression",
        1, 5}},
      {"Born - At", {"Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date expression but instead found At in filter expression", 1, 8}},
      {"Nope = 1", {"Expected column name but instead found Nope in filter expression", 1, 1}},
      {"LASTAUTOINC(Name)", {"Expected constant value but instead found Name in filter expression", 1, 13}},
      {"TEXTSEARCH('x' IN 'y')", {"Expected column name but instead found 'y' in filter expression", 1, 19}},
      {"UPPER(Pic)", {"Expected NULL, Memo expression but instead found Pic in filter expression", 1, 7}},
      {"EXTRACT(DAY FROM Name)", {"Expected NULL, Date, Time, or Timestamp expression but instead found Name in filter expression", 1, 18}},
      {"EXTRACT(DAY FROM 'soon')", {"Expected NULL, Date, Time, or Timestamp expression but instead found 'soon' in filter expression", 1, 18}},
      {"CAST(Born AS INTEGER)",
       {"Expected NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
        "Currency, Float, or BCD expression but instead found Born in filter expression",
        1, 6}},
      {"COALESCE(NULL, NULL)",
       {"At least one of the COALESCE expression arguments must be a non-NULL value in filter expression", 1, 10}},
      {"IF(Active, NULL, NULL)", {"At least one of the IF expression arguments must be a non-NULL value in filter expression", 1, 12}},
      {"COALESCE(Qty, Name)", {"Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but instead found Name in filter expression", 1, 15}},
      {"CAST(Qty AS CHAR(0))",
       {"Length argument must be greater than 0 and less than or equal to 512 in filter expression", 1, 1}},
      {"CAST(Qty AS VARCHAR(513))",
       {"Length argument must be greater than 0 and less than or equal to 512 in filter expression", 1, 1}},
      {"CAST(Bin AS BYTES(513))",
       {"Length argument must be greater than 0 and less than or equal to 512 in filter expression", 1, 1}},
      {"CAST(Qty AS DECIMAL(10,5))",
       {"Scale argument must be an integer less than or equal to 4 but greater than or equal to 0 in filter expression",
        1, 24}},
      {"CAST(Qty AS CHAR('x'))",
       {"Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found 'x' in filter "
        "expression",
        1, 18}},
  };
  for (const auto& c : cases) EXPECT_EQ(VerifyError(c.text), c.error) << c.text;
}

TEST(ExpVerifier, TypeSetNames) {
  // NULL leads each of these lists. The word "or" appears from three names on; two names are
  // joined by a comma alone.
  const struct {
    TExpTypeSetId set;
    const char* names;
  } cases[] = {
      {TExpTypeSetId::Integer, "NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression"},
      {TExpTypeSetId::Boolean, "NULL, Boolean expression"},
      {TExpTypeSetId::DateTime, "NULL, Date, Time, or Timestamp expression"},
      {TExpTypeSetId::StringOrBlob, "NULL, FixedChar, GUID, String, Memo, or BLOB expression"},
      {TExpTypeSetId::Blob, "NULL, Memo, Graphic, or BLOB expression"},
      {TExpTypeSetId::Bytes, "NULL, Bytes, or VarBytes expression"},
      {TExpTypeSetId::Nothing, "NULL expression"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpTypeSetNames(ExpTypeSet(c.set)), c.names);
  EXPECT_TRUE(ExpTypeSet(TExpTypeSetId::Nothing).Contains(0, 0, true));
  EXPECT_FALSE(ExpTypeSet(TExpTypeSetId::Any).Contains(0, 0, false));
  // Even the Any set refuses a wide string. That fits the error for Wide = Name, where String is
  // among the expected types and the column is still rejected.
  EXPECT_FALSE(ExpTypeSet(TExpTypeSetId::Any).Contains(FIELD_TYPE_STRING, FIELD_SUBTYPE_WIDE_STRING, true));
}

TEST(ExpVerifier, KindErrors) {
  // There is no resolver and no call to Verify: these checks go by the kind of a node, so a parsed
  // tree is enough. Context supplies the end of each message.
  TExpressionVerifier v(nullptr);
  v.Context = "SQL statement";
  TExpTreePtr f = Parse("UPPER(a)", kFlags);
  EXPECT_EQ(CaptureError([&] { v.RequireColumnOrConstant(f.get()); }),
            (TSyntaxError{"Expected column name, or constant value but instead found UPPER in SQL statement", 1, 1}));
  EXPECT_EQ(CaptureError([&] { v.RequireConstant(f.get()); }),
            (TSyntaxError{"Expected constant value but instead found UPPER in SQL statement", 1, 1}));
  EXPECT_EQ(CaptureError([&] { v.RequireColumnName(f->GetArgument(0)); }), TSyntaxError{});
}

TEST(ExpVerifier, FunctionsThatChangeTheTree) {
  // NULLIF gets a working slot for the evaluator once, however often it is verified.
  TExpTreePtr n = Verified("NULLIF(Qty, 0) > 1");
  // Two arguments were written; the verifier added the third, which is Boolean.
  ASSERT_EQ(n->Left->ArgumentCount(), 3);
  EXPECT_EQ(n->Left->GetArgument(2)->DataType, FIELD_TYPE_BOOLEAN);
  TExpressionVerifier again(nullptr);
  again.SetColumnResolver(nullptr, Resolve);
  again.Verify(n.get(), true, true);
  EXPECT_EQ(n->Left->ArgumentCount(), 3);

  // An SQL statement gets a source table for the named table.
  TFakeStatement statement;
  // The statement is declared before this tree and so destroyed after it, which matters because
  // the function node points to the source inside the statement.
  TExpTreePtr t = Verified("IDENT_CURRENT('orders') > 0", &statement);
  EXPECT_EQ(t->Left->ColumnSource, &statement.Source);
  ASSERT_EQ(statement.Names.size(), 1u);
  EXPECT_EQ(statement.Names[0], "orders");
  EXPECT_EQ(Verified("LASTAUTOINC('x') > 0")->Left->ColumnSource, nullptr);

  // These predicates work on a tree that was parsed but not verified. The first requires a column
  // as the argument, while IsCaseFunction also accepts a literal.
  EXPECT_TRUE(IsCaseFunctionOfColumn(Parse("UPPER(a)", kFlags).get()));
  EXPECT_FALSE(IsCaseFunctionOfColumn(Parse("UPPER('a')", kFlags).get()));
  EXPECT_TRUE(IsCaseFunction(Parse("LOWER('a')", kFlags).get()));
  EXPECT_TRUE(IsTextSearchFunction(Parse("TEXTSEARCH('a' IN b)", kFlags).get()));
}

TEST(ExpVerifier, CustomFunctionParameters) {
  TDataEngine* engine = Engine();
  // The loader fills the entries from index 0 and reports through count how many it set. Ownership
  // of the definition moves into the entries.
  engine->SetFunctionLoader([](Word& count, TCustomFunctionEntries& entries, Integer) {
    auto f = std::make_unique<TCustomFunctionDef>();
    f->Name = "Scaled";
    f->ResultType = FIELD_TYPE_BOOLEAN;
    f->ParamCount = 2;
    f->Params[0] = {FIELD_TYPE_FLOAT, 0};
    f->Params[1] = {FIELD_TYPE_STRING, 0};
    entries[0] = std::move(f);
    count = 1;
  });
  engine->LoadFunctions();
  // An Integer column is accepted for the Float parameter and NULL for the String one. The
  // function returns a Boolean, so it is made a condition, hence the outer comparison.
  EXPECT_EQ(Dump(Verified("Scaled(Qty, NULL)").get()), "=(Scaled(Qty,NULL),TRUE)");
  // A String parameter accepts the whole string and BLOB family, as the list of names shows, but
  // not a date. Born starts at column 13.
  EXPECT_EQ(VerifyError("Scaled(Qty, Born)"),
            (TSyntaxError{"Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found Born in filter "
                          "expression",
                          1, 13}));
  // The engine was not created by this test, so the function and its loader are removed again and
  // do not stay behind for later users of the engine.
  engine->FreeFunctions();
  engine->SetFunctionLoader(nullptr);
}
