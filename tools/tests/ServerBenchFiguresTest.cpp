/*
 * Checks how repeated benchmark rounds are summed up: which one MedianRun picks, and what
 * PrintRoundsSpread prints about them all.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/testsupport/ToolRun.h"
#include "tools/ServerBenchFigures.h"

namespace {

// Each round lasts 2 seconds, so its rate is half its count: 220 lookups are 110 a second.
std::vector<TRunFigures> Rounds(std::vector<long long> lookups) {
  std::vector<TRunFigures> rounds;
  for (const long long n : lookups) {
    TRunFigures f;
    f.Transactions = n;
    f.Seconds = 2;
    rounds.push_back(f);
  }
  return rounds;
}

TEST(ServerBenchFigures, TheMedianRoundGoesByRateAndTheSpreadAgainstIt) {
  // The result is an index into the rounds as given, not a rate: 200 is the middle count and
  // stands at index 2.
  EXPECT_EQ(MedianRun(Rounds({300, 100, 200})), 2u);
  // Of two middle rounds the lower.
  EXPECT_EQ(MedianRun(Rounds({400, 100, 300, 200})), 3u);
  EXPECT_EQ(MedianRun(Rounds({50})), 0u);
  const TToolRun run = CaptureToolRun([](std::FILE* out, std::FILE*) {
    // The spread is (110 - 90) / 100, the median rate, which makes 20.0 %.
    PrintRoundsSpread(out, 8, Rounds({220, 200, 180}));
    return 0;
  });
  EXPECT_EQ(run.Out, "# 8 clients, lookups a second in 3 rounds: 110 100 90; lowest to highest 20.0 % of the median\n");
}

}  // namespace
