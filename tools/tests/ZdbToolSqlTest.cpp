// zdbtool sql on a fresh folder: rows, rows affected, the plan, and refused statements.
#include <gtest/gtest.h>

#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/ToolRun.h"
#include "tools/ZdbToolRecords.h"
#include "tools/ZdbToolSql.h"

namespace {

// Run sends statements through the sql command; List reads the same folder through the record
// command, so the two outputs can be compared.
class ZdbToolSqlTest : public ::testing::Test {
 protected:
  TToolRun Run(std::vector<String> args) {
    args.insert(args.begin(), Folder.Path());
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbSqlCommand(args, out, err); });
  }
  TToolRun List(const String& table) {
    const std::vector<String> args = {Folder.Path(), "list", table};
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbRecordCommand(args, out, err); });
  }
  TestFolder Folder;
};

TEST_F(ZdbToolSqlTest, StatementsPrintTheirRowsOrCountsAndThePlan) {
  struct Case {
    std::vector<String> Args;
    int Code;
    const char* Out;  // expected start of the output
  };
  // The order matters: each statement works on the table as the ones before it left it.
  const Case cases[] = {
      {{"sql", "CREATE TABLE people (id INTEGER, name VARCHAR(10))"}, 0, "0 rows affected\n"},
      {{"sql", "INSERT INTO people (id, name) VALUES (1, 'Ann')"}, 0, "1 rows affected\n"},
      {{"sql", "INSERT INTO people (id) VALUES (2)"}, 0, "1 rows affected\n"},
      {{"sql", "SELECT id, name FROM people ORDER BY id", "--plan"}, 0, "id\tname\n1\tAnn\n2\t\n(2 rows)\n"},
  };
  for (const Case& c : cases) {
    TToolRun r = Run(c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Args[1] << r.Err;
    // rfind from position 0 can only match at the very start, so this is a prefix test; with
    // --plan more text follows the rows.
    EXPECT_EQ(r.Out.rfind(c.Out, 0), 0u) << r.Out;
  }
  TToolRun plan = Run({"sql", "SELECT id FROM people", "--plan"});
  // The plan starts right after the count line, with an equals sign.
  EXPECT_NE(plan.Out.find("(2 rows)\n="), std::string::npos) << plan.Out;
  EXPECT_NE(plan.Out.find("\r\n"), std::string::npos);
}

TEST_F(ZdbToolSqlTest, EveryTypePrintsInTheEnginesTextForm) {
  // The values sit at the edges of their types: 922337203685477.5807 is the largest 64-bit integer
  // with four decimals, 65535 the largest 16-bit word, and 9000000000 needs more than 32 bits.
  const char* statements[] = {
      "CREATE TABLE v (id INTEGER, n0 NUMERIC(12,0), n2 NUMERIC(12,2), n4 NUMERIC(18,4), f FLOAT, d DATE, t TIME, "
      "ts TIMESTAMP, b BOOLEAN, s SMALLINT, w WORD, l LARGEINT, m MONEY, x BYTES(2))",
      "INSERT INTO v VALUES (1, 0, 177971.54, -0.0001, 2.5, '1995-06-08', '10:11:12', '2025-01-02 03:04:05', TRUE, "
      "-5, 65535, 9000000000, 12.5, CAST('ab' AS BYTES(2)))",
      "INSERT INTO v VALUES (2, -42, 0, CAST('922337203685477.5807' AS NUMERIC(18,4)), 1E20, '2001-1-5', '07:08', "
      "'1999-12-31 23:59:59.250', FALSE, 0, 0, -9000000000, -0.01, NULL)",
      "INSERT INTO v (id) VALUES (3)",
  };
  for (const char* sql : statements) ASSERT_EQ(Run({"sql", sql}).Code, 0) << sql;
  // Shared by both commands, which must differ only in the count line. Dates are padded, so
  // 2001-1-5 becomes 2001-01-05; a time given without seconds stays 07:08; the bytes 'ab' print as
  // hex 6162; NULL prints as nothing.
  const std::string rows =
      "id\tn0\tn2\tn4\tf\td\tt\tts\tb\ts\tw\tl\tm\tx\n"
      "1\t0\t177971.54\t-0.0001\t2.5\t1995-06-08\t10:11:12\t2025-01-02 03:04:05\tTrue\t-5\t65535\t9000000000\t12.5\t6162\n"
      "2\t-42\t0\t922337203685477.5807\t1E20\t2001-01-05\t07:08\t1999-12-31 23:59:59.250\tFalse\t0\t0\t-9000000000\t"
      "-0.01\t\n"
      "3\t\t\t\t\t\t\t\t\t\t\t\t\t\n";
  TToolRun r = Run({"sql", "SELECT * FROM v ORDER BY id"});
  EXPECT_EQ(r.Out, rows + "(3 rows)\n") << r.Err;
  r = List("v");
  EXPECT_EQ(r.Out, rows + "(3 records)\n") << r.Err;
  // The third row's NULLs are left out: the average is 177971.54 / 2 = 88985.77, not a third of
  // the sum. The sum of n4 is 922337203685477.5807 - 0.0001, which has more digits than a double
  // can hold and so shows exact decimal arithmetic.
  r = Run({"sql", "SELECT SUM(n2), AVG(n2), SUM(n4), MIN(n0) FROM v"});
  EXPECT_EQ(r.Out, "Sum Of n2\tAverage Of n2\tSum Of n4\tMin Of n0\n177971.54\t88985.77\t922337203685477.5806\t-42\n(1 rows)\n")
      << r.Err;
}

TEST_F(ZdbToolSqlTest, RefusalsAndUsage) {
  // The line break puts the misplaced comma on the second line, which the message must name.
  TToolRun bad = Run({"sql", "SELECT id\nFROM people WHERE ,"});
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Err.find("line 2"), std::string::npos) << bad.Err;
  EXPECT_NE(bad.Err.find("column"), std::string::npos) << bad.Err;
  EXPECT_EQ(Run({"sql"}).Code, 2);
  EXPECT_EQ(Run({"sql", "SELECT 1", "--what"}).Code, 2);
  // list is not a command of this function, so it returns -1 and leaves the command to others.
  EXPECT_EQ(Run({"list", "people"}).Code, -1);
}

}  // namespace
