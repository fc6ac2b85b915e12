#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/ServerBenchOptions.h"

namespace {

TEST(ServerBenchOptions, CursorModeTakesItsClientListSecondsAndRows) {
  const TServerBenchOptions o =
      ParseServerBenchOptions({"--clients", "1,8,64", "--mode", "cursor", "--seconds", "3", "--rows", "5000"});
  EXPECT_EQ(o.Mode, TServerBenchMode::Cursor);
  EXPECT_EQ(o.Clients, (std::vector<int>{1, 8, 64}));
  EXPECT_EQ(o.Seconds, 3);
  EXPECT_EQ(o.Rows, 5000);
  // Without a mode the tool runs as it always did.
  const TServerBenchOptions plain = ParseServerBenchOptions({"--sessions", "20"});
  EXPECT_EQ(plain.Mode, TServerBenchMode::Sessions);
  EXPECT_EQ(plain.Sessions, 20);
}

TEST(ServerBenchOptions, BadArgumentsAreRefusedWithTheirName) {
  const struct {
    std::vector<std::string> Arguments;
    const char* Named;
  } cases[] = {
      {{"--clients", "1,,8"}, "--clients"},       {{"--clients", "8,"}, "--clients"},
      {{"--clients", "0"}, "--clients"},          {{"--clients", "1001"}, "--clients"},
      {{"--seconds", "2x"}, "--seconds"},         {{"--rows", "-5"}, "--rows"},
      {{"--rows", "99999999999"}, "--rows"},      {{"--mode", "sql"}, "sql"},
      {{"--round-trips", "19"}, "--round-trips"}, {{"--seconds"}, "--seconds"},
      {{"--verbose", "1"}, "--verbose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments[0]);
    try {
      ParseServerBenchOptions(c.Arguments);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
    }
  }
}

}  // namespace
