// Running statements: data changes with their transactions, commit intervals and progress,
// the transaction statements, IN sub-queries and the plan of a change.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <regex>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/sql/tests/JoinFixture.h"
#include "engine/core/testsupport/TestDatabase.h"

using namespace sqltest;
using ::testing::ElementsAre;

namespace {

// Runs each statement through Prepare, Run or one of the short forms built on them, then reads the
// tables back with further statements. As the short forms share one Statement, Reports and StopAt
// describe the latest run only, and anything needed from an earlier statement must be read before
// the next.
class ExecuteTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  ExecuteTest() {
    TTableRows t;
    // The values are x, y and z, and id counts the rows: row 7 is id 7, x 7, y 70, z 1. In u the x
    // values are 2, 4 and 99, so 99 has no partner in t.
    for (Integer i = 1; i <= 10; ++i) t.Rows.push_back({i, i * 10, i % 3});
    MakeTable("t", t, {"x"});
    MakeTable("u", TTableRows{{{2, 1, 0}, {4, 2, 0}, {99, 3, 0}}});
    MakeTable("empty", TTableRows{});
  }

  // A statement whose query progress is recorded and aborted from StopAt percent on.
  TTestStatement& Prepare(const String& sql) {
    NewStatement();
    Reports.clear();
    Statement->SetQueryProgressCallback(nullptr, [this](TObject*, Word percent, bool& abort) {
      Reports.push_back(percent);
      // A StopAt of 0 turns aborting off. Otherwise each report from that percentage on asks the
      // statement to stop.
      if (StopAt != 0 && percent >= StopAt) abort = true;
    });
    Statement->Prepare(sql);
    return *Statement;
  }
  // Reports and RowsAffected are valid after this until the next call. With plan set, the text of
  // the plan can be read by PlanTextLines.
  TTestStatement& Run(const String& sql, bool plan = false) {
    Prepare(sql);
    ExecuteStatement(plan);
    return *Statement;
  }
  Integer Affected(const String& sql) { return Run(sql).RowsAffected; }
  std::vector<std::string> Select(const String& sql) {
    Run(sql);
    return ResultRows();
  }
  // An empty string means the statement succeeded.
  String ExecError(const String& sql) {
    try {
      Run(sql);
    } catch (const EZDBEngineError& e) {
      return e.ContextMessage;
    }
    return "";
  }

  // auto (a AUTOINC, b INTEGER)
  void MakeAutoTable() {
    TTableCreateParams p;
    p.IndexPageSize = 4096;
    TFieldDesc a;
    a.FieldNo = 1;
    a.FieldName = "a";
    a.DataType = FIELD_TYPE_INTEGER;
    a.SubType = FIELD_SUBTYPE_AUTOINC;
    // Copied for the type; the subtype is cleared below so that only a counts up by itself.
    TFieldDesc b = a;
    b.FieldNo = 2;
    b.FieldName = "b";
    b.SubType = 0;
    p.Fields = {a, b};
    CreateTable("auto", p);
  }

  std::vector<Word> Reports;
  // Stays set from one statement to the next. Tests put it back to 0 before they select, because a
  // SELECT runs through the same callback.
  Word StopAt = 0;
};

SQL_TEST_MODES(ExecuteTest);

TEST_P(ExecuteTest, InsertAffectsItsRowsAndReportsProgress) {
  EXPECT_EQ(Affected("INSERT INTO u (id, x) VALUES (4, 7)"), 1);
  EXPECT_EQ(Affected("INSERT INTO u (id, x) SELECT id, x FROM empty"), 0);
  // A statement without rows still reports once, straight at 100 percent.
  EXPECT_THAT(Reports, ElementsAre(100));
  // The rows 9 and 10 of t qualify and arrive as 109 and 110.
  EXPECT_EQ(Affected("INSERT INTO u (id, x, y) SELECT id + 100, x, y FROM t WHERE x > 8"), 2);
  EXPECT_THAT(Select("SELECT id, x, y FROM u WHERE id > 3 ORDER BY id"),
              ElementsAre("4|7|NULL", "109|9|90", "110|10|100"));
  // The rows a table gets are not read again by the SELECT over the same table.
  EXPECT_EQ(Affected("INSERT INTO u SELECT * FROM u"), 6);
  // The table held 3 rows at first, then 1 and 2 more; the 6 are copied once, which makes 12.
  EXPECT_THAT(Select("SELECT COUNT(*) FROM u"), ElementsAre("12"));
}

