/*
 * Checks MatchPattern in its two modes: 0, where "*" is the wildcard, and 1, where "%" and "_"
 * take that role. Fixed tables and single expectations pin the edge cases, such as empty text,
 * doubled wildcards, case folding and escapes. A seeded random run then compares the function with
 * a plain recursive matcher on short inputs, and the last test uses a pattern on which such a
 * recursion would not finish in useful time.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/core/text/MatchPattern.h"
#include "platform/rtl/Strings.h"

namespace {

bool Mask(const String& text, const String& mask) { return MatchPattern(text, mask, 0, "", false); }

TEST(MatchPattern, MaskMode) {
  struct Case {
    const char* text;
    const char* mask;
    bool match;
  };
  // A wildcard that ends the pattern matches an empty rest, but two in a row need at least one
  // character. "a" against "a**" leaves "" against "**", which fails; "ab" leaves "b" against
  // "**", which succeeds. "_" and "%" are ordinary characters in this mode.
  const Case cases[] = {
      {"Customer", "Cust*", true},   {"Customer", "cUST*", true},    {"Customer", "*", true},
      {"Customer", "*omer", true},   {"Customer", "*OMER", true},    {"Customer", "C*r", true},
      {"Customer", "*s*m*", true},   {"Customer", "Customer", true}, {"Customer", "Custom", false},
      {"Customer", "Cust*x", false}, {"Customer", "", false},        {"", "", true},
      {"", "*", true},               {"", "**", false},              {"", "a", false},
      {"a", "**", true},             {"a_b", "a_b", true},           {"axb", "a_b", false},
      {"a%b", "a%b", true},          {"ab", "a%", false},            {"a", "a*", true},
      {"a", "a**", false},           {"ab", "a**", true},            {"abc", "*b*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Mask(c.text, c.mask), c.match) << c.text << " / " << c.mask;
}

TEST(MatchPattern, LikeModeCaseAndEscape) {
  EXPECT_TRUE(MatchPattern("ab", "a_", 1, "", false));
  EXPECT_FALSE(MatchPattern("ab", "_", 1, "", false));
  EXPECT_TRUE(MatchPattern("abc", "%c", 1, "", false));
  EXPECT_FALSE(MatchPattern("abc", "*c", 1, "", false));  // "*" is literal in LIKE mode
  EXPECT_TRUE(MatchPattern("ABC", "abc", 1, "", false));
  EXPECT_FALSE(MatchPattern("ABC", "abc", 1, "", true));
  EXPECT_TRUE(MatchPattern("\xC9t\xE9", "\xE9T\xC9", 0, "", false));  // accented letters fold case
  EXPECT_TRUE(MatchPattern("a%b", "a\\%b", 1, "\\", false));
  EXPECT_FALSE(MatchPattern("axb", "a\\%b", 1, "\\", false));
  EXPECT_TRUE(MatchPattern("a*", "a\\*", 0, "\\", false));
  EXPECT_FALSE(MatchPattern("ab", "a\\*", 0, "\\", false));
}

// The recursive definition written out plainly; exponential, so only for short inputs.
bool Reference(const String& t, const String& p, char run, bool like, const String& esc) {
  // Has to come before the empty-text test: it is what lets "*" match "", while "**" falls through
  // to the next line and fails.
  if (p.size() == 1 && p[0] == run) return true;
  if (t.empty()) return p.empty();
  // An escape takes the following character literally and never falls back to the wildcard rules.
  // A lone escape at the end of the pattern skips this branch and is compared as itself.
  if (p.size() >= 2 && esc.size() == 1 && p[0] == esc[0])
    return UpCaseChar(p[1]) == UpCaseChar(t[0]) && Reference(t.substr(1), p.substr(2), run, like, esc);
  // The wildcard either stands for nothing and is dropped, or takes one character and stays.
  if (!p.empty() && p[0] == run)
    return Reference(t, p.substr(1), run, like, esc) || Reference(t.substr(1), p, run, like, esc);
  if (like && !p.empty() && p[0] == '_') return Reference(t.substr(1), p.substr(1), run, like, esc);
  return !p.empty() && UpCaseChar(p[0]) == UpCaseChar(t[0]) && Reference(t.substr(1), p.substr(1), run, like, esc);
}

TEST(MatchPattern, SameAnswersAsTheRecursiveDefinition) {
  // The fixed seed gives the same 20000 inputs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const char textChars[] = "abAB_%*\\";
  const char patternChars[] = "abB*%_\\";
  for (int i = 0; i < 20000; ++i) {
    String t, p;
    for (int n = static_cast<int>(rng() % 7); n > 0; --n) t += textChars[rng() % 8];
    for (int n = static_cast<int>(rng() % 7); n > 0; --n) p += patternChars[rng() % 7];
    const Byte mode = static_cast<Byte>(rng() % 2);
    const String esc = rng() % 2 ? "\\" : "";
    ASSERT_EQ(MatchPattern(t, p, mode, esc, false), Reference(t, p, mode ? '%' : '*', mode != 0, esc))
        << "'" << t << "' '" << p << "' mode " << +mode << " esc '" << esc << "'";
  }
}

TEST(MatchPattern, ManyWildcardsStayFast) {
  const String text(255, 'a');
  const String mask = String(120, '*') + "b";
  EXPECT_FALSE(Mask(text, mask));  // exponential in a plain recursion
  EXPECT_TRUE(Mask(text + "b", String(120, '*') + "b"));
}

}  // namespace
