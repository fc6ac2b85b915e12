// Result columns and the result table; result rows, aggregates, DISTINCT, GROUP BY, TOP and set
// operations.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/storage/BlobBuffer.h"
#include "engine/core/storage/DataTable.h"
#include "engine/sql/tests/JoinFixture.h"
#include "engine/cursor/testsupport/CursorOptions.h"

using namespace sqltest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Lets a test watch and stop a run: percentages go to OnProgress, and a false answer makes
// ExecuteSelect return false. With no callback set the run goes on.
class ProgressStatement : public TTestStatement {
 public:
  using TTestStatement::TTestStatement;
  bool ReportProgress(Word percent) override { return OnProgress ? OnProgress(percent) : true; }
  std::function<bool(Word)> OnProgress;
};

// Holds two tables with the same eight rows, t and u, and one without rows. Tests that look into
// Statement->Query are either local ones or ask RemoteMode first.
class ResultTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  ResultTest() {
    // a: 1..8 with repeats; b: a * 10 except NULL for id 3; z as made by the fixture.
    TTableRows t;
    // For ids 1 to 8, x is as listed, y is 10, 20, NULL, 30, 30, 30, 40, 50 and z alternates
    // between 0 and 1. Expected rows throughout the tests are worked out from these.
    const Integer as[] = {1, 2, 2, 3, 3, 3, 4, 5};
    for (Integer i = 0; i < 8; ++i) t.Rows.push_back({as[i], i == 2 ? NullValue : as[i] * 10, i % 2});
    // t has an index on x and u has none, so a test can put the same question to both and compare
    // an indexed read with a plain one.
    MakeTable("t", t, {"x"});
    MakeTable("u", t);
    MakeTable("empty", TTableRows{});
  }

  // Prepares, runs and reads a statement as text rows. The new statement takes the place of the
  // previous one, so a cursor taken from the earlier result must not be used after this call.
  std::vector<std::string> Select(const String& sql, bool live = false) {
    NewStatement();
    // Set before Prepare, because Prepare is where the result becomes live or canned.
    Statement->RequestLive = live;
    Statement->Prepare(sql);
    EXPECT_NE(ExecuteStatement(), nullptr);
    return ResultRows();
  }
  // The result's column names, hidden columns left out.
  std::vector<String> Names() const {
    std::vector<String> names;
    // Hidden columns are still in the cursor's list, marked Excluded, so the position of a name
    // here can differ from its field number.
    for (const TFieldDesc& f : Statement->GetResultCursor()->GetFieldDescs())
      if (!f.Excluded) names.push_back(f.FieldName);
    return names;
  }
  // Where SaveResult writes: the database by its name on a server, by its folder here.
  String SaveDatabase() const { return RemoteMode() ? Dir->GetDatabaseName() : Dir->GetDirectory(); }
};

SQL_TEST_MODES(ResultTest);

TEST_P(ResultTest, ColumnNames) {
  const String long70(70, 'n');
  // Exactly 60 characters, the longest name that is kept: the 70 of long70 are cut to 60. When the
  // second alias repeats this one, "_1" has to fit as well, so two characters go from the front:
  // 58 + 2 = 60.
  const String sixty = "c" + String(59, 'x');
  const struct {
    String Sql;
    std::vector<String> Names;
  } cases[] = {
      {"SELECT x AS Name, y AS Name FROM t", {"Name", "Name_1"}},
      {"SELECT x AS RecordID, y AS recordhash FROM t", {"RecordID_1", "recordhash_1"}},
      {"SELECT x, SUM(x), RUNSUM(x), COUNT(*), x + 1, AVG(x + 1) FROM t GROUP BY x",
       {"x", "Sum Of x", "Running Sum Of x", "Count Of *", "Expression", "Average Of Expr"}},
      {"SELECT x, MIN(y), MAX(y), STDDEV(y), COUNT(y), SUM(y * 2), x * 2 FROM t GROUP BY x",
       {"x", "Min Of y", "Max Of y", "StdDev Of y", "Count Of y", "Sum Of Expr", "Expression"}},
      {"SELECT x AS " + long70 + " FROM t", {String(60, 'n')}},
      {"SELECT x AS " + sixty + ", y AS " + sixty + " FROM t", {sixty, sixty.substr(2) + "_1"}},
      {"SELECT * FROM t", {"id", "x", "y", "z"}},
      {"SELECT t.x, u.x FROM t, u WHERE t.id = u.id", {"x", "x_1"}},
  };
  for (const auto& c : cases) {
    // Names are settled by Prepare; the statements are not run. RecordID and recordhash get "_1"
    // although no other column of the statement bears them.
    NewStatement().Prepare(c.Sql);
    EXPECT_THAT(Names(), ElementsAreArray(c.Names)) << c.Sql;
  }
}