TEST_P(ExecuteTest, CommitIntervalOfTheTableBuffer) {
  const TEngineLimits limits;
  EXPECT_EQ(TDataQuery::DefaultCommitInterval(100, limits), 655);
  // The interval shrinks as the first argument grows but has a ceiling: from 655 for 100, a value
  // of 1 goes no higher than 8192.
  EXPECT_EQ(TDataQuery::DefaultCommitInterval(1, limits), 8192);
  EXPECT_EQ(Affected("UPDATE t SET y = y + 1"), 10);
  EXPECT_FALSE(Dir->InTransaction());
  // The y values 10 to 100 add up to 550, and one more on each of 10 rows gives 560. A row changed
  // twice or left out would show here.
  EXPECT_THAT(Select("SELECT SUM(y) FROM t"), ElementsAre("560"));
}

TEST_P(ExecuteTest, AbortKeepsTheCommittedIntervals) {
  StopAt = 50;
  // The abort comes at half of the 10 rows. The first three were committed as an interval, the
  // second interval would have ended with row 6, and what was changed since the first commit is
  // rolled back. RowsAffected counts only the rows that stayed.
  EXPECT_EQ(Affected("UPDATE t SET y = 0 COMMIT INTERVAL 3"), 3);
  EXPECT_FALSE(Dir->InTransaction());
  StopAt = 0;
  EXPECT_THAT(Select("SELECT id FROM t WHERE y = 0"), ElementsAre("1", "2", "3"));

  // No intermediate commit for an interval of 0, whatever the rows.
  StopAt = 50;
  EXPECT_EQ(Affected("UPDATE t SET y = 0 COMMIT INTERVAL 0"), 0);
  StopAt = 0;
  // These are the three rows from the first statement; the second one added none.
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t WHERE y = 0"), ElementsAre("3"));
}

TEST_P(ExecuteTest, DeleteOverSeveralIntervalsLeavesTheRightRowsInEveryIndex) {
  // y is read from the records' bytes; rows deleted before lie among the ones tested.
  TTableRows d;
  // 7 and 300 have no common factor, so x takes each value from 0 to 299 once, in an order unlike
  // that of id. The index over x therefore runs through the records in a different order than they
  // are stored.
  for (Integer i = 1; i <= 300; ++i) d.Rows.push_back({i * 7 % 300, i % 10, i});
  MakeTable("d", d, {"x"}, {12, 40, 41});
  Integer count = 0, sum = 0, removed = 0;
  // The expected figures are worked out here without the engine. Of the 90 rows with y from 2 to
  // 4, row 12 was already gone, which leaves 89 to remove and 208 to stay.
  for (Integer i = 1; i <= 300; ++i) {
    if (i == 12 || i == 40 || i == 41) continue;
    if (i % 10 >= 2 && i % 10 <= 4) {
      ++removed;
      continue;
    }
    ++count;
    sum += i;
  }
  // 89 rows at 7 per interval make 12 full commits and a last one of 5.
  EXPECT_EQ(Affected("DELETE FROM d WHERE y >= 2 AND y <= 4 COMMIT INTERVAL 7"), removed);
  EXPECT_FALSE(Dir->InTransaction());
  const std::string expected = std::to_string(count) + "|" + std::to_string(sum);
  EXPECT_THAT(Select("SELECT COUNT(*), SUM(id) FROM d"), ElementsAre(expected));
  // This condition holds for every row but can be answered from the index over x. An entry left
  // behind for a deleted record, or one lost for a kept record, would change the figures.
  EXPECT_THAT(Select("SELECT COUNT(*), SUM(id) FROM d WHERE x >= 0"), ElementsAre(expected));
  EXPECT_THAT(Select("SELECT COUNT(*), SUM(id) FROM d WHERE id >= 1"), ElementsAre(expected));
  EXPECT_THAT(Select("SELECT COUNT(*) FROM d WHERE y >= 2 AND y <= 4"), ElementsAre("0"));
  // The freed records take new rows without harm to the others.
  EXPECT_EQ(Affected("INSERT INTO d (id, x, y) SELECT id + 1000, x + 1000, y FROM d WHERE y = 5"), 30);
  // The new rows alone have x from 1000 up, since the old values end at 299.
  EXPECT_THAT(Select("SELECT COUNT(*) FROM d WHERE x >= 1000"), ElementsAre("30"));
}

