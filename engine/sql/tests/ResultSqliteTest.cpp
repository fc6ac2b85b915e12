// Generated SELECTs against SQLite: joins, WHERE, GROUP BY with HAVING, DISTINCT, ORDER BY, TOP
// and the set operations give the same result sets. The engine's own rules are kept out by
// construction: integer AVG is compared with SUM / COUNT, NULLs appear only in aggregated
// columns, values are integers.
#include "engine/sql/tests/SqliteJoinFixture.h"

using namespace sqltest;

namespace {

// Keeps the same rows in the engine and in SQLite under one table name, so that a statement can be
// run on both and the rows compared as text.
class ResultSqliteTest : public SqliteJoinFixture {
 protected:
  // id, x, y, z in both engines.
  void MakeBoth(const String& name, Integer count, std::mt19937& random) {
    // Small ranges make the values repeat: 40 rows share seven values of x, so joins and groups
    // find several rows for a key.
    std::uniform_int_distribution<Integer> x(0, 6), y(0, 4), z(0, 9);
    TTableRows rows;
    // The braces draw x, y and z from left to right, so the columns take their values from the
    // generator in a fixed order.
    for (Integer i = 0; i < count; ++i) rows.Rows.push_back({x(random), y(random), z(random)});
    MakeTable(name, rows, {"x"});
    Exec("CREATE TABLE " + name + " (id INTEGER, x INTEGER, y INTEGER, z INTEGER)");
    for (Integer i = 0; i < count; ++i) {
      const auto& r = rows.Rows[size_t(i)];
      // The rows given to the engine carry no id. SQLite is told i + 1, because the generated
      // statements select and order by id and both sides must agree on it.
      Exec("INSERT INTO " + name + " VALUES (" + std::to_string(i + 1) + "," + std::to_string(r[0]) + "," +
           std::to_string(r[1]) + "," + std::to_string(r[2]) + ")");
    }
  }

  std::vector<std::string> EngineRows(const std::string& sql) {
    NewStatement().Prepare(sql);
    EXPECT_TRUE(Statement->Query->ExecuteSelect());
    return ResultRows();
  }
};

// One question in each engine's dialect. Ordered says that the statement fixes the order of its
// rows; otherwise the test sorts both sides before comparing them.
struct TPair {
  std::string Engine;
  std::string Sqlite;
  bool Ordered = false;
};

// Draws every choice from one seeded generator, so one more Pick anywhere changes the statements
// that come after it.
class TGenerator {
 public:
  explicit TGenerator(unsigned seed) : FRandom(seed) {}