// Each error is compared whole: message, line and column, both counted from 1. In "SELECT SUM(x),
// x FROM t" column 16 is the plain x that stands beside the aggregate.
TEST_P(ResultTest, Refusals) {
  String many = "SELECT ";
  // 1025 columns, one above the limit. The first x stands at 8 and each further one 3 characters
  // on, so the last is at 8 + 1024 * 3 = 3080, the column the error names.
  for (Integer i = 0; i < 1025; ++i) many += (i ? ", x" : "x");
  // One more than the result table's indexes hold.
  String orderBy = "SELECT x, y FROM t ORDER BY x", groupBy = "SELECT x, y FROM t GROUP BY x";
  // The text starts with one column, so 127 more make 128, one above the limit of 127. The first
  // stands at 29 and the last at 29 + 127 * 3 = 410, which is the error's column.
  for (Integer i = 1; i < 128; ++i) orderBy += i % 2 ? ", y" : ", x";
  // One column and 128 more make 129 against a limit of 128, and the last stands at 29 + 128 * 3 =
  // 413.
  for (Integer i = 1; i < 129; ++i) groupBy += i % 2 ? ", y" : ", x";
  const struct {
    String Sql;
    TSqlError Error;
  } cases[] = {
      {"SELECT SUM(x), x FROM t",
       {"Invalid use of aggregate function(s), the necessary GROUP BY clause is missing in SELECT SQL statement", 1,
        16}},
      {"SELECT x FROM t HAVING x > 1",
       {"A GROUP BY clause must exist in order to use the HAVING clause in SELECT SQL statement", 1, 28}},
      {"SELECT x FROM t ORDER BY 3", {"Expected column number but instead found 3 in SELECT SQL statement", 1, 26}},
      {"SELECT x FROM t ORDER BY q", {"Expected column name but instead found q in SELECT SQL statement", 1, 26}},
      {"SELECT x FROM t WHERE x IN (SELECT x, y FROM u)",
       {"The number of columns in an IN sub-query cannot be more than 1 in SELECT SQL statement", 1, 39}},
      {"SELECT x FROM t UNION SELECT x, y FROM u",
       {"The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match in SELECT "
        "SQL statement",
        1, 33}},
      {many + " FROM t", {"Maximum number of columns (1024) exceeded in SELECT SQL statement", 1, 3080}},
      {"SELECT NULL FROM t", {"Invalid column expression in SELECT SQL statement", 1, 8}},
      {orderBy, {"Maximum number of ORDER BY columns (127) exceeded in SELECT SQL statement", 1, 410}},
      {groupBy, {"Maximum number of GROUP BY columns (128) exceeded in SELECT SQL statement", 1, 413}},
      {"SELECT t.* AS q FROM t", {"Invalid use of column correlation name q in SELECT SQL statement", 1, 8}},
      {"SELECT x, COUNT(*) FROM t GROUP BY x HAVING SUM(y) > 1",
       {"Expression in HAVING clause not found in source columns in SELECT SQL statement", 1, 49}},
  };
  for (const auto& c : cases) EXPECT_EQ(PrepareError(c.Sql), c.Error) << c.Sql;
  // The counterpart of the last refusal: COUNT(*) is among the selected columns, so HAVING may use
  // it, while SUM(y) was not.
  NewStatement().Prepare("SELECT x, COUNT(*) FROM t GROUP BY x HAVING COUNT(*) > 1");
}

SQL_LOCAL_TEST(ResultTest, LiveOrCanned) {
  // RequestLive is a request, and ResultIsLive is what Prepare made of it. Ordering by x can stay
  // live because t has that index; ordering by y cannot. A computed column alone does not prevent
  // a live result.
  const struct {
    const char* Sql;
    bool Live;
  } cases[] = {
      {"SELECT x, y FROM t WHERE y > 10 ORDER BY x", true},
      {"SELECT * FROM t", true},
      {"SELECT x, y FROM t ORDER BY y", false},
      {"SELECT DISTINCT x FROM t", false},
      {"SELECT x, COUNT(*) FROM t GROUP BY x", false},
      {"SELECT x FROM t TOP 2", false},
      {"SELECT x INTO copied FROM t", false},
      {"SELECT x FROM t UNION SELECT x FROM u", false},
      {"SELECT x + 1 FROM t", true},
      {"SELECT t.x FROM t, u", false},
  };
  for (const auto& c : cases) {
    NewStatement().RequestLive = true;
    Statement->Prepare(c.Sql);
    EXPECT_EQ(Statement->Query->ResultIsLive, c.Live) << c.Sql;
  }

  // The SELECT of an INSERT is live unless it reads the INSERT's own table.
  for (const auto& [sql, live] : std::vector<std::pair<const char*, bool>>{
           {"INSERT INTO u (x) SELECT x FROM t", true}, {"INSERT INTO t (x) SELECT x FROM t", false}}) {
    NewStatement().RequestLive = true;
    Statement->Prepare(sql);
    // An assertion that ends the test, since front() on an empty list would be undefined.
    ASSERT_EQ(Statement->Query->SubQueries.size(), 1u);
    EXPECT_EQ(Statement->Query->SubQueries.front()->ResultIsLive, live) << sql;
  }
  // The last statement goes before the users are counted, or its own use of t would be part of the
  // starting number.
  Statement.reset();

  // Live: the table counts the result as one more user, and an edit through the result reaches it.
  TDataCursor other(Dir, false);
  // A cursor of the test's own keeps t open throughout, so its use count can still be read when no
  // statement is left.
  other.SetTableName("t");
  other.OpenCursor();
  TDataTable* table = other.GetTable();
  const SmallInt users = table->GetUseCount();
  // The same statement is first prepared canned, which gives the count with t as a mere source.
  // The live one then takes its place and should add one user, its result cursor.
  NewStatement().Prepare("SELECT x, y FROM t WHERE y > 10 ORDER BY x");
  const SmallInt cannedUsers = table->GetUseCount();
  NewStatement().RequestLive = true;
  Statement->Prepare("SELECT x, y FROM t WHERE y > 10 ORDER BY x");
  TDataQuery& q = *Statement->Query;
  EXPECT_EQ(table->GetUseCount(), cannedUsers + 1);
  ASSERT_TRUE(q.ExecuteSelect());
  EXPECT_THAT(ResultRows(), ElementsAre("2|20", "3|30", "3|30", "3|30", "4|40", "5|50"));
  // The first row of the live result is id 2, as id 1 has y = 10 and fails the condition. Its x is
  // changed from 2 to 7 through the result.
  TDataCursor& c = *q.ResultCursor;
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  ASSERT_EQ(c.GetCurrentRecord(r.data(), true), 0);
  const Integer seven = 7;
  c.SetFieldValue(1, r.data(), false, reinterpret_cast<const Byte*>(&seven));
  c.ModifyRecord(r.data(), true, false, true);
  Statement.reset();
  // With the statement gone the count is back at its starting value, so neither the source nor the
  // live result has kept hold of the table.
  EXPECT_EQ(table->GetUseCount(), users);
  other.CloseCursor(true);
  // A new statement reads the table itself, which proves that the edit did not stay in the result.
  EXPECT_THAT(Select("SELECT x FROM t WHERE x = 7"), ElementsAre("7"));
}