SQL_LOCAL_TEST(ExecuteTest, UpdateChangesEachRowOnceAlongItsOwnIndex) {
  // Driven along ByX, each changed row comes up again further on.
  Prepare("UPDATE t SET x = x + 10");
  // Set between preparing and executing, so that the update finds its cursor ordered by x.
  Statement->Query->FromTables.front()->Cursor->SetIndexNumber(1);
  ExecuteStatement();
  EXPECT_EQ(Statement->RowsAffected, 10);
  // 55 plus ten times 10 is 155. A second change to any row would raise the sum and push the
  // maximum past 20.
  EXPECT_THAT(Select("SELECT SUM(x), MIN(x), MAX(x) FROM t"), ElementsAre("155|11|20"));
}

TEST_P(ExecuteTest, FailedUpdateRollsBackAndResumesChangeDetection) {
  // The last list asks for an index over x that refuses equal values. The update moves row 1 to 2,
  // which row 2 already holds, so the statement fails on its way.
  MakeTable("k", TTableRows{{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}}, {}, {}, {"x"});
  Prepare("UPDATE k SET x = 2 WHERE x <> 2");
  EXPECT_THROW(ExecuteStatement(), EZDBEngineError);
  EXPECT_FALSE(Dir->InTransaction());
  if (!RemoteMode()) {
    // Suspended while the update runs. The setting must be undone on the failing path as well,
    // since the cursor outlives the execution.
    EXPECT_FALSE(Statement->Query->FromTables.front()->Cursor->Scan().GetChangeDetectionSuspended());
  }
  EXPECT_THAT(Select("SELECT id, x FROM k ORDER BY id"), ElementsAre("1|1", "2|2", "3|3"));
}

TEST_P(ExecuteTest, DeleteRemovesTheQualifyingRows) {
  // Of the rows 6 to 10, only 7 and 10 leave a remainder of 1 when divided by 3.
  EXPECT_EQ(Affected("DELETE FROM t WHERE y > 50 AND z = 1"), 2);
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t"), ElementsAre("8"));
}

// A table the transaction does not list is written as outside one: each statement commits its
// own rows, and the transaction's rollback leaves them.
TEST_P(ExecuteTest, ARestrictedTransactionLeavesUnlistedTablesToTheirStatements) {
  // Only u belongs to the transaction. The statements on t that follow cover update, insert,
  // delete and an update over a join that also reads u.
  Run("START TRANSACTION WITH u");
  EXPECT_EQ(Affected("UPDATE t SET z = 7 WHERE x <= 3"), 3);
  Run("INSERT INTO t (id, x, y, z) VALUES (11, 11, 110, 7)");
  EXPECT_EQ(Affected("DELETE FROM t WHERE x = 10"), 1);
  EXPECT_EQ(Affected("UPDATE t SET y = -y FROM t, u WHERE t.x = u.y"), 3);
  // The one change made inside the transaction, and so the only one the rollback takes back.
  EXPECT_EQ(Affected("UPDATE u SET z = 5"), 3);
  Run("ROLLBACK");
  // Three updated rows and the inserted one hold 7, which adds up to 28.
  EXPECT_THAT(Select("SELECT COUNT(*), SUM(z) FROM t WHERE z = 7"), ElementsAre("4|28"));
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t WHERE y < 0"), ElementsAre("3"));
  // One row was inserted and one deleted, so the count is 10 again.
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t"), ElementsAre("10"));
  EXPECT_THAT(Select("SELECT COUNT(*) FROM u WHERE z = 5"), ElementsAre("0"));
}

