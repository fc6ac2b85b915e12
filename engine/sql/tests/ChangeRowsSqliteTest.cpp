// UPDATE and DELETE with joins against SQLite: after each statement the changed table holds the
// same rows as SQLite's after the equivalent statement.
#include "engine/sql/tests/SqliteJoinFixture.h"

using namespace sqltest;

namespace {

// Runs each statement in the engine and its equivalent in SQLite on tables made from the same
// generated rows, then compares the affected counts and the contents. The parameter is handed to
// MakeBoth and also picks the random seed.
class ChangeRowsSqliteTest : public SqliteJoinFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // Sorted because a SELECT without ORDER BY promises no order, and the two engines may return the
  // same rows differently.
  std::vector<std::string> Contents(const String& table) {
    std::vector<std::string> rows = Rows("SELECT * FROM " + table);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  std::vector<std::string> SqliteContents(const std::string& table) {
    std::vector<std::string> rows = SqliteRows("SELECT * FROM " + table);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_P(ChangeRowsSqliteTest, ChangedRowsMatchSqlite) {
  std::mt19937 random(GetParam() ? 5 : 13);
  // The tables draw from one generator, so changing their order or row counts changes the rows of
  // those made after.
  MakeBoth("a", Generate(random, 40, true), GetParam());
  MakeBoth("b", Generate(random, 20), GetParam());
  MakeBoth("c", Generate(random, 10), GetParam());
  // Ours, then SQLite's equivalent; applied one after the other to both.
  const struct {
    // The engine's joins become EXISTS conditions for SQLite, which change a target row once
    // however many partners it has. A row of a with z = 1 that matches two rows of b must end at
    // 11, not 21, and count as one affected row.
    const char* Ours;
    const char* Theirs;
  } cases[] = {
      {"UPDATE a SET x = x + 3 WHERE x > 2", "UPDATE a SET x = x + 3 WHERE x > 2"},
      {"UPDATE a SET y = x, x = y WHERE z <> 1", "UPDATE a SET y = x, x = y WHERE z <> 1"},
      {"UPDATE a SET z = z + 10 FROM a INNER JOIN b ON a.x = b.x WHERE b.z < 2",
       "UPDATE a SET z = z + 10 WHERE EXISTS (SELECT 1 FROM b WHERE a.x = b.x AND b.z < 2)"},
      {"UPDATE a SET y = 7 FROM a, b WHERE a.x = b.x AND a.y = b.y",
       "UPDATE a SET y = 7 WHERE EXISTS (SELECT 1 FROM b WHERE a.x = b.x AND a.y = b.y)"},
      {"UPDATE a SET x = x + 1 FROM a, b, c WHERE a.x = b.x AND b.y = c.y AND c.z > 1",
       "UPDATE a SET x = x + 1 WHERE EXISTS (SELECT 1 FROM b, c WHERE a.x = b.x AND b.y = c.y AND c.z > 1)"},
      {"UPDATE b SET z = 0 FROM b, a WHERE a.y = b.id", "UPDATE b SET z = 0 WHERE EXISTS (SELECT 1 FROM a WHERE a.y = b.id)"},
      {"DELETE FROM a INNER JOIN b ON a.x = b.x WHERE b.z = 3",
       "DELETE FROM a WHERE EXISTS (SELECT 1 FROM b WHERE a.x = b.x AND b.z = 3)"},
      {"DELETE FROM b, c WHERE b.y = c.y AND c.x < 3",
       "DELETE FROM b WHERE EXISTS (SELECT 1 FROM c WHERE b.y = c.y AND c.x < 3)"},
      {"DELETE FROM a WHERE x > 8 OR y = 2", "DELETE FROM a WHERE x > 8 OR y = 2"},
      {"DELETE FROM a, b WHERE a.x + b.y > 9", "DELETE FROM a WHERE EXISTS (SELECT 1 FROM b WHERE a.x + b.y > 9)"},
  };
  // The tables are not refilled between cases: each statement starts from what the earlier ones
  // left, so one mismatch can make later cases fail too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ours);
    NewStatement().Prepare(c.Ours);
    TDataCursor* result = nullptr;
    Statement->Query->Execute(result);
    const Integer affected = Statement->Query->RowsAffected;
    Exec(c.Theirs);
    // SQLite reports the count of the last completed change on the connection, so nothing else may
    // change rows between the statement and this check.
    EXPECT_EQ(affected, sqlite3_changes(FDb));
    // The cases change only a and b; c is just read as a join partner.
    for (const char* table : {"a", "b"}) EXPECT_EQ(Contents(table), SqliteContents(table)) << table;
  }
}

// One table over many blocks of read records, deleted records between them: its rows are chosen
// before the first change, each changed once, a moved key included.
TEST_P(ChangeRowsSqliteTest, SingleTableChangesOverManyRowsMatchSqlite) {
  std::mt19937 random(GetParam() ? 21 : 34);
  MakeBoth("a", Generate(random, 300, true), GetParam());
  // The first statement exposes a row met twice: x = 3 becomes 4, which still meets x >= 3, so a
  // second visit would make it 5.
  for (const char* statement : {"UPDATE a SET x = x + 1 WHERE x >= 3", "UPDATE a SET z = z * 2 WHERE z = 3 OR y = 1",
                                "DELETE FROM a WHERE z = 2", "DELETE FROM a WHERE x >= 2 AND x <= 5",
                                "DELETE FROM a WHERE y IS NULL", "UPDATE a SET y = 9"}) {
    SCOPED_TRACE(statement);
    NewStatement().Prepare(statement);
    TDataCursor* result = nullptr;
    Statement->Query->Execute(result);
    const Integer affected = Statement->Query->RowsAffected;
    Exec(statement);
    EXPECT_EQ(affected, sqlite3_changes(FDb));
    EXPECT_EQ(Contents("a"), SqliteContents("a"));
  }
}

// The rows' images read by the scan stand in for their records: inside a caller's transaction
// whose earlier statements changed the same rows, and across a statement's own commits.
TEST_P(ChangeRowsSqliteTest, ChangesInsideATransactionAndOverCommitsMatchSqlite) {
  std::mt19937 random(GetParam() ? 55 : 89);
  MakeBoth("a", Generate(random, 300, true), GetParam());
  // The three statements share this transaction. Their counts are checked one by one, the contents
  // only after the commit.
  Dir->StartTransaction(false, nullptr);
  const struct {
    // Later statements must see the uncommitted changes of earlier ones: a row with x = 4 and z =
    // 1 gets x = 6 from the first and must then be deleted by the second.
    const char* Ours;
    const char* Theirs;
  } cases[] = {
      {"UPDATE a SET x = x + 2 WHERE z = 1", "UPDATE a SET x = x + 2 WHERE z = 1"},
      {"DELETE FROM a WHERE x >= 6", "DELETE FROM a WHERE x >= 6"},
      {"UPDATE a SET z = z + 1 WHERE x <= 3", "UPDATE a SET z = z + 1 WHERE x <= 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ours);
    NewStatement().Prepare(c.Ours);
    TDataCursor* result = nullptr;
    Statement->Query->Execute(result);
    const Integer affected = Statement->Query->RowsAffected;
    Exec(c.Theirs);
    EXPECT_EQ(affected, sqlite3_changes(FDb));
  }
  // Ends the caller's transaction before the statements below, which commit on their own as they
  // go.
  Dir->CommitTransaction(false, true, false);
  EXPECT_EQ(Contents("a"), SqliteContents("a"));
  for (const char* statement :
       {"DELETE FROM a WHERE z = 2 COMMIT INTERVAL 7", "UPDATE a SET x = x * 3 WHERE y = 1 COMMIT INTERVAL 5"}) {
    SCOPED_TRACE(statement);
    NewStatement().Prepare(statement);
    TDataCursor* result = nullptr;
    Statement->Query->Execute(result);
    const Integer affected = Statement->Query->RowsAffected;
    // SQLite gets only the text before the COMMIT clause, so the first statement is cut to DELETE
    // FROM a WHERE z = 2. Any statement added to the list needs that clause, because the position
    // found is used as a length.
    const std::string theirs(statement, std::string(statement).find(" COMMIT"));
    Exec(theirs);
    EXPECT_EQ(affected, sqlite3_changes(FDb));
    EXPECT_EQ(Contents("a"), SqliteContents("a"));
  }
}

// Runs each test of the suite twice, with false and with true.
INSTANTIATE_TEST_SUITE_P(IndexedOrNot, ChangeRowsSqliteTest, ::testing::Bool());

}  // namespace