SQL_LOCAL_TEST(ResultTest, LiveComputedColumnsFollowEdits) {
  // Computed columns make the live cursor's records longer than the table's: reads, edits and
  // appends through it stay within their buffers.
  NewStatement().RequestLive = true;
  // Rows 7 and 8 qualify, with x of 4 and 5. The cursor's fields are id, plus and z, numbered 1 to
  // 3, and SetFieldValue below uses these numbers.
  Statement->Prepare("SELECT id, x + 100 AS plus, z FROM t WHERE x > 3");
  TDataQuery& q = *Statement->Query;
  ASSERT_TRUE(q.ResultIsLive);
  ASSERT_TRUE(q.ExecuteSelect());
  EXPECT_THAT(ResultRows(), ElementsAre("7|104|0", "8|105|1"));
  TDataCursor& c = *q.ResultCursor;
  EXPECT_GT(c.GetRecordSize(), c.GetTable()->GetRecordSize());
  // Sized by the cursor and not by its table: the computed column makes the record longer, and a
  // buffer of the table's size would be overrun.
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  ASSERT_EQ(c.GetCurrentRecord(r.data(), true), 0);
  const Integer nine = 9;
  c.SetFieldValue(3, r.data(), false, reinterpret_cast<const Byte*>(&nine));
  c.ModifyRecord(r.data(), true, false, true);
  // z is now 9, and plus is still 104 because x was not touched.
  EXPECT_THAT(ResultRows(), ElementsAre("7|104|9", "8|105|1"));
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(r.data()), 0);
  // The buffer still holds all of row 7, so changing the id alone appends a copy. Its plus of 104
  // shows that x, which the statement does not select, was carried along as 4.
  const Integer id = 9;
  c.SetFieldValue(1, r.data(), false, reinterpret_cast<const Byte*>(&id));
  c.AppendRecord(r.data(), {.Reposition = true});
  EXPECT_THAT(ResultRows(), ElementsAre("7|104|9", "8|105|1", "9|104|9"));
  c.SetToBegin();
  // Steps on until the appended row is the current one; the loop needs no body. The deletion that
  // follows works on the current record.
  while (c.GetNextRecord(r.data()) == 0 && FieldText(c, r.data(), 1) != "9") {
  }
  ASSERT_EQ(c.GetCurrentRecord(r.data(), true), 0);
  c.DeleteRecord(r.data(), true);
  // Read from the table by a new statement: the appended row is gone, the edited z has stayed and
  // row 8 is unchanged.
  EXPECT_THAT(Select("SELECT id, x, z FROM t WHERE id >= 7"), ElementsAre("7|4|9", "8|5|1"));
}