TEST_P(ExecuteTest, TransactionStatements) {
  const String name = Dir->GetDisplayName();
  // Without a transaction both closing statements are errors, and the message carries the display
  // name of the database.
  EXPECT_EQ(ExecError("ROLLBACK"), "No transaction in progress for " + name + " database");
  EXPECT_EQ(ExecError("COMMIT WORK"), "No transaction in progress for " + name + " database");
  Run("START TRANSACTION WITH t, u");
  EXPECT_TRUE(Dir->InTransaction());
  EXPECT_TRUE(Dir->IsRestrictedTransaction());
  EXPECT_EQ(Dir->GetTransactionTables().size(), 2u);
  EXPECT_EQ(ExecError("START TRANSACTION"),
            "Transaction already in progress for " + name + " database");

  // A third table stays writable from another session.
  TTestDatabase other(Folder.Path(), 2, 10);
  TDataCursor c(other.Dir, false);
  c.SetTableName("empty");
  c.OpenCursor();
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  c.ClearRecord(r.data());
  // Succeeds while the first session's transaction is open, because empty is not among the tables
  // that transaction lists.
  c.AppendRecord(r.data(), {.Reposition = true});
  c.CloseCursor(true);

  Affected("UPDATE t SET y = 1");
  // The update before it touched a listed table, so no row keeps the 1.
  Run("ROLLBACK WORK");
  EXPECT_FALSE(Dir->InTransaction());
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t WHERE y = 1"), ElementsAre("0"));
  Run("START TRANSACTION");
  EXPECT_FALSE(Dir->IsRestrictedTransaction());
  Affected("UPDATE t SET y = 1");
  auto& commit = Run("COMMIT FLUSH");
  if (!RemoteMode()) {
    EXPECT_TRUE(commit.Query->CommitFlush);
  }
  EXPECT_FALSE(Dir->InTransaction());
  EXPECT_THAT(Select("SELECT COUNT(*) FROM t WHERE y = 1"), ElementsAre("10"));
}

TEST_P(ExecuteTest, InSubQueryFilterIsBuiltOnceAndReevaluated) {
  auto& s = Run("SELECT id FROM t WHERE id IN (SELECT x FROM u WHERE x < 50) AND id < 5", true);
  EXPECT_THAT(ResultRows(), ElementsAre("2", "4"));
  if (!RemoteMode()) {
    // Ten rows of t are tested, yet the filter is built a single time for the execution.
    EXPECT_EQ(s.Query->SubQueries.at(0)->SubQueryFilterBuilds, 1);
  }
  // The sub-query's own frame comes before the outer query's sections; its filter is shown once.
  const std::vector<String> lines = PlanTextLines();
  // Gives the place of the first line equal to the text, or the number of lines if there is none.
  const auto at = [&](const String& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
  EXPECT_LT(at("Sub-query"), at("Tables Involved"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), String("Sub-Query Execution")), 1);
  // A second execution installs its filter afresh.
  ExecuteStatement();
  EXPECT_THAT(ResultRows(), ElementsAre("2", "4"));
  if (!RemoteMode()) {
    // The counter runs on over executions, so 2 means one build for each of the two.
    EXPECT_EQ(s.Query->SubQueries.at(0)->SubQueryFilterBuilds, 2);
  }
  // The sub-query gives 2, 4 and 99, which leaves 1 and 3 among the ids below 5.
  EXPECT_THAT(Select("SELECT id FROM t WHERE id NOT IN (SELECT x FROM u) AND id < 5"), ElementsAre("1", "3"));
}

