// The lookup modes against the real server program: a small table, two client counts, short runs.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/testsupport/ToolRun.h"
#include "tools/ServerBenchLookups.h"
#include "tools/ServerBenchProcess.h"

namespace {

// What the server saw of a failed run: its ports and the last lines of its log.
std::string ServerAccount(const TServerProcess& server) {
  std::ifstream log(server.Folder + "/rirada.log");
  std::deque<std::string> last;
  for (std::string line; std::getline(log, line);) {
    last.push_back(line);
    if (last.size() > 40) last.pop_front();
  }
  std::string text = "data port " + std::to_string(server.DataPort) + ", administration port " +
                     std::to_string(server.AdminPort) + "; the server's log ends:\n";
  for (const std::string& line : last) text += line + "\n";
  return text;
}

TEST(ServerBenchLookups, EachModeAndClientCountPrintsALineOfLookupsThatFoundTheirRows) {
  TServerProcess server(RIRADA_PROGRAM);
  TServerBenchOptions options;
  options.Modes = {TServerBenchMode::Cursor, TServerBenchMode::Sql, TServerBenchMode::Prepared};
  options.Clients = {1, 3};
  options.Seconds = 0.4;
  options.WarmUpSeconds = 0.05;
  options.Rows = 500;
  const TToolRun run =
      CaptureToolRun([&](std::FILE* out, std::FILE* err) { return RunLookupModes(server, options, out, err) ? 0 : 1; });
  ASSERT_EQ(run.Code, 0) << run.Err << ServerAccount(server);
  std::istringstream lines(run.Out);
  std::vector<int> counts;
  std::vector<double> perMode;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    int clients = 0;
    long long transactions = 0;
    double tps = 0, p50 = 0, p99 = 0, cpu = -1, residentMb = 0, requests = 0;
    ASSERT_TRUE(fields >> clients >> transactions >> tps >> p50 >> p99 >> cpu >> residentMb >> requests);
    counts.push_back(clients);
    EXPECT_GT(transactions, 0);
    EXPECT_GT(tps, 0);
    EXPECT_LE(p50, p99);
    EXPECT_GE(cpu, 0);
    EXPECT_GT(residentMb, 0);
    perMode.push_back(requests);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 3, 1, 3, 1, 3}));
  // A cursor's lookup is one request; a prepared statement's two, its execution and the read of its
  // row; a new statement's more.
  ASSERT_EQ(perMode.size(), 6u);
  EXPECT_EQ(perMode[0], 1.0);
  EXPECT_EQ(perMode[4], 2.0);
  EXPECT_GT(perMode[2], perMode[4]);
}

}  // namespace