// The result's files are there while the statement holds them, a second run of the prepared
// statement fills them again, and they go with the statement.
SQL_LOCAL_TEST(ResultTest, ResultFilesLastAsLongAsTheirStatement) {
  // Grouping gives a canned result, which has a table with files of its own; a live one would
  // share those of t.
  NewStatement().Prepare("SELECT x, COUNT(*), SUM(y) FROM t WHERE id > 2 GROUP BY x");
  ASSERT_NE(ExecuteStatement(), nullptr);
  const std::vector<std::string> first = ResultRows();
  ASSERT_FALSE(first.empty());
  TDataTable& table = *Statement->Query->ResultCursor->GetTable();
  // The names are copied, because the table they come from goes with the statement and they are
  // needed afterwards.
  const std::vector<String> files = {table.GetDataFile()->FileName, table.GetIndexFile()->FileName};
  for (const String& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  // Run again without a new Prepare. The rows must equal the first run's, so the second neither
  // adds to the old ones nor doubles the sums.
  ASSERT_NE(ExecuteStatement(), nullptr);
  EXPECT_EQ(ResultRows(), first);
  Statement.reset();
  for (const String& f : files) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

SQL_LOCAL_TEST(ResultTest, CannedTableLayout) {
  // Joins grouping, AVG, STDDEV and INTERSECT in one statement, so that the working columns of
  // each show up in one table.
  NewStatement().Prepare(
      "SELECT x, AVG(y), STDDEV(y), s.z FROM t, u s WHERE t.id = s.id GROUP BY x, s.z "
      "INTERSECT SELECT x, y, y, z FROM u");
  TDataCursor& c = *Statement->Query->ResultCursor;
  TDataTable& table = *c.GetTable();
  std::vector<String> fields;
  for (Integer f = 1; f <= table.GetFieldCount(); ++f) {
    const TFieldDesc& d = *table.GetFieldDesc(f);
    // Name and type come from the table, the hidden mark from the cursor, since hiding is a matter
    // of what the cursor shows.
    fields.push_back(d.FieldName + ":" + std::to_string(d.DataType) + (c.GetFieldDesc(f)->Excluded ? " hidden" : ""));
  }
  // The visible columns come first, then the working ones. The number ending a name is that of the
  // column it serves: the count of AVG has 2, the count and sum of STDDEV have 3. The mark for
  // INTERSECT ends in 8, its own place.
  EXPECT_THAT(fields, ElementsAre("x:6", "Average Of y:18", "StdDev Of y:7", "z:6", "Sys__Avg__Count2:6 hidden",
                                  "Sys__StdDev__Count3:6 hidden", "Sys__StdDev__Sum3:7 hidden",
                                  "Sys__Intersect__Mark8:4 hidden"));
  EXPECT_TRUE(c.GetTemporary());
  EXPECT_EQ(c.GetDisplayName().rfind("query (", 0), 0u);
  // With no ORDER BY the rows are kept in the order of the groups: x is field 1 and s.z is field
  // 4. The closing -1 is not a result column, as those count from 1.
  const TIndexDesc& primary = table.GetIndexDesc(0);
  ASSERT_EQ(primary.FieldCount, 3);
  EXPECT_EQ(primary.FieldNumbers[0], 1);
  EXPECT_EQ(primary.FieldNumbers[1], 4);
  EXPECT_EQ(primary.FieldNumbers[2], -1);
  EXPECT_TRUE(primary.Unique);
  EXPECT_EQ(NormalIndexName(table.GetIndexDesc(1).IndexName), "GROUPBY");

  // The key follows ORDER BY and not the select list, so y, field 2, comes first. Descending and
  // CaseInsensitive belong to the index as a whole. Repeats are found through a second index,
  // DISTINCT.
  NewStatement().Prepare("SELECT DISTINCT x, y FROM t ORDER BY y DESC, x DESC NOCASE");
  TDataTable& distinct = *Statement->Query->ResultCursor->GetTable();
  const TIndexDesc& ordered = distinct.GetIndexDesc(0);
  ASSERT_EQ(ordered.FieldCount, 3);
  EXPECT_EQ(ordered.FieldNumbers[0], 2);
  EXPECT_TRUE(ordered.Descending);
  EXPECT_TRUE(ordered.CaseInsensitive);
  EXPECT_EQ(ordered.FieldNumbers[2], -1);
  EXPECT_EQ(NormalIndexName(distinct.GetIndexDesc(1).IndexName), "DISTINCT");
  EXPECT_EQ(distinct.GetIndexDesc(1).FieldNumbers[0], -2);
}

// Worked cases for x = 2, whose two rows have y of 20 and NULL: COUNT(*) is 2, COUNT(y) is 1 and
// AVG(y) is 20. RUNSUM adds each group to those before it: 10, 30, 120, 160, 210.
TEST_P(ResultTest, RowsOfEachShape) {
  // The ALL forms count repeats. INTERSECT ALL meets three 3s in t and two in u (ids 4 and 5) and
  // keeps two. EXCEPT ALL takes 2, 3, 3 from 1, 2, 2, 3, 3, 3 and leaves 1, 2, 3.
  const struct {
    const char* Sql;
    std::vector<std::string> Rows;
  } cases[] = {
      {"SELECT STDDEV(y) FROM t WHERE id = 1", {"0"}},
      {"SELECT AVG(x) FROM t WHERE x < 3 AND x <> 2 OR id = 2", {"1"}},
      {"SELECT x, y FROM t ORDER BY y DESC TOP 3", {"5|50", "4|40", "3|30"}},
      {"SELECT DISTINCT x FROM t ORDER BY x TOP 2", {"1", "2"}},
      {"SELECT x, SUM(y) FROM t GROUP BY x HAVING SUM(y) > 50", {"3|90"}},
      {"SELECT x, COUNT(*), COUNT(y), SUM(y), MIN(y), MAX(y), AVG(y) FROM t GROUP BY x",
       {"1|1|1|10|10|10|10", "2|2|1|20|20|20|20", "3|3|3|90|30|30|30", "4|1|1|40|40|40|40", "5|1|1|50|50|50|50"}},
      {"SELECT COUNT(*), SUM(y), MIN(x), AVG(y) FROM empty", {"0|NULL|NULL|NULL"}},
      {"SELECT COUNT(y), SUM(y) FROM t WHERE id = 3", {"0|NULL"}},
      {"SELECT x, RUNSUM(y) FROM t GROUP BY x", {"1|10", "2|30", "3|120", "4|160", "5|210"}},
      {"SELECT x, SUM(y) * 2, COUNT(*) FROM t GROUP BY x HAVING COUNT(*) > 1", {"2|40|2", "3|180|3"}},
      {"SELECT DISTINCT x FROM t ORDER BY x DESC", {"5", "4", "3", "2", "1"}},
      {"SELECT x FROM t WHERE id < 3 UNION SELECT x FROM t WHERE id < 3", {"1", "2"}},
      {"SELECT x FROM t WHERE x = 3 UNION SELECT x FROM t WHERE x = 3", {"3"}},
      {"SELECT x FROM t WHERE x = 2 UNION ALL SELECT x FROM t WHERE x = 2", {"2", "2", "2", "2"}},
      {"SELECT x FROM t INTERSECT SELECT x FROM u WHERE x > 2", {"3", "4", "5"}},
      {"SELECT x FROM t WHERE x = 3 INTERSECT ALL SELECT x FROM u WHERE x > 2 AND id < 6", {"3", "3"}},
      {"SELECT x FROM t EXCEPT SELECT x FROM u WHERE x > 2", {"1", "2"}},
      {"SELECT x FROM t WHERE x < 4 EXCEPT ALL SELECT x FROM u WHERE id IN (2, 4, 5)", {"1", "2", "3"}},
      {"SELECT x FROM t WHERE x > 2 INTERSECT SELECT x FROM u WHERE x < 5 INTERSECT SELECT x FROM u WHERE x > 3",
       {"4"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> rows = Select(c.Sql);
    // Rows are sorted where the statement promises no order. Grouped rows are left alone, so their
    // coming in the order of the groups is tested too.
    if (String(c.Sql).find("ORDER BY") == String::npos && String(c.Sql).find("GROUP BY") == String::npos)
      std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.Rows) << c.Sql;
  }
}

TEST_P(ResultTest, IndexAnsweredAggregatesEqualTheScan) {
  // The same aggregate is asked twice: alone, where the index on x can answer it, and beside a
  // constant, where the rows are read. IndexAggregate tells which way was taken, and the values
  // must agree.
  for (const char* aggregate : {"COUNT(*)", "MIN(x)", "MAX(x)"}) {
    const std::vector<std::string> indexed = Select(String("SELECT ") + aggregate + " FROM t WHERE x > 1");
    if (!RemoteMode()) {
      EXPECT_TRUE(Statement->Query->IndexAggregate) << aggregate;
      EXPECT_EQ(Statement->Query->GetDriverTable()->Cursor->GetFilterCount(), 1) << aggregate;
    }
    // A second column makes the same question a scan.
    const std::vector<std::string> scanned = Select(String("SELECT ") + aggregate + ", 1 FROM t WHERE x > 1");
    if (!RemoteMode()) {
      EXPECT_FALSE(Statement->Query->IndexAggregate) << aggregate;
    }
    ASSERT_EQ(indexed.size(), 1u);
    // The constant adds a column, so the scan's row is the indexed one followed by "|1".
    EXPECT_THAT(scanned, ElementsAre(indexed.front() + "|1")) << aggregate;
  }
  // Only NULL values: the one row holding NULL.
  EXPECT_THAT(Select("SELECT MIN(x) FROM t WHERE x > 100"), ElementsAre("NULL"));
}

// Aggregates without GROUP BY are folded while the candidates are read: each equals what the
// candidates' own rows give.
TEST_P(ResultTest, AggregatesWhileReadingEqualTheirRows) {
  // For "t WHERE x > 1" and y, the values 20, NULL, 30, 30, 30, 40, 50 make 7 rows, 6 values, sum
  // 200, lowest 20, highest 50 and average 200 / 6 = 33, so the expected row is
  // 7|7|6|200|20|50|33|51.
  const struct {
    const char* Source;
    const char* Column;
  } cases[] = {
      {"empty", "x"},
      {"t WHERE x > 1", "y"},  // indexed, a NULL among the values
      {"t WHERE y >= 20", "x"},
      {"t WHERE y IS NULL", "y"},
      {"t WHERE x + 0 = 3 OR z = 1", "y"},  // tested row by row
      {"t WHERE x = 99", "y"},
      {"t JOIN u ON t.x = u.x WHERE u.y > 10", "t.y"},
      {"t LEFT OUTER JOIN u ON t.y = u.x WHERE t.x < 4", "u.y"},
  };
  for (const auto& c : cases) {
    const String from = String(" FROM ") + c.Source;
    Int64 rows = 0, values = 0, sum = 0, low = 0, high = 0;
    for (const std::string& v : Select(String("SELECT ") + c.Column + from)) {
      ++rows;
      // The row is counted before this test and the value after it, which is the difference
      // between COUNT(*) and COUNT of a column.
      if (v == "NULL") continue;
      const Int64 n = std::stoll(v);
      // The first value sets both bounds. Starting from 0 would give a minimum of 0 for columns
      // that hold only larger numbers.
      low = values == 0 ? n : std::min(low, n);
      high = values == 0 ? n : std::max(high, n);
      sum += n;
      ++values;
    }
    const auto orNull = [&](Int64 n) { return values == 0 ? std::string("NULL") : std::to_string(n); };
    // With no rows at all even the constant 7 comes back as NULL. With rows but no values the
    // counts stay numbers and the other aggregates are NULL; the inner test on values avoids
    // dividing by zero.
    const std::string expected = (rows == 0 ? std::string("NULL") : "7") + "|" + std::to_string(rows) + "|" +
                                 std::to_string(values) + "|" + orNull(sum) + "|" + orNull(low) + "|" +
                                 orNull(high) + "|" + orNull(values == 0 ? 0 : sum / values) + "|" + orNull(high + 1);
    const String column = c.Column;
    EXPECT_THAT(Select("SELECT 7, COUNT(*), COUNT(" + column + "), SUM(" + column + "), MIN(" + column + "), MAX(" +
                       column + "), AVG(" + column + "), MAX(" + column + ") + 1" + from),
                ElementsAre(expected))
        << c.Source;
  }
}

TEST_P(ResultTest, BlobColumnsAreCopiedWhole) {
  TTableCreateParams p;
  p.IndexPageSize = 4096;
  p.BlobBlockSize = 512;
  p.Fields.resize(2);
  p.Fields[0].FieldNo = 1;
  p.Fields[0].FieldName = "id";
  p.Fields[0].DataType = FIELD_TYPE_INTEGER;
  p.Fields[1].FieldNo = 2;
  p.Fields[1].FieldName = "notes";
  p.Fields[1].DataType = FIELD_TYPE_BLOB;
  p.Fields[1].SubType = FIELD_SUBTYPE_MEMO;
  // Written through the files, as the fixture's tables are.
  TDataCursor c(RemoteMode() ? LocalDir : Dir, false);
  c.SetTableName("m");
  // The table is created with Exclusive set, and the option is taken back before the cursor opens
  // it.
  ChangeOpenOptions(c, [&](TCursorOpenOptions& o) { o.Exclusive = true; });
  c.CreateTable(p, nullptr, {}, {}, false);
  ChangeOpenOptions(c, [&](TCursorOpenOptions& o) { o.Exclusive = false; });
  c.OpenCursor();
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  // A digit and 1500 letters make 1501 bytes, more than two blocks of 512 hold, so a copy that
  // took just the first block would show.
  const std::string big(1500, 'q');
  for (Integer id = 1; id <= 3; ++id) {
    c.ClearRecord(r.data());
    PutIntegerField(*c.GetTable()->GetFieldDesc(1), r.data(), id);
    // Row 2 gets no memo, to see that a column without content arrives empty and does not take
    // over a neighbour's text.
    if (id != 2) {
      Integer size = 0;
      c.OpenBlob(2, r.data(), false, size, false, false, BLOB_OPEN_READWRITE);
      const std::string text = std::to_string(id) + big;
      c.PutBlob(2, r.data(), false, Integer(text.size()), text.data(), 0);
    }
    c.AppendRecord(r.data(), {.Reposition = true});
    // Freed after AppendRecord, because the open memo belongs to the record buffer being appended.
    if (id != 2) c.FreeBlob(2, r.data(), false, false);
  }
  c.CloseCursor(true);

  // Reduces each memo to its first character and its length: row 1 gives "1" and "1501", that is
  // "11501", and a row without a memo gives "-". It reads whichever result Statement holds, so a
  // Select must come first.
  auto memos = [&]() {
    TDataCursor& result = *Statement->GetResultCursor();
    std::vector<std::string> texts;
    std::vector<Byte> row(size_t(result.GetRecordSize()), 0);
    result.SetToBegin();
    while (result.GetNextRecord(row.data()) == 0) {
      Integer size = 0;
      result.OpenBlob(2, row.data(), false, size, false, false, 0);
      std::string text(size_t(size), '\0');
      Integer count = 0;
      if (size > 0) result.GetBlob(2, row.data(), false, count, size, text.data(), 0);
      // Each memo is released before the next row is read into the same buffer.
      result.FreeBlob(2, row.data(), false, false);
      texts.push_back(text.empty() ? std::string("-") : text.substr(0, 1) + std::to_string(text.size()));
    }
    // The order of a UNION is not promised; "-" sorts before the digits.
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  Select("SELECT id, notes FROM m");
  EXPECT_THAT(memos(), ElementsAre("-", "11501", "31501"));
  // Row 2 meets both conditions and UNION ALL keeps it twice, hence two empty memos.
  Select("SELECT id, notes FROM m WHERE id > 1 UNION ALL SELECT id, notes FROM m WHERE id < 3");
  EXPECT_THAT(memos(), ElementsAre("-", "-", "11501", "31501"));
}

TEST_P(ResultTest, OneTableRowsKeepTheirRecordIds) {
  Select("SELECT x FROM t WHERE x > 2");
  TDataCursor& c = *Statement->GetResultCursor();
  std::vector<Byte> r(size_t(c.GetRecordSize()), 0);
  std::vector<Integer> ids;
  c.SetToBegin();
  while (c.GetNextRecord(r.data()) == 0) ids.push_back(GetRecordID(r.data()));
  // The ids are those of the rows in t with x above 2, not a new numbering from 1 to 5.
  EXPECT_THAT(ids, ElementsAre(4, 5, 6, 7, 8));
}

SQL_LOCAL_TEST(ResultTest, AbortingProgressKeepsTheRowsProduced) {
  auto statement = std::make_unique<ProgressStatement>(Dir);
  // Statement takes over the ownership but its type does not offer OnProgress, so a plain pointer
  // is kept for setting it.
  ProgressStatement* s = statement.get();
  Statement = std::move(statement);
  // Ten steps mean a report after at least 10 percent more. With eight rows the percentages are
  // 12, 25, 37, 50, and the callback refuses from 50 on.
  Session->SetProgressSteps(10);
  std::vector<Word> seen;
  s->OnProgress = [&](Word percent) {
    seen.push_back(percent);
    return percent < 50;
  };
  s->Prepare("SELECT x FROM u");
  EXPECT_FALSE(s->Query->ExecuteSelect());
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.back(), 50);
  const std::vector<std::string> rows = ResultRows();
  EXPECT_FALSE(rows.empty());
  // Stopped on the way: some rows are there, but fewer than the eight of u.
  EXPECT_LT(rows.size(), 8u);
}

// A step of progress is reported at the first row whose percentage of the driver's rows reaches
// the last one reported plus the session's step, and 100 at the end.
SQL_LOCAL_TEST(ResultTest, ProgressComesAtEachStepsFirstRow) {
  // The aggregate is folded while rows are read and returns one row, yet its reports must follow
  // the rows read, like those of the plain statement.
  for (const char* sql : {"SELECT x FROM u", "SELECT COUNT(*), SUM(x) FROM u"})
    for (Word steps : {0, 1, 3, 7, 8, 9, 20, 100}) {
      // Zero steps count as one, reported at 100. Otherwise the division drops the fraction: 3
      // steps give 33, 7 give 14, 8 give 12.
      const Integer step = steps == 0 ? 100 : 100 / steps;
      auto statement = std::make_unique<ProgressStatement>(Dir);
      ProgressStatement* s = statement.get();
      Statement = std::move(statement);
      Session->SetProgressSteps(steps);
      std::vector<Word> seen;
      s->OnProgress = [&](Word percent) {
        seen.push_back(percent);
        return true;
      };
      s->Prepare(sql);
      EXPECT_TRUE(s->Query->ExecuteSelect());
      std::vector<Word> expected;
      Integer last = 0;
      // Eight rows make 12, 25, 37, 50, 62, 75, 87, 100. With a step of 33 the first to qualify is
      // 37, the next must reach 70 and is 75, then 108 is out of reach and 100 is added at the
      // end.
      for (Integer row = 1; row <= 8; ++row)
        if (const Integer percent = row * 100 / 8; percent >= last + step) expected.push_back(Word(last = percent));
      // Added just when the last row has not reported 100 already, so that 100 is never expected
      // twice.
      if (last != 100) expected.push_back(100);
      EXPECT_EQ(seen, expected) << sql << ", " << steps << " steps";
    }
}

// Rows held back for the order of the result's key: out of that order, more of them than the
// driver has rows (each key meets two partners) and many times the room the block takes at once,
// DISTINCT dropping repeats among them. They come in key order, equal keys as they were met.
SQL_LOCAL_TEST(ResultTest, HeldRowsComeInKeyOrderWhateverTheirNumber) {
  constexpr Integer N = 700;
  TTableRows source;
  std::vector<Integer> valueOf(size_t(N) + 1);
  for (Integer i = 0; i < N; ++i) {
    // The keys arrive scattered: 1, 264, 527, 90 and so on.
    const Integer k = (i * 263) % N + 1;  // 263 and 700 share no factor: each key once
    source.Rows.push_back({k, i % 3, 0});
    valueOf[size_t(k)] = i % 3;
  }
  MakeTable("source", source);
  TTableRows partner;
  // Each key k has two partners, with ids k and k + 700, which makes 1400 joined rows from a
  // driver of 700.
  for (Integer i = 0; i < 2 * N; ++i) partner.Rows.push_back({i % N + 1, 0, 0});
  MakeTable("partner", partner);
  for (const char* sql :
       {"CREATE TABLE keyed (k INTEGER, v INTEGER, PRIMARY KEY (k))", "INSERT INTO keyed SELECT x, y FROM source"}) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }
  // Built in key order and compared without sorting, since the order is what is tested. For each
  // key the partner with the lower id comes first; DISTINCT leaves one row per key.
  std::vector<std::string> pairs, distinct;
  for (Integer k = 1; k <= N; ++k) {
    pairs.push_back(std::to_string(k) + "|" + std::to_string(k));
    pairs.push_back(std::to_string(k) + "|" + std::to_string(k + N));
    distinct.push_back(std::to_string(k) + "|" + std::to_string(valueOf[size_t(k)]));
  }
  EXPECT_EQ(Select("SELECT keyed.k, partner.id FROM keyed, partner WHERE keyed.k = partner.x"), pairs);
  EXPECT_EQ(Select("SELECT DISTINCT keyed.k, keyed.v FROM keyed, partner WHERE keyed.k = partner.x"), distinct);
}

// TOP keeps the first rows of the whole order, ties in the order they came, with or without an
// index giving the order.
TEST_P(ResultTest, TopKeepsTheFirstRowsOfTheWholeOrder) {
  for (const char* table : {"t", "u"})
    for (const char* order : {"x", "x DESC", "z", "z DESC, x", "y", "y DESC", "z, y DESC"}) {
      const std::string all = std::string("SELECT id, x, y, z FROM ") + table + " ORDER BY " + order;
      const std::vector<std::string> whole = Select(all);
      // 0 must give no rows, 8 is the exact number of rows and 20 is beyond it, so the expected
      // count is limited to what the whole result has.
      for (size_t n : {0, 1, 2, 3, 4, 7, 8, 20}) {
        const std::vector<std::string> first(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(n, whole.size())));
        EXPECT_EQ(Select(all + " TOP " + std::to_string(n)), first) << all << " TOP " << n;
      }
    }
}

// A candidate is ranked before its row is built: texts (trimmed, empty or case-folded), NULLs,
// floats and the missing rows of an outer join must rank as their built rows would.
TEST_P(ResultTest, TopRanksCandidatesAsTheirRows) {
  for (const char* sql :
       {"CREATE TABLE s (id INTEGER, label VARCHAR(6), f FLOAT)", "INSERT INTO s VALUES (1, 'b  ', 1.5)",
        "INSERT INTO s VALUES (2, 'B', 0.0)", "INSERT INTO s VALUES (3, NULL, -0.0)", "INSERT INTO s VALUES (4, '', 2.5)",
        "INSERT INTO s VALUES (5, 'a', NULL)", "INSERT INTO s VALUES (6, 'b', -1.5)", "INSERT INTO s VALUES (7, ' b', 1.5)",
        "INSERT INTO s VALUES (8, 'A', 2.5)"}) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }
  // The full ORDER BY is the reference for each TOP, so no order is written down here. In the
  // outer joins odd ids of t find no partner, while u's row 3 is found with a NULL y; both kinds
  // of NULL have to rank alike.
  for (const char* all : {"SELECT id, label FROM s ORDER BY label", "SELECT id, label FROM s ORDER BY label DESC",
                          "SELECT id, label FROM s ORDER BY label NOCASE", "SELECT id, f, label FROM s ORDER BY f DESC, label",
                          "SELECT id, f, label FROM s WHERE id <> 4 ORDER BY f, label DESC",
                          "SELECT t.id, u.id, u.y FROM t LEFT OUTER JOIN u ON t.id = u.x * 2 ORDER BY u.y DESC, t.id",
                          "SELECT t.id, u.y FROM t LEFT OUTER JOIN u ON t.id = u.x * 2 ORDER BY u.y"}) {
    const std::vector<std::string> whole = Select(all);
    for (size_t n : {1, 2, 3, 5}) {
      const std::vector<std::string> first(whole.begin(), whole.begin() + std::ptrdiff_t(std::min(n, whole.size())));
      EXPECT_EQ(Select(all + std::string(" TOP ") + std::to_string(n)), first) << all << " TOP " << n;
    }
  }
}