TEST_P(ExecuteTest, InSubQueryOverACaseCallIsServedByAnIndexWithoutCase) {
  Affected("CREATE TABLE names (n VARCHAR(20))");
  Affected("CREATE TABLE tags (tag VARCHAR(20))");
  for (const char* n : {"'Ann'", "'bob'", "'Cy'", "'dora'", "'BOB'", "NULL"})
    Affected(String("INSERT INTO names (n) VALUES (") + n + ")");
  for (const char* t : {"'ANN'", "'Bob'", "'dora'", "'Eve'", "NULL"})
    Affected(String("INSERT INTO tags (tag) VALUES (") + t + ")");
  struct {
    const char* Sql;
    const char* Level;  // of the sub-query's filter once the index exists
  } const cases[] = {
      {"SELECT n FROM names WHERE UPPER(n) IN (SELECT UPPER(tag) FROM tags) ORDER BY n", "is OPTIMIZED"},
      {"SELECT n FROM names WHERE LOWER(n) IN (SELECT LOWER(tag) FROM tags WHERE tag <> 'dora') ORDER BY n",
       "is OPTIMIZED"},
      {"SELECT n FROM names WHERE UPPER(n) NOT IN (SELECT UPPER(tag) FROM tags) ORDER BY n", "is OPTIMIZED"},
      // Different calls, or one side plain: compared as they are, record by record.
      {"SELECT n FROM names WHERE LOWER(n) IN (SELECT UPPER(tag) FROM tags) ORDER BY n", "is UN-OPTIMIZED"},
      {"SELECT n FROM names WHERE n IN (SELECT UPPER(tag) FROM tags) ORDER BY n", "is UN-OPTIMIZED"},
  };
  // Without an index the sub-query's result is a table of its own; the answers must not change.
  std::vector<std::vector<std::string>> copied;
  // Taken before the index exists, these answers are the measure for the indexed runs below.
  for (const auto& c : cases) copied.push_back(Select(c.Sql));
  // The engine's NULL equals NULL.
  EXPECT_EQ(copied[0], (std::vector<std::string>{"NULL", "Ann", "BOB", "bob", "dora"}));
  // Lower-case names can match no upper-case tag here, so only the NULL row is left.
  EXPECT_EQ(copied[3], std::vector<std::string>{"NULL"});
  // Compared as stored, BOB is the only name already in capitals.
  EXPECT_EQ(copied[4], (std::vector<std::string>{"NULL", "BOB"}));
  // An index that ignores case can answer a comparison in which both sides go through the same
  // case call.
  Affected("CREATE NOCASE INDEX tagcase ON tags (tag)");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    auto& s = Run(c.Sql, true);
    EXPECT_EQ(ResultRows(), copied[i]) << c.Sql;
    const std::vector<String> lines = PlanTextLines();
    const auto at = std::find(lines.begin(), lines.end(), String("Sub-Query Execution"));
    ASSERT_NE(at, lines.end()) << c.Sql;
    // The search starts at the sub-query's heading, so a level line belonging to another part of
    // the plan before it is not picked up.
    const auto level = std::find_if(at, lines.end(), [](const String& l) { return l.rfind("is ", 0) == 0; });
    ASSERT_NE(level, lines.end()) << c.Sql;
    // The rest of the line after " and " is cut off, as only the level is compared.
    EXPECT_EQ(level->substr(0, level->find(" and ")), c.Level) << c.Sql;
    if (!RemoteMode()) {
      // Holds for the un-optimized cases too, so the flag does not depend on whether the index
      // serves the condition.
      EXPECT_TRUE(s.Query->SubQueries.at(0)->ResultIsLive) << c.Sql;
      EXPECT_EQ(s.Query->SubQueries.at(0)->SubQueryFilterBuilds, 1) << c.Sql;
    }
    // Run again, the filter is made afresh on the table's cursor.
    ExecuteStatement();
    EXPECT_EQ(ResultRows(), copied[i]) << c.Sql;
  }
}

TEST_P(ExecuteTest, IdentityGivesTheSessionsLastAutoIncrement) {
  MakeAutoTable();
  Affected("INSERT INTO auto (b) VALUES (5)");
  Affected("INSERT INTO auto (b) VALUES (6)");
  // The second insert into the fresh table got the number 2.
  EXPECT_THAT(Select("SELECT @@IDENTITY"), ElementsAre("2"));
}

SQL_LOCAL_TEST(ExecuteTest, LastAutoIncOfATableNotOpenAtExecution) {
  MakeAutoTable();
  Prepare("SELECT LASTAUTOINC('auto') FROM u");
  // Preparing opened a cursor on auto for the function. Closing it here brings about the state the
  // execution has to refuse.
  Statement->Query->FunctionTables.at(0)->Cursor->CloseCursor(true);
  try {
    ExecuteStatement();
    ADD_FAILURE();
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.ContextMessage, "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
  }
}

