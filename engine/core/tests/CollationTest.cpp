#include "engine/core/text/Collation.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

struct Case {
  const char* Left;
  const char* Right;
  Cardinal Flags;
  int Expected;
};

constexpr Cardinal Str = CollateStringSort;
constexpr Cardinal NoAcc = CollateStringSort | CollateIgnoreNonSpace;
constexpr Cardinal NoCase = CollateStringSort | CollateIgnoreNonSpace | CollateIgnoreCase;

// The same table must hold in every build: index order depends on it.
TEST(Collation, FixedResultsForANonZeroLocale) {
  const Case cases[] = {
      {"a", "b", Str, -1},
      {"apple", "Zebra", Str, -1},          // letters before case
      {"a", "A", Str, -1},                  // lower case first
      {"A", "a", NoCase, 0},
      {"e", "\xE9", Str, -1},               // accent after the plain letter
      {"\xE9", "e", NoAcc, 0},
      {"r\xE9sum\xE9", "resume", NoAcc, 0},
      {"R\xE9sum\xE9", "resume", NoAcc, 1},
      {"\xC4pfel", "apfel", NoCase, 0},
      {"Stra\xDF" "e", "Strasse", NoAcc, 0},  // sharp s expands to ss
      {"Stra\xDF" "e", "Strasse", Str, 1},
      {"\xE6", "ae", NoAcc, 0},
      {"\xDF", "s", NoAcc, 1},
      {"\xDF", "t", NoAcc, -1},
      {"abc", "abcd", Str, -1},
      {"10", "9", Str, -1},
      {"9", "a", Str, -1},                   // digits before letters
      {"!", "0", Str, -1},                   // punctuation before digits
      {" ", "!", Str, -1},
      {"$", "0", Str, -1},
      {"z", "\xFE", Str, -1},                // thorn after z
      {"n\xF1" "a", "noa", NoAcc, -1},       // ñ is n with a mark
      {"co-op", "coop", Str, -1},            // string sort: hyphen is punctuation
      {"co-op", "coop", 0, 1},               // word sort: hyphen decides last
      {"co-op", "cop", 0, -1},
      {"", "", Str, 0},
      {"", "a", Str, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CollateCompare(0x0409, c.Flags, c.Left, c.Right), c.Expected) << c.Left << " / " << c.Right;
}

TEST(Collation, LocaleZeroIsByteOrder) {
  EXPECT_EQ(CollateCompare(0, Str, "Zebra", "apple"), -1);
  EXPECT_EQ(CollateCompare(0, Str, "\xE9", "f"), 1);
  EXPECT_EQ(CollateCompare(0, CollateIgnoreCase, "\xE9t\xE9", "\xC9T\xC9"), 0);
}

TEST(Collation, EveryCharacterHasItsOwnWeights) {
  std::set<std::tuple<int, int, int, int>> seen;
  for (int c = 0; c < 256; ++c) {
    const auto w = detail::CharWeights(static_cast<unsigned char>(c));
    ASSERT_GE(w.Count, 1) << c;
    EXPECT_TRUE(seen.insert({w.Primary, w.Secondary, w.Tertiary, w.Count}).second) << "code " << c;
  }
}

TEST(Collation, CaseMapping) {
  String s = "stra\xDF" "e \xE9\xFF\x9A";
  CollateMapCase(0x0409, true, s);
  EXPECT_EQ(s, "STRA\xDF" "E \xC9\x9F\x8A");
  CollateMapCase(0, false, s);
  EXPECT_EQ(s, "stra\xDF" "e \xE9\xFF\x9A");
}

}  // namespace