SQL_LOCAL_TEST(ResultTest, AbortedTopKeepsTheFirstRowsOfWhatCame) {
  // Runs a statement whose callback refuses from 50 percent on, and returns the rows that had come
  // by then.
  auto run = [&](const String& sql) {
    auto statement = std::make_unique<ProgressStatement>(Dir);
    ProgressStatement* s = statement.get();
    Statement = std::move(statement);
    Session->SetProgressSteps(10);
    s->OnProgress = [](Word percent) { return percent < 50; };
    s->Prepare(sql);
    EXPECT_FALSE(s->Query->ExecuteSelect());
    return ResultRows();
  };
  const std::vector<std::string> came = run("SELECT id, z FROM u ORDER BY z DESC");
  // TOP 3 has something to drop only if more than three rows came, and begin() + 3 below relies on
  // it. Fewer than eight shows that the run was really cut short.
  ASSERT_GT(came.size(), 3u);
  ASSERT_LT(came.size(), 8u);
  // z is just 0 or 1, so ties are certain and TOP must keep the same ones as the aborted run
  // without it.
  EXPECT_EQ(run("SELECT id, z FROM u ORDER BY z DESC TOP 3"), std::vector<std::string>(came.begin(), came.begin() + 3));
}

TEST_P(ResultTest, AggregatesInsideExpressionsGetHiddenColumns) {
  EXPECT_THAT(Select("SELECT x, SUM(y) * 2 AS twice FROM t WHERE x < 3 GROUP BY x"), ElementsAre("1|20", "2|40"));
  TDataCursor& c = *Statement->GetResultCursor();
  std::vector<String> hidden;
  // GetCursorFieldCount takes in hidden columns: x, twice and the one added for SUM(y), from which
  // twice is computed.
  for (Integer f = 1; f <= c.GetCursorFieldCount(); ++f)
    if (c.GetFieldDesc(f)->Excluded) hidden.push_back(c.GetFieldDesc(f)->FieldName);
  EXPECT_EQ(hidden.size(), 1u);
  EXPECT_FALSE(c.GetFieldDesc(1)->Excluded);
  EXPECT_FALSE(c.GetFieldDesc(2)->Excluded);
  // Saving keeps only what the statement shows.
  Statement->SaveResult(SaveDatabase(), "saved");
  EXPECT_THAT(Select("SELECT * FROM saved ORDER BY x"), ElementsAre("1|20", "2|40"));
  // Asked of the new statement's cursor, as the Select above has replaced the one behind c. Two
  // fields and not three: the hidden sum was not saved.
  EXPECT_EQ(Statement->GetResultCursor()->GetCursorFieldCount(), 2);
}

TEST_P(ResultTest, SaveResultAsCopiesTheRows) {
  Select("SELECT x, SUM(y) FROM t GROUP BY x");
  // Saves the result that the statement holds now, so it has to come before the next Select
  // replaces that statement.
  Statement->SaveResult(SaveDatabase(), "saved");
  EXPECT_THAT(Select("SELECT * FROM saved ORDER BY x"),
              ElementsAre("1|10", "2|20", "3|90", "4|40", "5|50"));
}

}  // namespace
