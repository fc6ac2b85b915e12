/*
 * Checks how a query's source tables get their names, databases and rights, and how a join's
 * condition is divided before the join runs. The naming tests set names on bare TSourceTable
 * objects, first in a local session and then with the server setting on, where a database name
 * takes the place of a directory. The rights test prepares whole statements and records what the
 * session's handlers are asked. The join tests build a TJoin by hand between two opened tables and
 * compare the three places its terms can end up in.
 */
#include "engine/core/testsupport/ScopedEngineSettings.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/sql/Join.h"
#include "engine/sql/SourceAliasStringList.h"
#include "engine/sql/tests/SqlFixture.h"

using namespace sqltest;

namespace {

class SourceTableTest : public SqlFixture {};

TEST_F(SourceTableTest, TableNamesSplitIntoDatabaseAndTable) {
  TDataQuery& q = Parse("SELECT a FROM x");
  // The correlation name follows the table name until one is set explicitly.
  TSourceTable t(&q);
  t.SetTableName("data/orders");
  EXPECT_EQ(t.DatabaseName, "data");
  EXPECT_EQ(t.TableName, "orders");
  EXPECT_EQ(t.CorrelationName, "orders");
  t.SetCorrelationName("o");
  EXPECT_EQ(t.CorrelationName, "o");

  // Either slash separates the database, the extension goes whatever its case, and "memory" comes
  // back spelled "Memory".
  TSourceTable m(&q);
  m.SetTableName("memory\\orders.DAT");
  EXPECT_EQ(m.DatabaseName, "Memory");
  EXPECT_EQ(m.TableName, "orders");

  TSourceTable plain(&q);
  plain.SetTableName("orders.dat");
  EXPECT_EQ(plain.DatabaseName, Dir->GetDirectory());
  EXPECT_EQ(plain.TableName, "orders");
}

TEST_F(SourceTableTest, ServerSessionsNameDatabasesInsteadOfDirectories) {
  TScopedEngineSettings settings(*Engine());
  settings.ServerEngine(true);
  TDataQuery& q = Parse("SELECT a FROM x");
  TSourceTable plain(&q);
  plain.SetTableName("orders");
  EXPECT_EQ(plain.DatabaseName, "db");
  TSourceTable named(&q);
  named.SetTableName("\\ sales \\orders");
  EXPECT_EQ(named.DatabaseName, "sales");
  EXPECT_EQ(named.TableName, "orders");
}

TEST_F(SourceTableTest, ServerSessionsKeepTheGrantedRightsOnTheDatabase) {
  CreateTable("t", {{"x", FIELD_TYPE_INTEGER}});
  TScopedEngineSettings settings(*Engine());
  settings.ServerEngine(true);
  // Takes the handlers off the session even when a Prepare throws: the session belongs to the
  // fixture, while the handlers refer to locals of this test.
  struct TRestore {
    TDataSession* s;
    ~TRestore() {
      s->SetResolveDatabaseHandler({});
      s->SetDatabaseRightsHandler({});
      s->SetCheckRightHandler({});
    }
  } restore{Session.get()};
  const String folder = Folder.Path();
  Session->SetResolveDatabaseHandler([&](const String&, String& directory) { directory = folder; });
  Session->SetDatabaseRightsHandler([](const String&) { return Cardinal(0x15); });
  std::vector<Integer> asked;
  Session->SetCheckRightHandler([&](const String&, Integer right) { asked.push_back(right); });
  NewStatement().Prepare("SELECT x FROM t");
  EXPECT_EQ(Statement->Query->FromTables.front()->Database->Rights, 0x15u);
  EXPECT_EQ(asked, std::vector<Integer>({0}));
  // Writing the INTO table needs the create right besides the read right of the source.
  asked.clear();
  // The source is checked first (0, read), then the target (4, create).
  NewStatement().Prepare("SELECT x INTO copied FROM t");
  EXPECT_EQ(asked, std::vector<Integer>({0, 4}));
  EXPECT_EQ(Statement->Query->ResultDatabase->Rights, 0x15u);
}

TEST_F(SourceTableTest, AliasListComparesWithoutCase) {
  TSourceAliasStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  list.Add("beta");
  list.Add("Alpha");
  list.Add("ALPHA");
  Integer index = -1;
  // Sorted without case, "Alpha" and "ALPHA" are equal and both kept, so the search gives the
  // first of them, 0, and "beta" lies at 2.
  EXPECT_TRUE(list.Find("alpha", index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.Get(2), "beta");
  EXPECT_FALSE(list.Find("gamma", index));
}

struct TSplit {
  String Condition;
  String Where;
  String Row;
  bool operator==(const TSplit&) const = default;
};

// Lets a failed EXPECT_EQ print the three parts instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TSplit& s) {
  return os << "on[" << s.Condition << "] where[" << s.Where << "] row[" << s.Row << "]";
}

// Two real tables, a (x, w) and b (y, z), and a join from a to b whose condition is split.
class JoinSplitTest : public SqlFixture {
 protected:
  JoinSplitTest() {
    CreateTable("a", {{"x", FIELD_TYPE_INTEGER}, {"w", FIELD_TYPE_INTEGER}});
    CreateTable("b", {{"y", FIELD_TYPE_INTEGER}, {"z", FIELD_TYPE_INTEGER}});
  }

