#include "engine/sql/tests/SqlFixture.h"

using namespace sqltest;

namespace {

// Items are read by a statement whose opening words set the context, from a text of their own.
class DefinitionItemsTest : public SqlFixture {
 protected:
  // Each call works on a new query: the second Column call in the attribute test finds one index
  // definition again, not two. SetText only swaps the source, and NextToken then loads its first
  // token, which the parsing methods expect to be current.
  TDataQuery& Items(const String& text) {
    TDataQuery& q = Parse("CREATE TABLE t (x INTEGER)");
    TExpressionParser& p = Statement->GetParser();
    p.SetText(text, 1, 1);
    p.NextToken();
    return q;
  }
  TCreateField& Column(const String& text, bool attributes = true) {
    TDataQuery& q = Items(text);
    // The query owns the field through its list, so the reference returned is good only as long as
    // that query lives.
    q.ColumnDefinitions.push_back(std::make_unique<TCreateField>(&q));
    TCreateField& c = *q.ColumnDefinitions.back();
    q.ParseColumnType(&c, true);
    // Needs the query as well as the field, because UNIQUE and PRIMARY KEY are recorded as index
    // definitions of the query.
    if (attributes) q.ParseColumnAttributes(&c);
    return c;
  }
};

TEST_F(DefinitionItemsTest, ColumnTypesGiveTypeSizeAndScale) {
  // DECIMAL(10, 2) gives 2 for both size and scale, so the 10 is kept in neither. AUTOINC is an
  // integer told apart by its subtype, and MEMO is a BLOB in the same way.
  const struct {
    const char* Text;
    const char* Name;
    Byte Type;
    Byte SubType;
    Integer Size;
    Byte Scale;
  } cases[] = {
      {"Name VARCHAR(20)", "Name", FIELD_TYPE_STRING, 0, 20, 0},
      {"[My Col] CHAR(5)", "My Col", FIELD_TYPE_STRING, FIELD_SUBTYPE_FIXED_CHAR, 5, 0},
      {"Amount DECIMAL(10, 2)", "Amount", FIELD_TYPE_BCD, 0, 2, 2},
      {"Data BYTES(16)", "Data", FIELD_TYPE_BYTES, 0, 16, 0},
      {"Id INTEGER", "Id", FIELD_TYPE_INTEGER, 0, 0, 0},
      {"Seq AUTOINC", "Seq", FIELD_TYPE_INTEGER, FIELD_SUBTYPE_AUTOINC, 0, 0},
      {"Notes MEMO", "Notes", FIELD_TYPE_BLOB, FIELD_SUBTYPE_MEMO, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const TCreateField& f = Column(c.Text, false);
    EXPECT_EQ(f.Name, c.Name);
    EXPECT_EQ(f.DataType, c.Type);
    EXPECT_EQ(f.SubType, c.SubType);
    EXPECT_EQ(f.Size, c.Size);
    EXPECT_EQ(f.Scale, c.Scale);
    // Text keeps the source spelling, so the brackets of [My Col] stay here though Name has lost
    // them.
    EXPECT_EQ(f.Text, c.Text);
  }

  // A second name renames; an optional type may be absent.
  TDataQuery& q = Items("a, b VARCHAR(3)");
  // The same field is used for both calls. The first reads a and stops at the comma without a
  // type; the second finds the name already set and so puts b into NewName.
  TCreateField f(&q);
  EXPECT_FALSE(q.ParseColumnType(&f, false));
  Statement->GetParser().NextToken();
  EXPECT_TRUE(q.ParseColumnType(&f, false));
  EXPECT_EQ(f.Name, "a");
  EXPECT_EQ(f.NewName, "b");
  EXPECT_EQ(f.Size, 3);
}

TEST_F(DefinitionItemsTest, AttributesFollowInTheirOrder) {
  TCreateField& c = Column("a INTEGER DESCRIPTION 'The ' + 'a' NOT NULL UNIQUE DEFAULT 5 MIN -1 MAXIMUM 10 "
                           "CHARCASE UPPER COMPRESS 6");
  // The description is a constant expression, joined while it is parsed.
  EXPECT_EQ(c.Description, "The a");
  EXPECT_TRUE(c.Required && c.RequiredGiven && c.DefaultGiven && c.MinGiven && c.MaxGiven && c.CharCaseGiven);
  EXPECT_EQ(c.DefaultValue, "5");
  EXPECT_EQ(c.MinValue, "-1");
  EXPECT_EQ(c.MaxValue, "10");
  EXPECT_EQ(c.CharCase, 2);
  EXPECT_EQ(c.Compression, 6);
  const TDataQuery& q = *Statement->Query;
  // UNIQUE leaves the column itself alone and adds an index definition that takes the column's
  // name.
  ASSERT_EQ(q.IndexDefinitions.size(), 1u);
  EXPECT_EQ(q.IndexDefinitions[0]->Name, "a");
  EXPECT_TRUE(q.IndexDefinitions[0]->Unique);
  EXPECT_EQ(q.IndexDefinitions[0]->Columns.at(0)->ColumnName, "a");

  TCreateField& k = Column("b VARCHAR(4) NULLABLE PRIMARY KEY CHARCASE NOCHANGE");
  EXPECT_FALSE(k.Required);
  // The Given flag tells a stated NULLABLE from no statement at all; Required is false in both
  // cases.
  EXPECT_TRUE(k.RequiredGiven);
  EXPECT_TRUE(k.CharCaseGiven);
  ASSERT_EQ(Statement->Query->IndexDefinitions.size(), 1u);
  // A primary key has no name of its own. Its position is that of the word PRIMARY, which starts
  // at column 23 of the text.
  EXPECT_EQ(Statement->Query->IndexDefinitions[0]->Name, "");
  EXPECT_EQ(Statement->Query->IndexDefinitions[0]->Line, 1);
  EXPECT_EQ(Statement->Query->IndexDefinitions[0]->Column, 23);
}

TEST_F(DefinitionItemsTest, BadItemsAreRefused) {
  // Each error points at the token that did not fit. For MAX - x that is the x at column 17, not
  // the sign at column 15.
  const struct {
    const char* Text;
    TSqlError Error;
  } cases[] = {
      {"5 INTEGER", {"Expected column name but instead found 5 in CREATE TABLE SQL statement", 1, 1}},
      {"a FOO", {"Expected SQL data type but instead found FOO in CREATE TABLE SQL statement", 1, 3}},
      {"a INTEGER CHARCASE MIXED", {"Expected UPPER, LOWER, or NOCHANGE but instead found MIXED in CREATE TABLE SQL statement", 1, 20}},
      {"a INTEGER COMPRESS x", {"Expected Integer but instead found x in CREATE TABLE SQL statement", 1, 20}},
      {"a INTEGER NOT 5", {"Expected NULL but instead found 5 in CREATE TABLE SQL statement", 1, 15}},
      {"a INTEGER PRIMARY INDEX", {"Expected KEY but instead found INDEX in CREATE TABLE SQL statement", 1, 19}},
      {"a INTEGER DEFAULT b", {"Expected default expression but instead found b in CREATE TABLE SQL statement", 1, 19}},
      {"a INTEGER MAX - x", {"Expected maximum expression but instead found x in CREATE TABLE SQL statement", 1, 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CaptureSqlError([&] { Column(c.Text); }), c.Error);
  }
}

TEST_F(DefinitionItemsTest, IndexColumnsAndConstantOptions) {
  TDataQuery& q = Items("a DESC, b ASCENDING, c");
  std::vector<std::unique_ptr<TCreateIndexField>> fields;
  for (int i = 0; i < 3; ++i) {
    // Parsing an index column stops in front of the comma, so the caller steps over it before each
    // column but the first.
    if (i > 0) Statement->GetParser().SkipTokenKind(',');
    fields.push_back(std::make_unique<TCreateIndexField>(&q));
    q.ParseIndexColumn(fields.back().get());
  }
  EXPECT_TRUE(fields[0]->Descending);
  EXPECT_FALSE(fields[1]->Descending);
  EXPECT_EQ(fields[2]->ColumnName, "c");

  // Only the first character counts as the delimiter, here the semicolon of the joined text.
  EXPECT_EQ(Items("';' + 'x'").ParseDelimiterChar(), ';');
  EXPECT_EQ(Items("','").ParseDecimalSeparator(), ',');
  EXPECT_EQ(CaptureSqlError([&] { Items("1").ParseDelimiterChar(); }).Message.substr(0, 9), "Expected ");
  String text;
  // The expression is evaluated and its result handed back as text, so 2 * 21 arrives as 42.
  Items("2 * 21").ParseConstantText(text);
  EXPECT_EQ(text, "42");
}

}  // namespace
