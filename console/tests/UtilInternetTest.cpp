/*
 * Checks the helpers that turn IPv4 text into a padded form and back, judge it and filter typed
 * keys, using tables of literal cases. The padded form has four groups of three digits, and the
 * host lookup at the end must return its address in that form. Expectations for the host come from
 * the machine running the test, so both a resolved and an unresolved name can pass.
 */
#include "console/UtilInternet.h"

#include <gtest/gtest.h>

#include "platform/os/OsSocket.h"

namespace {

// With parts missing, the last one given keeps the last place and zeros fill the gap, so "10.1"
// becomes 10.0.0.1. The all-zero address gives an empty string, just as letters do.
TEST(UtilInternet, NormalizeIPAddress) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"192.168.1.10", "192.168.001.010"},
      {"", ""},
      {"10.1", "010.000.000.001"},
      {" 1 . 2 . 3 . 4 ", "001.002.003.004"},
      {"0.0.0.0", ""},
      {"a.b.c.d", ""},
      {"192.168.001.010", "192.168.001.010"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeIPAddress(c.in), c.out) << c.in;
}

// Spaces before a dot are accepted, but one after the last digit is not.
TEST(UtilInternet, IsValidIPAddress) {
  struct Case {
    const char* in;
    bool valid;
  } cases[] = {
      {"10.0.0.1", true},      {"255.255.255.255", true}, {"192.168.001.010", true}, {" 1 .2 .3.4", true},
      {"256.1.1.1", false},    {"1.2.3", false},          {"1.2.3.4.5", false},      {"1..3.4", false},
      {"1.2.3.x", false},      {"", false},               {"1.2.3.-1", false},       {"1.2.3.4 ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidIPAddress(c.in), c.valid) << c.in;
}

// Stripping does not validate: a lone "007" is handled, and the non-numeric "x" becomes 0.
TEST(UtilInternet, StripIPLeadingZeros) {
  EXPECT_EQ(StripIPLeadingZeros("010.000.000.001"), "10.0.0.1");
  EXPECT_EQ(StripIPLeadingZeros("192.168.001.010"), "192.168.1.10");
  EXPECT_EQ(StripIPLeadingZeros("007"), "7");
  EXPECT_EQ(StripIPLeadingZeros(" 01 .x"), "1.0");
}

TEST(UtilInternet, FilterAddressKey) {
  struct Case {
    Integer at;
    char key, result;
  } cases[] = {
      {0, '7', '7'}, {5, '\b', '\b'}, {3, '\r', '\r'}, {3, '.', '.'}, {9, '.', '.'},
      {0, '.', 0},   {4, '.', 0},       {8, '.', 0},       {12, '.', 0}, {2, 'a', 0},
      {2, ' ', 0},   {2, '-', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FilterAddressKey(c.at, c.key), c.result) << c.at << " " << int(c.key);
}

TEST(UtilInternet, LocalHostInfo) {
  // The preset text shows whether the call wrote to error.
  String host, address, error = "unchanged";
  const bool resolved = GetLocalHostInfo(host, address, error);
  // The machine's name comes back whether or not it resolves; only failing to read it is an error.
  EXPECT_EQ(host, OsGetLocalHostName().substr(0, 100));
  EXPECT_EQ(error, "unchanged");
  // An address only with success, always in the padded dotted form.
  EXPECT_EQ(resolved, !address.empty());
  if (resolved) {
    // Four groups of 3 digits plus 3 dots make 15.
    EXPECT_EQ(address.size(), 15u);
    EXPECT_TRUE(IsValidIPAddress(address));
  }
}

}  // namespace