  TPair Next() {
    switch (Pick(6)) {
      case 0:
        return Plain();
      case 1:
        return Grouped();
      case 2:
        return DistinctRows();
      case 3:
        return Top();
      case 4:
        return SetOperation();
      default:
        return Joined();
    }
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1 and the result can index an array of n entries.
  Integer Pick(Integer n) { return std::uniform_int_distribution<Integer>(0, n - 1)(FRandom); }
  std::string Number(Integer n) { return std::to_string(Pick(n)); }

  // Each column carries the table name, as joins have x, y and z on both sides. The OR case brings
  // its own parentheses because callers may append it after AND. Some draws match nothing: BETWEEN
  // 1 AND 0 is an empty range.
  std::string Condition(const std::string& t) {
    switch (Pick(8)) {
      case 0:
        return t + ".x > " + Number(6);
      case 1:
        return t + ".y = " + Number(5);
      case 2:
        return t + ".x + " + t + ".y < " + Number(9);
      case 3:
        return t + ".z <> " + Number(10);
      case 4:
        return t + ".x BETWEEN 1 AND " + Number(6);
      case 5:
        return t + ".y IN (1, 3)";
      case 6:
        return "NOT (" + t + ".x = " + Number(6) + ")";
      default:
        return "(" + t + ".z < 3 OR " + t + ".y = " + Number(5) + ")";
    }
  }
  std::string Where(const std::string& t) {
    switch (Pick(3)) {
      case 0:
        return "";
      case 1:
        return " WHERE " + Condition(t);
      default:
        return " WHERE " + Condition(t) + (Pick(2) ? " AND " : " OR ") + Condition(t);
    }
  }

  TPair Same(const std::string& sql, bool ordered = false) { return {sql, sql, ordered}; }

  TPair Plain() {
    const char* columns[] = {"a.x, a.y", "a.id, a.z", "a.x + a.y, a.z", "*"};
    return Same("SELECT " + std::string(columns[Pick(4)]) + " FROM a" + Where("a"));
  }
  TPair Joined() {
    const char* joins[] = {"FROM a, b WHERE a.x = b.x", "FROM a JOIN b ON a.x = b.x", "FROM a, b WHERE a.y = b.y",
                           "FROM a LEFT OUTER JOIN b ON a.x = b.x AND b.z > 4"};
    const Integer j = Pick(4);
    std::string sql = "SELECT a.id, b.id, a.x, b.z " + std::string(joins[j]);
    const std::string c = Condition(Pick(2) ? "a" : "b");
    // The outer join is filtered on a alone. Its missing b rows hold NULL, and a condition on b
    // would drop them again, leaving what an inner join gives.
    if (j == 3) return Same(sql + " WHERE " + Condition("a"));
    // The joins written with a comma already have their WHERE, so the condition is added with AND.
    return Same(sql + (std::string(joins[j]).find("WHERE") != std::string::npos ? " AND " : " WHERE ") + c);
  }
  TPair Grouped() {
    const std::string where = Where("a");
    const std::string having = Pick(2) ? " HAVING COUNT(*) > " + Number(4) : "";
    const std::string select = "SELECT a.x, COUNT(*), SUM(a.y), MIN(a.z), MAX(a.z)";
    TPair p = Same(select + ", AVG(a.y) FROM a" + where + " GROUP BY a.x" + having);
    // SQLite's AVG gives a float, the engine's AVG of integers an integer. For y of 1, 2 and 2 the
    // quotient is 5 / 3 = 1. Both texts take the same where and having, drawn once above.
    p.Sqlite = select + ", SUM(a.y) / COUNT(a.y) FROM a" + where + " GROUP BY a.x" + having;
    if (Pick(2)) {
      // The second table's rows joined in first.
      p.Engine = select + ", AVG(a.y) FROM a, b WHERE a.x = b.x GROUP BY a.x" + having;
      p.Sqlite = select + ", SUM(a.y) / COUNT(a.y) FROM a, b WHERE a.x = b.x GROUP BY a.x" + having;
    }
    return p;
  }
  TPair DistinctRows() {
    const char* columns[] = {"a.x", "a.x, a.y", "a.y, a.z", "a.x + a.z"};
    return Same("SELECT DISTINCT " + std::string(columns[Pick(4)]) + " FROM a" + Where("a"));
  }
  TPair Top() {
    const std::string order = Pick(2) ? " ORDER BY a.id DESC" : " ORDER BY a.id";
    const std::string n = std::to_string(1 + Pick(6));
    // a.id is unique, so the first n rows are the same in both engines. Ordering by a repeated
    // column would leave each engine its own choice among ties.
    const std::string base = "SELECT a.id, a.x FROM a" + Where("a") + order;
    return {base + " TOP " + n, base + " LIMIT " + n, true};
  }
  TPair SetOperation() {
    const char* ops[] = {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
    return Same("SELECT a.x, a.y FROM a" + Where("a") + ops[Pick(4)] + "SELECT b.x, b.y FROM b" + Where("b"));
  }

  std::mt19937 FRandom;
};

TEST_F(ResultSqliteTest, GeneratedSelectsMatchSqlite) {
  // Rows and statements have separate generators, so a change to the statements leaves the tables
  // as they are.
  std::mt19937 random(5);
  MakeBoth("a", 40, random);
  MakeBoth("b", 25, random);
  TGenerator generate(17);
  Integer nonEmpty = 0;
  for (Integer i = 0; i < 300; ++i) {
    const TPair p = generate.Next();
    std::vector<std::string> mine = EngineRows(p.Engine);
    std::vector<std::string> theirs = SqliteRows(p.Sqlite, "|");
    if (!p.Ordered) {
      std::sort(mine.begin(), mine.end());
      std::sort(theirs.begin(), theirs.end());
    }
    EXPECT_EQ(mine, theirs) << p.Engine;
    if (!theirs.empty()) ++nonEmpty;
  }
  // Two empty results are equal too, so more than 200 of the 300 statements must return rows for
  // the comparison to mean something.
  EXPECT_GT(nonEmpty, 200);
}

// One aggregate row over a single table, read in batches: deleted records between the visible ones,
// NULLs in the summed column, ranges over both indexes and conditions tested row by row.
TEST_F(ResultSqliteTest, SingleAggregateRowsMatchSqlite) {
  std::mt19937 random(11);
  // The qualifier is needed: the MakeBoth of ResultSqliteTest hides the fixture's function of that
  // name.
  SqliteJoinFixture::MakeBoth("c", Generate(random, 1500, true), true);
  // None of these uses AVG, so one text serves both engines. The last asks for ids far beyond the
  // 1500 rows requested, the case of an aggregate over no rows.
  for (const char* sql : {"SELECT COUNT(*), SUM(y), COUNT(y) FROM c",
                          "SELECT COUNT(*), SUM(z) FROM c WHERE id >= 200 AND id <= 1300",
                          "SELECT SUM(y), COUNT(*) FROM c WHERE x >= 2 AND x <= 5",
                          "SELECT COUNT(*), SUM(x) FROM c WHERE id > 100 AND z < 3",
                          "SELECT COUNT(y) + SUM(x), COUNT(*) FROM c WHERE y = 2 OR z = 1",
                          "SELECT COUNT(*), SUM(y), MIN(z), MAX(x) FROM c WHERE id < 900",
                          "SELECT COUNT(*), SUM(y) FROM c WHERE id > 5000"})
    EXPECT_EQ(EngineRows(sql), SqliteRows(sql, "|")) << sql;
}

}  // namespace