TEST_P(ExecuteTest, ValuesThatDoNotConvertAreRefused) {
  // The check lets any number meet an integer column; the range is known only with the value.
  EXPECT_EQ(ExecError("INSERT INTO u (x) VALUES (1E20)"),
            "Internal error: type mismatch between column x and constant value 1E20 in INSERT statement");
  EXPECT_EQ(ExecError("UPDATE u SET x = y * 1E20"),
            "Internal error: type mismatch between column x and constant value y * 1E20 in UPDATE statement");
  // A 32-bit integer column ends at 2147483647, so the value parses and passes the check but
  // cannot be stored.
  EXPECT_EQ(ExecError("INSERT INTO u (x) VALUES (3000000000)"),
            "Internal error: type mismatch between column x and constant value 3000000000 in INSERT statement");
  EXPECT_EQ(ExecError("UPDATE u SET x = x + 2147483650"),
            "Internal error: type mismatch between column x and constant value x + 2147483650 in UPDATE statement");
  // The refused statements must each have ended their own transaction and left the three rows as
  // they were.
  EXPECT_FALSE(Dir->InTransaction());
  EXPECT_THAT(Select("SELECT COUNT(*) FROM u"), ElementsAre("3"));
  // A floating-point result is accepted when it fits: 2.0 times the y of 1 is stored as 2.
  EXPECT_EQ(Affected("UPDATE u SET x = 2.0 * y WHERE id = 1"), 1);
  EXPECT_THAT(Select("SELECT x FROM u WHERE id = 1"), ElementsAre("2"));
}

SQL_LOCAL_TEST(ExecuteTest, ParametersAreTypedAgainAtEachExecution) {
  Prepare("UPDATE u SET y = ? WHERE id = ?");
  ASSERT_EQ(Statement->Params.size(), 2u);
  // Builds a typed constant for the parameter at place n, counted from 0 in the order of the
  // question marks. The data size is set before the value is copied in, so that there is room for
  // its 4 bytes.
  auto set = [&](size_t n, Integer value) {
    TExpToken v;
    v.Kind = tkConstant;
    v.DataType = FIELD_TYPE_INTEGER;
    v.Size = 4;
    v.SetDataSize(4);
    std::memcpy(v.GetValue(), &value, 4);
    v.IsNull = false;
    Statement->Params[n]->AssignValue(v);
  };
  TDataCursor* result = nullptr;
  set(0, 42);
  set(1, 2);
  Statement->Query->Execute(result);
  EXPECT_EQ(Statement->Query->RowsAffected, 1);
  set(1, 3);
  // Executed again without preparing. Only the second parameter was given a new value, so the
  // first still supplies 42.
  Statement->Query->Execute(result);
  EXPECT_EQ(Statement->Query->RowsAffected, 1);
  EXPECT_THAT(Select("SELECT id, y FROM u ORDER BY id"), ElementsAre("1|1", "2|42", "3|42"));
}

