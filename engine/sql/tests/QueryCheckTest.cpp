/*
 * Prepares SQL statements against two small tables and inspects what the check step leaves in the
 * query: columns bound to field numbers and types, tables opened with record buffers, values
 * matched to columns. Statements that fail the check are compared by message, line and column. A
 * statement is built by NewStatement, or by the Parse helper where no open tables are needed, and
 * is then reached through the shared Statement member, so Prepare has to come before any look at
 * bound columns or cursors.
 */
#include <vector>

#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/cursor/DataCursor.h"
#include "engine/sql/tests/SqlFixture.h"

using namespace sqltest;

namespace {

// Column b exists in both tables at different positions, field 2 in t and field 1 in u, so a field
// number alone shows which table a plain b was bound to.
class QueryCheckTest : public SqlFixture {
 protected:
  QueryCheckTest() {
    CreateTable("t", {{"a", FIELD_TYPE_INTEGER}, {"b", FIELD_TYPE_STRING, 10}, {"c", FIELD_TYPE_BOOLEAN}});
    CreateTable("u", {{"b", FIELD_TYPE_STRING, 10}, {"d", FIELD_TYPE_INTEGER}});
  }

  // Renders each target column as name:field number:data type, joined by spaces. Integer column a
  // of t gives a:1:6, string column b gives b:2:1 and boolean column c gives c:3:4.
  String Columns(const TDataQuery& q) {
    String s;
    for (const auto& c : q.UpdateColumns)
      s += (s.empty() ? "" : " ") + c->ColumnName + ":" + std::to_string(c->FieldNumber) + ":" +
           std::to_string(c->DataType);
    return s;
  }
};

TEST_F(QueryCheckTest, InsertStarExpandsToTheFieldsInOrder) {
  NewStatement().Prepare("INSERT INTO t VALUES (1, 'x', TRUE)");
  const TDataQuery& q = *Statement->Query;
  EXPECT_EQ(Columns(q), "a:1:6 b:2:1 c:3:4");
  ASSERT_EQ(q.UpdateColumns.size(), 3u);
  for (const auto& c : q.UpdateColumns) {
    EXPECT_EQ(c->Column->ColumnSource, q.FromTables.front().get());
    EXPECT_EQ(c->Column->Line, 1);
    EXPECT_EQ(c->Column->Column, 15);
  }
  EXPECT_TRUE(q.FromTables.front()->IsOpen());
  EXPECT_EQ(q.FromTables.front()->RecordBuffer.size(), q.FromTables.front()->Cursor->GetRecordSize());
}

TEST_F(QueryCheckTest, InsertBindsNamedColumnsAndChecksTheValues) {
  NewStatement().Prepare("INSERT INTO t (c, A) VALUES (NULL, ?)");
  EXPECT_EQ(Columns(*Statement->Query), "c:3:4 a:1:6");

  // Count mismatches are reported at the first item without a counterpart. With (a, b) and one
  // value that is b at column 19; with (a) and two values it is the 2 at column 30. With no column
  // list it is the shared position 15.
  const struct {
    const char* Sql;
    TSqlError Error;
  } cases[] = {
      {"INSERT INTO t (a, b) VALUES (1)",
       {"The number of columns must match match the number of values in INSERT SQL statement", 1, 19}},
      {"INSERT INTO t (a) VALUES (1, 2)",
       {"The number of columns must match match the number of values in INSERT SQL statement", 1, 30}},
      {"INSERT INTO t VALUES (1, 'x')",
       {"The number of columns must match match the number of values in INSERT SQL statement", 1, 15}},
      {"INSERT INTO t (zz) VALUES (1)", {"Expected column name but instead found zz in INSERT SQL statement", 1, 16}},
      {"INSERT INTO t (x.a) VALUES (1)", {"Expected column name but instead found x.a in INSERT SQL statement", 1, 16}},
      {"INSERT INTO t (a) VALUES ('x')",
       {"Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but "
        "instead found 'x' in INSERT SQL statement",
        1, 27}},
      {"INSERT INTO t (a, b) SELECT d FROM u",
       {"The number of columns must match match the number of values in INSERT SQL statement", 1, 19}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(PrepareError(c.Sql), c.Error);
  }
}

TEST_F(QueryCheckTest, InsertSelectTakesTheVisibleColumnsOfTheSubSelect) {
  NewStatement().Prepare("INSERT INTO t (a, b) SELECT d, u.b FROM u");
  const TDataQuery& q = *Statement->Query;
  ASSERT_EQ(q.Values.size(), 2u);
  EXPECT_EQ(q.Values[0]->Text, "d");
  EXPECT_EQ(q.Values[1]->Text, "u.b");
  EXPECT_EQ(Columns(q), "a:1:6 b:2:1");

  // The aggregate inside SUM(d) * 2 gets a hidden select column of its own, which must not be
  // counted as a value, so one target column still matches.
  NewStatement().Prepare("INSERT INTO t (a) SELECT SUM(d) * 2 FROM u");
  ASSERT_EQ(Statement->Query->Values.size(), 1u);
  EXPECT_EQ(Statement->Query->Values[0]->Text, "SUM(d) * 2");
}

TEST_F(QueryCheckTest, UpdateAssignsOnlyColumnsOfItsTable) {
  // Both FROM tables have a b, yet the unqualified target resolves to the updated table: field 2
  // is t.b, while u.b would be field 1.
  NewStatement().Prepare("UPDATE t SET b = u.b FROM t, u WHERE t.a = u.d");
  EXPECT_EQ(Columns(*Statement->Query), "b:2:1");
  EXPECT_EQ(PrepareError("UPDATE t SET u.b = 'x' FROM t, u"),
            (TSqlError{"Only columns from the table being updated can be assigned a value in UPDATE SQL statement", 1, 14}));
  EXPECT_EQ(PrepareError("UPDATE t SET b = 'x', a = zz"),
            (TSqlError{"Expected column name but instead found zz in UPDATE SQL statement", 1, 27}));
  EXPECT_EQ(PrepareError("DELETE FROM t WHERE zz = 1"),
            (TSqlError{"Expected column name but instead found zz in DELETE SQL statement", 1, 21}));
}

TEST_F(QueryCheckTest, ServerSessionChecksRightsOnTheResolvedDatabase) {
  // The handler appends a database name and right number per call, in call order. The recorded
  // name is db, not the directory that the resolve handler filled in.
  std::vector<std::pair<String, Integer>> checks;
  Session->SetResolveDatabaseHandler([&](const String&, String& directory) { directory = Folder.Path(); });
  Session->SetCheckRightHandler([&](const String& db, Integer right) { checks.emplace_back(db, right); });
  TScopedEngineSettings settings(*Engine());
  settings.ServerEngine(true);
  NewStatement().Prepare("INSERT INTO t (a) VALUES (1)");
  EXPECT_EQ(Statement->Query->FromTables.front()->DatabaseName, "db");
  EXPECT_EQ(checks, (std::vector<std::pair<String, Integer>>{{"db", 0}, {"db", 1}}));
  checks.clear();
  NewStatement().Prepare("DELETE FROM t");
  EXPECT_EQ(checks, (std::vector<std::pair<String, Integer>>{{"db", 0}, {"db", 3}}));
}

// Covers release both with no descriptors and with some added. Nothing is asserted after the last
// reset; the release itself is what is exercised. Each reference into the query is dead once
// Statement is reset.
TEST_F(QueryCheckTest, DescriptorArraysAreFreedWithTheQuery) {
  TDataQuery& empty = Parse("SELECT a FROM t");
  EXPECT_EQ(empty.FieldDescriptorCount, 0);
  Statement.reset();
  TDataQuery& q = Parse("SELECT a FROM t");
  q.AddFieldDescriptor()[0] = 1;
  q.AddFieldDescriptor();
  q.AddIndexDescriptor();
  EXPECT_EQ(q.FieldDescriptorCount, 2);
  EXPECT_EQ(q.IndexDescriptorCount, 1);
  Statement.reset();
}

}  // namespace

namespace {

class HavingCheckTest : public QueryCheckTest {};

TEST_F(HavingCheckTest, HavingAggregatesBindToSelectedColumns) {
  NewStatement().Prepare("SELECT a, COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1 AND a > 0");
  const TExpToken* having = Statement->Query->Having;
  ASSERT_NE(having, nullptr);
  // The aggregate is replaced by a reference to the selected column that computes it. COUNT(*) is
  // the second select item, hence field 2, and a is the first.
  EXPECT_EQ(having->Left->Left->Kind, tkColumnName);
  EXPECT_EQ(having->Left->Left->FieldNumber, 2);
  EXPECT_EQ(having->Right->Left->FieldNumber, 1);

  EXPECT_EQ(PrepareError("SELECT a FROM t GROUP BY a HAVING COUNT(*) > 1"),
            (TSqlError{"Expression in HAVING clause not found in source columns in SELECT SQL statement", 1, 41}));
  EXPECT_EQ(PrepareError("SELECT a FROM t HAVING a > 1"),
            (TSqlError{"A GROUP BY clause must exist in order to use the HAVING clause in SELECT SQL statement", 1, 28}));
}

TEST_F(HavingCheckTest, FunctionTablesAreOpenedWithTheStatement) {
  NewStatement().Prepare("INSERT INTO t (a) VALUES (LASTAUTOINC('u'))");
  const TDataQuery& q = *Statement->Query;
  ASSERT_EQ(q.FunctionTables.size(), 1u);
  EXPECT_EQ(q.FunctionTables[0]->TableName, "u");
  EXPECT_TRUE(q.FunctionTables[0]->IsOpen());
  EXPECT_EQ(q.Values[0]->Value->ColumnSource, q.FunctionTables[0].get());
}

}  // namespace

namespace {

TEST_F(QueryCheckTest, ConditionsEvaluateOverTheCurrentSourceRows) {
  NewStatement().Prepare("DELETE FROM t WHERE a + 1 = 5 AND b = 'x'");
  TDataQuery& q = *Statement->Query;
  TSourceTable& t = *q.FromTables.front();
  const Integer four = 4;
  // The row is written straight into the table's record buffer, with no record stored: 4 + 1 = 5
  // and b = 'x' make the condition true.
  t.Cursor->SetFieldValue(1, t.RecordBuffer.data(), false, reinterpret_cast<const Byte*>(&four));
  t.Cursor->SetFieldValue(2, t.RecordBuffer.data(), false, reinterpret_cast<const Byte*>("x"));
  // The tree is handed over, not shared, so Where is cleared at once.
  q.ScanExpression = q.Where;
  q.Where = nullptr;
  EXPECT_TRUE(q.EvaluateScanExpression());
  // Only b changes here, so the false result comes from a b without a value.
  t.Cursor->SetFieldValue(2, t.RecordBuffer.data(), false, nullptr);
  EXPECT_FALSE(q.EvaluateScanExpression());
}

}  // namespace

namespace {

TEST_F(QueryCheckTest, SubQueriesAreCheckedBeforeTheirStatement) {
  NewStatement().Prepare("DELETE FROM t WHERE a IN (SELECT d FROM u) AND b NOT IN (SELECT b FROM u WHERE d > 1)");
  const TDataQuery& q = *Statement->Query;
  ASSERT_EQ(q.SubQueries.size(), 2u);
  EXPECT_TRUE(q.SubQueries[0]->FromTables.front()->IsOpen());
  // The check reports a bad name inside a sub-query with its own position, column 34, but under
  // the outer statement's DELETE context.
  EXPECT_EQ(PrepareError("DELETE FROM t WHERE a IN (SELECT zz FROM u)"),
            (TSqlError{"Expected column name but instead found zz in DELETE SQL statement", 1, 34}));
}

}  // namespace
