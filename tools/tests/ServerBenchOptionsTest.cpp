/*
 * Checks the benchmark's command line: one test parses accepted arguments and compares the
 * resulting options and defaults, the other feeds in bad ones and expects std::invalid_argument
 * with a message that names the culprit.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/ServerBenchOptions.h"

namespace {

TEST(ServerBenchOptions, LookupModesTakeTheirClientListTimesRowsAndPgbench) {
  const TServerBenchOptions o = ParseServerBenchOptions({"--clients", "1,8,64", "--mode", "cursor,sql,prepared",
                                                         "--seconds", "2.5", "--warm-up", "0", "--pgbench", "--rows",
                                                         "5000", "--page-cache", "12", "--rounds", "3"});
  EXPECT_EQ(o.Modes, (std::vector<TServerBenchMode>{TServerBenchMode::Cursor, TServerBenchMode::Sql,
                                                    TServerBenchMode::Prepared}));
  EXPECT_TRUE(o.LookupModes());
  EXPECT_EQ(o.Clients, (std::vector<int>{1, 8, 64}));
  EXPECT_EQ(o.Seconds, 2.5);
  // A warm-up of 0 is valid and means none, whereas --seconds 0 is refused in the test below.
  EXPECT_EQ(o.WarmUpSeconds, 0);
  EXPECT_TRUE(o.Pgbench);
  EXPECT_EQ(o.Rows, 5000);
  EXPECT_EQ(o.PageCacheMb, 12);
  EXPECT_EQ(o.Rounds, 3);
  // Without a mode the tool runs as it always did.
  const TServerBenchOptions plain = ParseServerBenchOptions({"--sessions", "20"});
  EXPECT_FALSE(plain.LookupModes());
  EXPECT_FALSE(plain.Pgbench);
  EXPECT_EQ(plain.Sessions, 20);
  // An argument of --page-cache 0 is refused, so 0 here tells that the option was not given.
  EXPECT_EQ(plain.PageCacheMb, 0);
  EXPECT_EQ(plain.Rounds, 1);
}

TEST(ServerBenchOptions, BadArgumentsAreRefusedWithTheirName) {
  const struct {
    std::vector<std::string> Arguments;
    // Text the message must contain: the option's name, or for a bad mode the mode itself, as "sq"
    // in "cursor,sq".
    const char* Named;
  } cases[] = {
      {{"--clients", "1,,8"}, "--clients"},       {{"--clients", "8,"}, "--clients"},
      {{"--clients", "0"}, "--clients"},          {{"--clients", "1001"}, "--clients"},
      {{"--seconds", "2x"}, "--seconds"},         {{"--rows", "-5"}, "--rows"},
      {{"--rows", "99999999999"}, "--rows"},      {{"--mode", "cursor,sq"}, "sq"},
      {{"--mode", "sql,sessions"}, "sessions"},   {{"--seconds", "0"}, "--seconds"},
      {{"--warm-up", "-1"}, "--warm-up"},         {{"--seconds", "nan"}, "--seconds"},
      {{"--round-trips", "19"}, "--round-trips"}, {{"--seconds"}, "--seconds"},
      {{"--verbose", "1"}, "--verbose"},         {{"--page-cache", "0"}, "--page-cache"},
      {{"--rounds", "0"}, "--rounds"},
  };
  // The cases cover empty list items, values outside the range, trailing characters, a missing
  // value and an unknown option. "nan" needs a case of its own because it compares false with
  // every bound, so a plain "less than or equal to 0" test would let it through.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments[0]);
    try {
      // Returning at all is the failure; an exception of another type is not caught here and fails
      // the test as well.
      ParseServerBenchOptions(c.Arguments);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
    }
  }
}

}  // namespace