  // Returns what is left in the join, what went to the query's WHERE and what went to b's row
  // expression; "-" stands for an empty part.
  TSplit Split(Byte kind, const String& condition) {
    TDataQuery& q = Parse("SELECT * FROM a, b");
    q.OpenSourceTables();
    TExpressionParser& p = Statement->GetParser();
    p.SetText(condition, 1, 1);
    // The parser must stand on the first token before ParseExpression.
    p.NextToken();
    TSourceTable* a = q.FromTables[0].get();
    TSourceTable* b = q.FromTables[1].get();
    a->Joins.push_back(std::make_unique<TJoin>(a, b, p.ParseExpression(JoinConditionFlags), kind));
    TJoin& join = *a->Joins.back();
    join.SplitCondition();
    return {TreeText(join.Condition), TreeText(q.Where), TreeText(b->RowExpression)};
  }
};

// Only terms joined by AND are separated; an OR moves whole. An inner join hands terms on a single
// table to WHERE, but a left outer join keeps those on b, since in WHERE they would drop the rows
// of a that have no match. Terms that mix both tables other than as a plain column comparison go
// to the row expression. A constant on the left is swapped over with its operator mirrored: 5 <
// b.z becomes b.z > 5.
TEST_F(JoinSplitTest, ConditionPartsMoveWhereTheyBelong) {
  const struct {
    Byte Kind;
    const char* Condition;
    TSplit Expected;
  } cases[] = {
      {jkInner, "a.x = b.y AND b.z = 5", {"a.x = b.y", "b.z = 5", "-"}},
      {jkLeftOuter, "a.x = b.y AND b.z = 5", {"a.x = b.y AND b.z = 5", "-", "-"}},
      {jkInner, "a.x = b.y OR a.w = 1", {"-", "-", "a.x = b.y OR a.w = 1"}},
      {jkLeftOuter, "a.x = b.y OR a.w = 1", {"-", "-", "a.x = b.y OR a.w = 1"}},
      {jkInner, "NOT (a.x + b.y > 3)", {"-", "-", "NOT a.x + b.y > 3"}},
      {jkInner, "b.z = 5", {"-", "b.z = 5", "-"}},
      {jkInner, "5 < b.z", {"-", "b.z > 5", "-"}},
      {jkLeftOuter, "5 < b.z", {"b.z > 5", "-", "-"}},
      {jkLeftOuter, "5 <> b.z", {"b.z <> 5", "-", "-"}},
      {jkInner, "a.x = b.y AND (b.z = 1 OR b.z = 2)", {"a.x = b.y", "b.z = 1 OR b.z = 2", "-"}},
      {jkLeftOuter, "a.x = b.y AND a.w + b.z > 1", {"a.x = b.y", "-", "a.w + b.z > 1"}},
      {jkInner, "b.z = 1 AND a.w = 2", {"-", "b.z = 1 AND a.w = 2", "-"}},
      {jkLeftOuter, "a.x = b.y AND b.z IN (1, 2)", {"a.x = b.y AND b.z IN (1 , 2)", "-", "-"}},
      {jkInner, "a.x = b.y AND b.z IN (1, 2)", {"a.x = b.y", "b.z IN (1 , 2)", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Condition);
    EXPECT_EQ(Split(c.Kind, c.Condition), c.Expected);
  }
}

}  // namespace
