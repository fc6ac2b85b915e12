/*
 * Pins down the string helpers: case mapping, comparison, trimming, number and boolean text,
 * searching, quoting, replacing and path splitting. Strings are treated as single bytes, and the
 * helpers with Ansi in their name also map letters above 0x7F, which the plain ones leave alone.
 * String positions count from 1. Invalid numbers are reported through a false result, a default or
 * an exception, depending on the call used.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

TEST(CaseMap, LettersRoundTripOverWholeTable) {
  int letters = 0;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const char up = UpCaseChar(ch);
    const char low = LowCaseChar(ch);
    // A byte that changes when raised is a lower-case letter, so lowering its upper form must lead
    // back to it.
    if (up != ch) {
      ++letters;
      EXPECT_EQ(LowCaseChar(up), ch) << c;
      EXPECT_EQ(low, ch) << "a lower-case letter has no lower form: " << c;
    }
    if (low != ch) {
      EXPECT_EQ(UpCaseChar(low), ch) << c;
    }
  }
  // 26 pairs are the ASCII letters, 30 are 0xE0 to 0xFE without 0xF7, and 4 are the separate pairs
  // 0x9A, 0x9C, 0x9E and 0xFF tested below.
  EXPECT_EQ(letters, 26 + 30 + 4);
}

TEST(CaseMap, FixedPairsAndNonLetters) {
  const struct { unsigned char lower, upper; } pairs[] = {
      {'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0xE9, 0xC9},
      {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
  for (auto p : pairs) {
    EXPECT_EQ(static_cast<unsigned char>(UpCaseChar(static_cast<char>(p.lower))), p.upper);
    EXPECT_EQ(static_cast<unsigned char>(LowCaseChar(static_cast<char>(p.upper))), p.lower);
  }
  // These have no partner and must come back unchanged. 0xD7 and 0xF7 sit inside the letter ranges
  // exactly 0x20 apart, so a mapping by range alone would wrongly swap them.
  for (int c : {0xDF, 0xF7, 0xD7, 0xB5, 0xAA, int('1'), int('@'), int('['), 0x80}) {
    EXPECT_EQ(UpCaseChar(static_cast<char>(c)), static_cast<char>(c)) << int(c);
    EXPECT_EQ(LowCaseChar(static_cast<char>(c)), static_cast<char>(c)) << int(c);
  }
}

TEST(CaseMap, AsciiAndAnsiForms) {
  const String s = "abc\xE9\xFF";
  EXPECT_EQ(UpperCase(s), "ABC\xE9\xFF");
  EXPECT_EQ(AnsiUpperCase(s), "ABC\xC9\x9F");
  EXPECT_EQ(LowerCase("ABC\xC9"), "abc\xC9");
  EXPECT_EQ(AnsiLowerCase("ABC\xC9"), "abc\xE9");
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  // The plain comparison folds ASCII letters only, so the two accented bytes differ here but match
  // in the Ansi form below.
  EXPECT_FALSE(SameText("\xE9", "\xC9"));
  EXPECT_TRUE(AnsiSameText("\xE9t\xE9", "\xC9T\xC9"));
  EXPECT_EQ(CompareText("abc", "ABD") < 0, true);
  EXPECT_EQ(CompareStr("a", "B") > 0, true);  // ordinal: 'a' (0x61) after 'B' (0x42)
  EXPECT_EQ(CompareStr("ab", "abc") < 0, true);
  EXPECT_EQ(CompareStr("\xE9", "z") > 0, true);  // bytes compare unsigned
  EXPECT_EQ(AnsiCompareText("\xE9", "\xC9"), 0);
}

TEST(Strings, Trim) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  // Control characters such as 0x01 are trimmed along with blanks.
  EXPECT_EQ(TrimRight("  x \x01"), "  x");
  EXPECT_EQ(Trim("   "), "");
}

TEST(Strings, StrToIntAcceptsAndRejects) {
  const struct { const char* text; bool ok; int64_t v32; } cases[] = {
      {"0", true, 0},          {"  42", true, 42},       {"-17", true, -17},      {"+5", true, 5},
      {"$FF", true, 255},      {"0x1f", true, 31},       {"x10", true, 16},       {"$FFFFFFFF", true, -1},
      {"-$10", true, -16},     {"2147483647", true, 2147483647},                  {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"", false, 0},          {" ", false, 0},         {"12 ", false, 0},
      {"1.5", false, 0},       {"abc", false, 0},        {"-", false, 0},         {"$", false, 0},
      {"$100000000", false, 0}};
  for (const auto& c : cases) {
    int32_t v = 12345;
    // Leading blanks are accepted and trailing ones are not. Hexadecimal may fill all 32 bits, so
    // $FFFFFFFF becomes -1, while $100000000 needs a 33rd bit and fails. Decimal text must fit the
    // signed range, which makes 2147483648 fail.
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.v32) << c.text;
    }
  }
  int64_t v64 = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", v64));
  EXPECT_EQ(v64, INT64_MAX);
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v64));
  EXPECT_EQ(v64, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", v64));
  EXPECT_TRUE(TryStrToInt64("2147483648", v64));
  EXPECT_EQ(StrToIntDef("bad", 7), 7);
}

TEST(Strings, StrToIntErrorMessage) {
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64(""), EConvertError);
}

TEST(Strings, IntText) {
  // Written as a subtraction because the literal 9223372036854775808 does not fit a signed 64-bit
  // integer.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
  // The second argument is a minimum width: 255 is padded to 00FF, but longer values are never
  // cut.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(0xABCDEF12u, 2), "ABCDEF12");
  EXPECT_EQ(IntToHex(UINT64_MAX, 1), "FFFFFFFFFFFFFFFF");
}

TEST(Strings, SearchCopyAndQuote) {
  EXPECT_EQ(Pos("lo", "hello"), 4);
  EXPECT_EQ(Pos("x", "hello"), 0);
  // An empty search text counts as not found, which is 0.
  EXPECT_EQ(Pos("", "hello"), 0);
  // The start position is included in the search: the first l is at 3, and starting at 4 finds the
  // one at 4.
  EXPECT_EQ(PosEx("l", "hello", 4), 4);
  EXPECT_EQ(Copy("hello", 2, 3), "ell");
  EXPECT_EQ(Copy("hello", 0, 2), "he");
  // A start below 1 is treated as 1 and does not use up the count, so two characters still come
  // back.
  EXPECT_EQ(Copy("hello", -3, 2), "he");
  EXPECT_EQ(Copy("hello", 4, 100), "lo");
  EXPECT_EQ(Copy("hello", 6, 1), "");
  EXPECT_EQ(Copy("hello", 2, -1), "");
  EXPECT_EQ(StringOfChar('x', 3), "xxx");
  EXPECT_EQ(StringOfChar('x', -1), "");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
  // Reading stops at the closing quote and the rest is dropped; text without an opening quote is
  // returned as it is.
  EXPECT_EQ(AnsiDequotedStr("'it''s' rest", '\''), "it's");
  EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
}

TEST(Strings, StringReplace) {
  // The last two flags mean replace all and ignore case. With case kept, the capital X stays.
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", true, false), "aXb-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", true, true), "a-b-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", false, true), "a-bxc");
  EXPECT_EQ(StringReplace("\xE9t\xC9", "\xC9", "e", true, true), "ete");
  // Inserted text is not searched again, so three letters become six and the call ends.
  EXPECT_EQ(StringReplace("aaa", "a", "aa", true, false), "aaaaaa");
  EXPECT_EQ(StringReplace("abc", "", "x", true, false), "abc");
}

TEST(Strings, Paths) {
  const String d(1, PathDelim);
  EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a" + d);
  // Either kind of slash counts as a trailing delimiter on any platform, so no second one is
  // added.
  EXPECT_EQ(IncludeTrailingPathDelimiter("a\\"), "a\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a/"), "a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a/b/"), "a/b");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a\\"), "a");
  const struct { const char* path; const char* dir; const char* file; const char* ext; const char* fpath; } cases[] = {
      {"/data/db/Table.dat", "/data/db", "Table.dat", ".dat", "/data/db/"},
      {"dir\\sub\\name.tar.gz", "dir\\sub", "name.tar.gz", ".gz", "dir\\sub\\"},
      {"mixed/sub\\x", "mixed/sub", "x", "", "mixed/sub\\"},
      {"a.b/c", "a.b", "c", "", "a.b/"},
      {"/root", "/", "root", "", "/"},
      {"plain.txt", "", "plain.txt", ".txt", ""},
  };
  for (const auto& c : cases) {
    // The directory loses its trailing separator except at the root, where "/root" gives "/". An
    // extension is looked for only after the last separator, so the dot in "a.b/c" gives none.
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.file) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.fpath) << c.path;
  }
  EXPECT_EQ(ChangeFileExt("a/b.dat", ".idx"), "a/b.idx");
  EXPECT_EQ(ChangeFileExt("a.x/b", ".idx"), "a.x/b.idx");
  EXPECT_EQ(ChangeFileExt("b.dat", ""), "b");
}

TEST(Strings, BoolText) {
  bool b = false;
  EXPECT_TRUE(TryStrToBool("true", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(TryStrToBool("0", b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(TryStrToBool("yes", b));
  EXPECT_EQ(BoolToStr(true), "True");
  // Passing false selects the digit form instead of the word.
  EXPECT_EQ(BoolToStr(false, false), "0");
}
