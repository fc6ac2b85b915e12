// Values of typed columns through statements: date and time texts assigned to their columns, and
// exact sums and averages of NUMERIC columns.
#include <gmock/gmock.h>

#include "engine/sql/tests/JoinFixture.h"
#include "platform/rtl/Strings.h"

using namespace sqltest;
using ::testing::ElementsAre;

namespace {

// Parameterized on the cursor mode, so the expected rows are the same in each mode the suite is
// instantiated with.
class SqlTypedValuesTest : public JoinFixture, public ::testing::WithParamInterface<TCursorTestMode> {
 protected:
  void Run(const String& sql) {
    NewStatement().Prepare(sql);
    ExecuteStatement();
  }
  std::vector<std::string> Rows(const String& sql) {
    Run(sql);
    return ResultRows();
  }
};

SQL_TEST_MODES(SqlTypedValuesTest);

TEST_P(SqlTypedValuesTest, DateAndTimeTextsAreStoredInTheirColumns) {
  Run("CREATE TABLE days (id INTEGER, d DATE, t TIME, ts TIMESTAMP)");
  Run("INSERT INTO days (id, d, t, ts) VALUES (1, '1995-06-08', '10:11:12', '2025-01-02 03:04:05')");
  // The column list runs in another order than the table's, so each text has to reach its column
  // by name. Parts without leading zeros are read too: '7:8:9' comes back as 07:08:09.
  Run("INSERT INTO days (ts, t, d, id) VALUES ('2001-1-5 7:08', '7:8:9', '2001-1-5', 2)");
  // An empty text is stored as NULL, the same as the literal NULL.
  Run("INSERT INTO days VALUES (3, NULL, '', '')");
  EXPECT_THAT(Rows("SELECT id, d, t, ts FROM days ORDER BY id"),
              ElementsAre("1|1995-06-08|10:11:12|2025-01-02 03:04:05", "2|2001-01-05|07:08:09|2001-01-05 07:08",
                          "3|NULL|NULL|NULL"));

  Run("UPDATE days SET d = '2024-02-29', t = '23:59:59.250', ts = '1999-12-31' WHERE id = 3");
  Run("UPDATE days SET d = '', t = NULL WHERE id = 1");
  EXPECT_THAT(Rows("SELECT id, d, t, ts FROM days ORDER BY id"),
              ElementsAre("1|NULL|NULL|2025-01-02 03:04:05", "2|2001-01-05|07:08:09|2001-01-05 07:08",
                          "3|2024-02-29|23:59:59.250|1999-12-31 00:00"));
  // Only row 3 passes: row 1 has a null d, and row 2 has another date and a time before noon. The
  // text '2024-2-29' must be compared as a date, since its characters differ from 2024-02-29.
  EXPECT_THAT(Rows("SELECT id FROM days WHERE d = '2024-2-29' AND t > '12:00' AND ts < '2000-01-01 00:00:01'"),
              ElementsAre("3"));
}

TEST_P(SqlTypedValuesTest, DateAndTimeTextsThatDoNotReadAreRefused) {
  Run("CREATE TABLE days (id INTEGER, d DATE, t TIME, ts TIMESTAMP)");
  // The error's numbers are the line and the column of the text's opening quote, which is the 37th
  // character in the first statement. 2021 has no February 29, and 60 is no minute.
  const struct {
    const char* Sql;
    TSqlError Error;
  } cases[] = {
      {"INSERT INTO days (id, d) VALUES (1, '2021-02-29')",
       {"Expected NULL, Date, Time, or Timestamp expression but instead found '2021-02-29' in INSERT SQL statement", 1,
        37}},
      {"INSERT INTO days VALUES (1, NULL, '10:60', NULL)",
       {"Expected NULL, Date, Time, or Timestamp expression but instead found '10:60' in INSERT SQL statement", 1, 35}},
      {"UPDATE days SET ts = 'soon'",
       {"Expected NULL, Date, Time, or Timestamp expression but instead found 'soon' in UPDATE SQL statement", 1, 22}},
  };
  for (const auto& c : cases) EXPECT_EQ(PrepareError(c.Sql), c.Error) << c.Sql;
  EXPECT_TRUE(Rows("SELECT id FROM days").empty());
}

TEST_P(SqlTypedValuesTest, NumericSumsAndAveragesAreExactAtTheColumnsScale) {
  // A tie shows the rounding: 0.01 and 0.02 average 0.015, which gives 0.02, and the negated pair
  // gives -0.02. Trailing zeros are dropped, so a sum of 99999999.5000 reads 99999999.5.
  const struct {
    Integer Scale;
    std::vector<const char*> Values;
    const char* Sum;
    const char* Average;  // rounded half away from zero
  } cases[] = {
      {2, {"33333333333333.33", "33333333333333.33", "33333333333333.33"}, "99999999999999.99", "33333333333333.33"},
      {0, {"1", "2"}, "3", "2"},
      {0, {"-1", "-2", "0"}, "-3", "-1"},
      {2, {"1.00", "2.00", "2.01"}, "5.01", "1.67"},
      {2, {"0.01", "0.02"}, "0.03", "0.02"},
      {2, {"-0.01", "-0.02"}, "-0.03", "-0.02"},
      {2, {"0.01", "-0.01"}, "0", "0"},
      {4, {"0.0001", "0.0002"}, "0.0003", "0.0002"},
      {4, {"12345678.9999", "87654321.0001", "-0.5"}, "99999999.5", "33333333.1667"},
      {4, {"922337203685477.5807", "-922337203685477.5807", "0.0001"}, "0.0001", "0"},
      // Beyond currency's range the sum stays exact.
      {2, {"500000000000000.01", "500000000000000.02"}, "1000000000000000.03", "500000000000000.02"},
  };
  Integer n = 0;
  for (const auto& c : cases) {
    // The scale belongs to the column, so each case gets a table of its own: n1, n2 and so on.
    const String table = "n" + IntToStr(++n);
    Run("CREATE TABLE " + table + " (k INTEGER, a NUMERIC(18," + IntToStr(c.Scale) + "))");
    for (const char* v : c.Values)
      Run("INSERT INTO " + table + " VALUES (1, CAST('" + v + "' AS NUMERIC(18," + IntToStr(c.Scale) + ")))");
    const std::string expected = std::string(c.Sum) + "|" + c.Average;
    EXPECT_THAT(Rows("SELECT SUM(a), AVG(a) FROM " + table), ElementsAre(expected)) << table;
    // k is 1 in each row, so grouping makes a single group whose sum and average must equal those
    // over the whole table.
    EXPECT_THAT(Rows("SELECT k, SUM(a), AVG(a) FROM " + table + " GROUP BY k"), ElementsAre("1|" + expected))
        << table;
  }
}

}  // namespace
