// The cursor mode against the real server program: a small table, two client counts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/os/testsupport/ToolRun.h"
#include "tools/ServerBenchCursor.h"
#include "tools/ServerBenchProcess.h"

namespace {

// Runs the mode once for both client counts and reads the figures back from the printed text, as a
// user of the tool would see them.
TEST(ServerBenchCursor, EachClientCountPrintsALineOfLookupsThatFoundTheirRows) {
  TServerProcess server(RIRADA_PROGRAM);
  TServerBenchOptions options;
  options.Mode = TServerBenchMode::Cursor;
  options.Clients = {1, 3};
  options.Seconds = 1;
  options.Rows = 500;
  const TToolRun run =
      CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunCursorMode(server, options, out, err) ? 0 : 1; });
  ASSERT_EQ(run.Code, 0) << run.Err;
  std::istringstream lines(run.Out);
  std::vector<int> counts;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    int clients = 0;
    long long transactions = 0;
    double tps = 0, p50 = 0, p99 = 0, cpu = -1, residentMb = 0;
    // The chain turns false as soon as one of the seven columns is absent or not a number; further
    // columns would be ignored.
    ASSERT_TRUE(fields >> clients >> transactions >> tps >> p50 >> p99 >> cpu >> residentMb);
    counts.push_back(clients);
    EXPECT_GT(transactions, 0);
    EXPECT_GT(tps, 0);
    EXPECT_LE(p50, p99);
    // Zero is allowed here, unlike for the rates and the memory.
    EXPECT_GE(cpu, 0);
    EXPECT_GT(residentMb, 0);
  }
  // One line per client count, in the order asked for: 1, then 3.
  EXPECT_EQ(counts, options.Clients);
}

}  // namespace
