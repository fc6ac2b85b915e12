/*
 * Checks text comparison, character stepping and case mapping, both for locale 0, which orders by
 * byte value, and for real locales, which order by language rules. Results are pinned to -1, 0 or
 * 1, so callers may rely on the exact values and not just on the sign.
 */
#include "engine/core/text/LocaleCompare.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
  Cardinal Locale;
  const char* Left;
  const char* Right;
  // Zero compares up to the terminator; a positive value is an upper limit on the characters
  // compared.
  Integer Length;
  bool IgnoreCase;
  int Expected;
};

// Locale 0 puts "Zebra" before "apple" because Z (0x5A) is below a (0x61), while 0x0409 reverses
// that. "Apfelbaum" and "apfelkuchen" agree for 5 characters when case is ignored; at 6, b sorts
// before k.
TEST(LocaleCompare, LocaleCompareText) {
  const TextCase cases[] = {
      {0, "ab", "abc", 0, false, -1},   // the terminator sorts first
      {0, "abc", "ab", 0, false, 1},
      {0, "abc", "abc", 0, false, 0},
      {0, "", "a", 0, false, -1},
      {0, "Zebra", "apple", 0, false, -1},
      {0, "\x80", "\x7F", 0, false, 1},  // unsigned bytes
      {0, "abc", "ABC", 0, true, 0},
      {0, "\xE9t\xE9", "\xC9T\xC9", 0, true, 0},
      {0, "abcX", "abcY", 3, false, 0},
      {0, "abcX", "abcY", 4, false, -1},
      {0, "ab", "ab", 40, false, 0},     // stops at the common terminator
      {0, "ab", "abc", 2, false, 0},
      {0x0409, "apple", "Zebra", 0, false, -1},
      {0x0409, "r\xE9sum\xE9", "resume", 0, false, 0},
      {0x0409, "a", "A", 0, false, -1},
      {0x0409, "a", "A", 0, true, 0},
      {0x0409, "Apfelbaum", "apfelkuchen", 5, true, 0},
      {0x0409, "Apfelbaum", "apfelkuchen", 6, true, -1},
      {0x0409, "ab", "abc", 10, false, -1},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(LocaleCompareText(c.Locale, c.Left, c.Right, c.Length, c.IgnoreCase), c.Expected)
        << c.Locale << " " << c.Left << " / " << c.Right << " " << c.Length;
  // The comparison ends at the embedded zero byte, even though the String is three characters
  // long.
  EXPECT_EQ(LocaleCompareText(0, String("a"), String("a\0b", 3), 0, false), 0);
}

TEST(LocaleCompare, SingleCharacters) {
  EXPECT_EQ(LocaleCompareOneChar(0, 'a', '\xE1'), -1);
  EXPECT_EQ(LocaleCompareOneChar(0x0409, 'a', '\xE1'), 0);
  EXPECT_EQ(LocaleCompareOneChar(0x0409, 'a', 'A'), -1);
  EXPECT_EQ(CompareLocaleChar(0x0409, 'Z', 'a'), 1);
  const char* text = "x";
  EXPECT_EQ(LocaleCompareCharAt(0x0409, text, "X"), -1);
  const char* p = text;
  NextLocaleChar(0x0409, p);
  EXPECT_EQ(*p, 0);
  // At the terminator the pointer must stay put, with or without a locale; otherwise a loop would
  // run past the end of the text.
  NextLocaleChar(0x0409, p);
  NextLocaleChar(0, p);
  EXPECT_EQ(p, text + 1);
}

TEST(LocaleCompare, CaseMappingAndShortText) {
  // The literals are split because the e after \xDF would be read as another hex digit. 0xDF has
  // no single-byte upper case, so it stays as it is and the in-place mapping keeps the length.
  char buf[] = "stra\xDF" "e \xE9";
  LocaleUpperCase(0, buf);
  EXPECT_STREQ(buf, "STRA\xDF" "E \xC9");
  LocaleLowerCase(0x0409, buf);
  EXPECT_STREQ(buf, "stra\xDF" "e \xE9");
  String s = "\xFFx";
  LocaleUpperCase(0x0407, s);
  EXPECT_EQ(s, "\x9FX");

  EXPECT_EQ(CompareTextShort("abc", "ABD"), -1);
  EXPECT_EQ(CompareTextShort("ABC", "abc"), 0);
  EXPECT_EQ(CompareTextShort("b", "A"), 1);
}

// Bytes compare as unsigned, so 0x80 is above 0x7F, and a count of 0 makes any pair equal. The
// descending flag just flips the sign.
TEST(LocaleCompare, CompareBytes) {
  struct Case {
    const char* Left;
    const char* Right;
    Word Count;
    int Ascending;
  } cases[] = {
      {"ab", "ac", 2, -1}, {"ac", "ab", 2, 1}, {"ab", "ac", 1, 0}, {"\x80", "\x7F", 1, 1}, {"ab", "ab", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareBytes(c.Left, c.Right, c.Count, false), c.Ascending) << c.Left << c.Right;
    EXPECT_EQ(CompareBytes(c.Left, c.Right, c.Count, true), -c.Ascending) << c.Left << c.Right;
  }
  // A null left side ranks above a non-null right side in ascending order.
  EXPECT_EQ(CompareBytes(nullptr, "a", 1, false), 1);
}

}  // namespace
