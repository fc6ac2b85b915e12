/*
 * Checks LIKE matching through tables of text, pattern, escape and expected result. The tables
 * cover the wildcards, then escaped wildcards, then how the locale affects accents and case. In
 * all of them the pattern has to cover the whole text, not just a part of it.
 */
#include "engine/core/text/LikeMatch.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  Cardinal Locale;
  const char* Text;
  const char* Pattern;
  // Zero means that there is no escape character.
  char Escape;
  bool Expected;
};

// In "abcbc" LIKE "a%bc" the first "bc" leaves text over, so "%" must grow to take it and let the
// second "bc" match. "abcbd" has no such second match and fails. "_" needs exactly one character,
// so it fails on empty text.
TEST(LikeMatch, Wildcards) {
  const Case cases[] = {
      {0, "ab", "a%", 0, true},
      {0, "ab", "%b", 0, true},
      {0, "ab", "a_", 0, true},
      {0, "ab", "_", 0, false},
      {0, "ab", "__", 0, true},
      {0, "", "%", 0, true},
      {0, "", "%%", 0, true},   // a run of "%" matches the empty rest
      {0, "a", "a%%", 0, true},
      {0, "ab", "ab%%%", 0, true},
      {0, "", "", 0, true},
      {0, "", "_", 0, false},
      {0, "a", "", 0, false},
      {0, "", "a", 0, false},
      {0, "abc", "a%c", 0, true},
      {0, "abcbc", "a%bc", 0, true},  // backtracks to the last "%"
      {0, "abcbd", "a%bc", 0, false},
      {0, "xaybzc", "%a%b%c", 0, true},
      {0, "abc", "%b", 0, false},
      {0, "abc", "a%%c", 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LikeMatchLocale(c.Locale, c.Text, c.Pattern, c.Escape), c.Expected)
        << "'" << c.Text << "' LIKE '" << c.Pattern << "'";
}

// An escape makes the next pattern character literal. In "a\\%%" the first "%" is therefore
// literal and the second is still a wildcard, here matching nothing. When "%" is itself the
// escape, "a%%" matches "a%" but not "ab".
TEST(LikeMatch, Escapes) {
  const Case cases[] = {
      {0, "a%b", "a\\%b", '\\', true},
      {0, "axb", "a\\%b", '\\', false},
      {0, "a_b", "a\\_b", '\\', true},
      {0, "axb", "a\\_b", '\\', false},
      {0, "a\\b", "a\\\\b", '\\', true},
      {0, "a", "a\\", '\\', false},    // a trailing escape matches nothing more
      {0, "a\\", "a\\", '\\', false},
      {0, "a%", "a\\%%", '\\', true},
      {0, "a%", "a%%", '%', true},     // "%" as the escape: "%%" is a literal "%"
      {0, "ab", "a%%", '%', false},
      {0, "a%b", "a\\%b", 0, false},   // no escape: "\" is ordinary
  };
  for (const Case& c : cases)
    EXPECT_EQ(LikeMatchLocale(c.Locale, c.Text, c.Pattern, c.Escape), c.Expected)
        << "'" << c.Text << "' LIKE '" << c.Pattern << "' ESCAPE '" << c.Escape << "'";
}

TEST(LikeMatch, CaseAndAccents) {
  const Case cases[] = {
      {0x0409, "r\xE9sum\xE9", "resume", 0, true},  // accents ignored under a locale
      {0x0409, "resume", "r\xE9sum%", 0, true},
      {0x0409, "caf\xE9 au lait", "%cafe%", 0, true},
      {0x0409, "RESUME", "resume", 0, false},       // case always counts
      {0x0409, "Resume", "r%", 0, false},
      {0, "r\xE9sum\xE9", "resume", 0, false},      // byte for byte
      {0, "abc", "ABC", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LikeMatchLocale(c.Locale, c.Text, c.Pattern, c.Escape), c.Expected)
        << c.Locale << " '" << c.Text << "' LIKE '" << c.Pattern << "'";
  // The same function also accepts String arguments.
  EXPECT_TRUE(LikeMatchLocale(0, String("abc"), String("a_c"), 0));
}

}  // namespace