TEST_P(ExecuteTest, BlobValuesAreWrittenAndEmptied) {
  CreateTable("m", {{"id", FIELD_TYPE_INTEGER}, {"notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO}});
  Affected("INSERT INTO m (id, notes) VALUES (1, 'hello')");
  Affected("INSERT INTO m (id, notes) VALUES (2, NULL)");
  // Copies rows 1 and 2 to 3 and 4, a text and a NULL, reading from and writing to the same table.
  Affected("INSERT INTO m (id, notes) SELECT id + 2, notes FROM m");
  EXPECT_EQ(Affected("UPDATE m SET notes = 'bye ' + 'bye' WHERE id = 4"), 1);
  // Emptying the source must not disturb the copy: row 3 still reads hello afterwards.
  EXPECT_EQ(Affected("UPDATE m SET notes = NULL WHERE id = 1"), 1);
  TDataCursor c(Dir, false);
  c.SetTableName("m");
  c.OpenCursor();
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  std::vector<std::string> texts;
  c.SetToBegin();
  while (c.GetNextRecord(r.data()) == 0) {
    bool isNull = false;
    // With no buffer passed, the call serves only to learn whether the field is NULL.
    c.GetFieldValue(2, r.data(), isNull, nullptr);
    std::string text = isNull ? "NULL" : "";
    if (!isNull) {
      Integer size = 0, count = 0;
      // Opening tells the size, which the text needs before the bytes are fetched. An empty BLOB
      // skips the fetch, and each opened one is freed before the next record is read.
      c.OpenBlob(2, r.data(), false, size, false, false, 0);
      text.assign(size_t(size), '\0');
      if (size > 0) c.GetBlob(2, r.data(), false, count, size, text.data(), 0);
      c.FreeBlob(2, r.data(), false, false);
    }
    texts.push_back(text);
  }
  c.CloseCursor(true);
  EXPECT_THAT(texts, ElementsAre("NULL", "NULL", "hello", "bye bye"));
}

TEST_P(ExecuteTest, ExpressionsReadBlobColumnsWhole) {
  CreateTable("m", {{"id", FIELD_TYPE_INTEGER},
                    {"notes", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO},
                    {"copy", FIELD_TYPE_BLOB, 0, FIELD_SUBTYPE_MEMO}});
  // One letter h in front makes the stored text 1501 characters long, with the first q at position
  // 2.
  const std::string big(1500, 'q');
  Affected(String("INSERT INTO m (id, notes) VALUES (1, 'h") + big + "')");
  Affected("INSERT INTO m (id, notes) VALUES (2, NULL)");
  // 256 rows: more than the BLOB buffers one cursor may hold open at once.
  for (Integer n = 2; n < 256; n *= 2) Affected(String("INSERT INTO m (id, notes) SELECT id + ") + std::to_string(n) + ", notes FROM m");
  // For a NULL memo both functions give 0, not NULL.
  EXPECT_THAT(Select("SELECT id, LENGTH(notes), POSITION('q' IN notes) FROM m WHERE id < 3 ORDER BY id"),
              ElementsAre("1|1501|2", "2|0|0"));
  // The odd ids hold the text and the even ones NULL. NULL joined with the mark gives the mark
  // alone, hence 128 copies of length 1502 and 128 of length 1.
  EXPECT_EQ(Affected("UPDATE m SET copy = notes + '!'"), 256);
  EXPECT_THAT(Select("SELECT COUNT(*) FROM m WHERE LENGTH(copy) = 1502"), ElementsAre("128"));
  EXPECT_THAT(Select("SELECT COUNT(*) FROM m WHERE LENGTH(copy) = 1"), ElementsAre("128"));
  // Read over a join, where the condition is answered row by row.
  EXPECT_THAT(Select("SELECT m.id FROM m INNER JOIN u ON m.id = u.x WHERE m.notes LIKE 'hq%' OR u.y > 2 ORDER BY m.id"),
              ElementsAre("99"));
  // The odd ids from 3 to 255 are 127 rows, and row 1 is kept by the second condition.
  EXPECT_EQ(Affected("DELETE FROM m WHERE LENGTH(notes) > 1000 AND id > 2"), 127);
  EXPECT_THAT(Select("SELECT id FROM m WHERE notes IS NOT NULL"), ElementsAre("1"));
}

TEST_P(ExecuteTest, PlanOfAnUpdateOverTwoTables) {
  auto& s = Run("UPDATE t SET y = 0 FROM t INNER JOIN u ON t.id = u.x WHERE t.z < 5 AND t.y + u.y > 0", true);
  const std::vector<String> lines = PlanTextLines();
  std::string plan;
  for (const String& line : lines) plan += line + "\n";
  const char* const sections[] = {"SQL statement (Executed with 4.26 Build 3)", "Tables Involved",
                                  "WHERE Clause Execution", "Join Ordering", "Scan Expression Execution"};
  // Each search starts where the section before was found, so the test checks their order as well.
  // A section not found leaves the place unchanged, and the ones after it are still looked for.
  size_t at = 0;
  for (const char* section : sections) {
    const size_t found = plan.find(section, at);
    EXPECT_NE(found, std::string::npos) << section << "\n" << plan;
    if (found != std::string::npos) at = found;
  }
  // The join pairs the ids 2 and 4 of t with u; the 99 finds no row.
  EXPECT_EQ(s.RowsAffected, 2);
  // Guards the access to the second line from the end.
  ASSERT_GE(lines.size(), 2u);
  const String closing = lines[lines.size() - 2];
  // The time differs from run to run, so a pattern stands in its place.
  EXPECT_TRUE(std::regex_match(closing, std::regex(">>>>> 2 rows affected in [0-9.E-]+ seconds"))) << closing;
  EXPECT_EQ(lines.back(), String(80, '='));
}

}  // namespace
