// zdbtool --flush against a power loss at each point of a run of statements: every statement
// the tool acknowledged is there afterwards, and the table verifies.
#include <gtest/gtest.h>

#include "platform/os/testsupport/PowerLossModel.h"
#include "platform/os/testsupport/PowerLossRuns.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/ToolRun.h"
#include "platform/rtl/ScopeExit.h"
#include "tools/ZdbToolFolder.h"
#include "tools/ZdbToolRecords.h"
#include "tools/ZdbToolRepair.h"
#include "tools/ZdbToolSql.h"

#ifndef _WIN32
namespace {

const std::vector<std::vector<String>> Steps = {
    {"create", "t", "Id:integer", "Name:string:20", "Notes:memo", "--unique", "ById:Id", "--index", "ByName:Name"},
    {"append", "t", "1", "ann", "short"},
    {"append", "t", "2", "bob", "memo of bob"},
    {"sql", "UPDATE t SET Notes = '" + String(3000, 'u') + "' WHERE Id = 1"},
    {"sql", "DELETE FROM t WHERE Id = 2"},
    {"sql", "INSERT INTO t (Id, Name, Notes) SELECT Id + 10, Name, Notes FROM t"},
};

int RunStep(const String& folder, const std::vector<String>& step) {
  std::vector<String> args = step;
  args.insert(args.begin(), folder);
  return CaptureToolRun([&](std::FILE* out, std::FILE* err) {
           return step[0] == "sql" ? RunZdbSqlCommand(args, out, err) : RunZdbRecordCommand(args, out, err);
         }).Code;
}

const std::string NoTable = "no table";

// The rows by each index, each listing under its header line.
std::string Listing(const String& folder) {
  std::string all;
  for (const char* index : {"", "ByName"}) {
    std::vector<String> args = {folder, "list", "t"};
    if (*index) args.push_back(index);
    const TToolRun r =
        CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbRecordCommand(args, out, err); });
    if (r.Code != 0) return r.Err.find("# 11010 ") != std::string::npos ? NoTable : "list failed: " + r.Err;
    all += std::string("by ") + (*index ? index : "record order") + ":\n" + r.Out;
  }
  return all;
}

bool Verifies(const String& folder) {
  const std::vector<String> args = {folder, "verify", "t"};
  return CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunZdbRepairCommand(args, out, err); }).Code ==
         0;
}

TEST(ZdbToolFlush, EveryAcknowledgedStatementSurvivesAPowerLoss) {
  std::vector<String> args = {"--flush", "f", "tables"};
  ASSERT_TRUE(TakeZdbToolFlush(args));
  EXPECT_EQ(args, (std::vector<String>{"f", "tables"}));
  ZdbToolFlush = true;
  TScopeExit off([] { ZdbToolFlush = false; });

  // The listing after each step, and how many calls of the file layer the run makes.
  std::vector<std::string> states{NoTable};
  uint64_t calls = 0;
  {
    TestFolder folder;
    TPowerLossModel model;
    for (const auto& step : Steps) {
      ASSERT_EQ(RunStep(folder.Path(), step), 0) << step[0];
      states.push_back(Listing(folder.Path()));
    }
    calls = model.Calls();
  }
  ASSERT_GT(calls, 0u);
  // A bounded number of loss points: one at a seeded place in each stretch of the run, and one
  // right after each step is acknowledged. At each the process ends with the power, after what
  // was not flushed is dropped, folder entries included.
  for (const TPowerLoss& loss : PowerLossPoints(calls, 16, Steps.size(), 119)) {
    SCOPED_TRACE(loss.Describe(calls));
    TestFolder folder;
    const int code = AcknowledgedBeforePowerLoss(folder.Path(), loss, Steps.size(), [&](TPowerLossRun& run) {
      while (run.More() && RunStep(folder.Path(), Steps[run.Acknowledged]) == 0) ++run.Acknowledged;
    });
    ASSERT_GE(code, 0);
    const size_t acknowledged = size_t(code);
    // A table whose creation was never acknowledged may be left half made.
    if (acknowledged == 0) continue;
    const std::string now = Listing(folder.Path());
    const bool before = now == states[acknowledged];
    const bool withTheLostOne = acknowledged < Steps.size() && now == states[acknowledged + 1];
    EXPECT_TRUE(before || withTheLostOne) << "after " << acknowledged << " acknowledged steps:\n" << now;
    if (now != NoTable) {
      EXPECT_TRUE(Verifies(folder.Path()));
    }
    if (HasFailure()) break;
  }
}

}  // namespace
#endif
