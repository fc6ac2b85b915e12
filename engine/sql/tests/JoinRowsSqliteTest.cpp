// Joined rows against SQLite: the same FROM and WHERE over the same generated tables give the
// same rows, and walking backward gives them in reverse.
#include "engine/sql/tests/SqliteJoinFixture.h"

using namespace sqltest;

namespace {

// Runs a list of join clauses over generated tables a, b and c, once per value of the bool
// parameter, which goes to MakeBoth for each table and also picks the random seed. Each query's
// rows are checked twice: in order against a backward walk, then as a sorted list against
// SQLite's.
class JoinRowsSqliteTest : public SqliteJoinFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(JoinRowsSqliteTest, JoinedRowsMatchSqlite) {
  // One generator feeds all three tables in turn, so changing a row count or the order of these
  // calls changes the data of the tables after it. The seeds are fixed, so a failure repeats.
  std::mt19937 random(GetParam() ? 7 : 11);
  MakeBoth("a", Generate(random, 30, true), GetParam());
  MakeBoth("b", Generate(random, 20), GetParam());
  MakeBoth("c", Generate(random, 10), GetParam());
  // The same text goes to both engines, so a new clause must be valid in both. ON and WHERE differ
  // for outer joins: b.y = 1 in ON keeps an unmatched row of a with NULLs, while b.y = 2 in WHERE
  // drops it.
  const char* clauses[] = {
      "FROM a, b",
      "FROM a, b WHERE a.x = b.x",
      "FROM a, b WHERE b.x = a.x AND a.y > 1",
      "FROM a JOIN b ON a.x = b.x WHERE b.z < 3",
      "FROM a INNER JOIN b ON a.x = b.x AND a.z <> b.z",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE a.z <> 2",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x AND b.y = 1",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x WHERE b.y = 2",
      "FROM a LEFT OUTER JOIN b ON a.x = b.x AND a.y + b.y > 2",
      "FROM a RIGHT OUTER JOIN b ON a.x = b.x",
      "FROM b RIGHT OUTER JOIN a ON a.x = b.x WHERE a.y = 1",
      "FROM a, b, c WHERE a.x = b.x AND b.y = c.y",
      "FROM a, b, c WHERE a.x = b.x AND b.y = c.y AND c.z > 0",
      "FROM a, b, c WHERE c.x = a.x AND c.y = b.y",
      "FROM a JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y",
      // Where b has no row, neither has c.
      "FROM a LEFT OUTER JOIN b ON a.x = b.x LEFT OUTER JOIN c ON b.y = c.y",
      "FROM a, b, c WHERE a.x = b.x",
      "FROM a, b, c WHERE a.z = 1 AND c.y = 2",
      "FROM a, b WHERE a.x = b.x OR a.y = b.y",
      "FROM a, b WHERE a.x + b.y > 6 AND a.z < 3",
      "FROM a, b WHERE a.x < b.x AND b.y = 2",
      "FROM a, b WHERE NOT (a.y = b.y) AND a.x = 3",
      // Equalities on a unique index: NULLs and missing ids among the values looked up.
      "FROM a, b WHERE a.y = b.id",
      "FROM a LEFT OUTER JOIN b ON a.y = b.id",
      "FROM a LEFT OUTER JOIN b ON b.id = a.y AND b.z = 1",
      "FROM a, b WHERE a.x = b.id AND b.z < 3",
      "FROM a, b, c WHERE a.x = b.id AND b.y = c.id",
      "FROM a, b, c WHERE a.y = b.id AND b.x = c.x",
  };
  for (const char* clause : clauses) {
    const std::string sql = std::string("SELECT * ") + clause;
    std::vector<std::string> forward = Rows(sql);
    // Walk is given no SQL, so it has to follow Rows for the same query.
    std::vector<std::string> backward = Walk(true);
    std::reverse(backward.begin(), backward.end());
    // Compared before the sort below, which loses the order the rows came in.
    EXPECT_EQ(backward, forward) << sql;
    std::vector<std::string> expected = SqliteRows(sql);
    // Without ORDER BY the two engines may order rows differently. Sorting keeps duplicates, so a
    // row returned twice must be there twice on both sides.
    std::sort(forward.begin(), forward.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(forward, expected) << sql;
  }
}

INSTANTIATE_TEST_SUITE_P(IndexedOrNot, JoinRowsSqliteTest, ::testing::Bool());

}  // namespace
