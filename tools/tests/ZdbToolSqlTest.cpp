// zdbtool sql on a fresh folder: rows, rows affected, the plan, and refused statements.
#include <gtest/gtest.h>

#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/ToolRun.h"
#include "tools/ZdbToolSql.h"

namespace {

class ZdbToolSqlTest : public ::testing::Test {
 protected:
  TToolRun Run(std::vector<String> args) {
    args.insert(args.begin(), Folder.Path());
    return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbSqlCommand(args, out, err); });
  }
  TestFolder Folder;
};

TEST_F(ZdbToolSqlTest, StatementsPrintTheirRowsOrCountsAndThePlan) {
  struct Case {
    std::vector<String> Args;
    int Code;
    const char* Out;  // expected start of the output
  };
  const Case cases[] = {
      {{"sql", "CREATE TABLE people (id INTEGER, name VARCHAR(10))"}, 0, "0 rows affected\n"},
      {{"sql", "INSERT INTO people (id, name) VALUES (1, 'Ann')"}, 0, "1 rows affected\n"},
      {{"sql", "INSERT INTO people (id) VALUES (2)"}, 0, "1 rows affected\n"},
      {{"sql", "SELECT id, name FROM people ORDER BY id", "--plan"}, 0, "id\tname\n1\tAnn\n2\t\n(2 rows)\n"},
  };
  for (const Case& c : cases) {
    TToolRun r = Run(c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Args[1] << r.Err;
    EXPECT_EQ(r.Out.rfind(c.Out, 0), 0u) << r.Out;
  }
  TToolRun plan = Run({"sql", "SELECT id FROM people", "--plan"});
  EXPECT_NE(plan.Out.find("(2 rows)\n="), std::string::npos) << plan.Out;
  EXPECT_NE(plan.Out.find("\r\n"), std::string::npos);
}

TEST_F(ZdbToolSqlTest, RefusalsAndUsage) {
  TToolRun bad = Run({"sql", "SELECT id\nFROM people WHERE ,"});
  EXPECT_EQ(bad.Code, 1);
  EXPECT_NE(bad.Err.find("line 2"), std::string::npos) << bad.Err;
  EXPECT_NE(bad.Err.find("column"), std::string::npos) << bad.Err;
  EXPECT_EQ(Run({"sql"}).Code, 2);
  EXPECT_EQ(Run({"sql", "SELECT 1", "--what"}).Code, 2);
  EXPECT_EQ(Run({"list", "people"}).Code, -1);
}

}  // namespace
