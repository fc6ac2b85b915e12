/*
 * Pins down the results of small helpers for text, character classes, type names, integers, bits,
 * lists and buffers, mostly at their edges: empty input, lengths past the end, unknown codes and
 * wrapping numbers. The tests share no state, so each can be read and changed alone. Some helpers
 * return a new string, while others write into a caller's buffer or change their argument, and
 * those tests check the argument afterwards.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "engine/core/text/TextRoutines.h"

namespace {

// Positions count from 1 and 0 means not found. Lengths past the end are clipped and negative ones
// give an empty text, so callers need not check them first.
TEST(TextRoutines, ShortStringPieces) {
  EXPECT_EQ(LeftText("abcdef", 2), "ab");
  EXPECT_EQ(LeftText("ab", 5), "ab");
  EXPECT_EQ(LeftText("ab", -1), "");
  EXPECT_EQ(RightText("abcdef", 2), "ef");
  EXPECT_EQ(RightText("ab", 5), "ab");
  EXPECT_EQ(MidText("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidText("abcdef", 5, 9), "ef");
  EXPECT_EQ(MidText("abc", 4, 1), "");
  EXPECT_EQ(FirstTextPos("b", "abcb"), 2);
  EXPECT_EQ(LastTextPos("b", "abcb"), 4);
  EXPECT_EQ(FirstTextPos("x", "abc"), 0);
  EXPECT_EQ(LastTextPos("", "abc"), 0);
  EXPECT_EQ(ReplicateText("ab", 3), "ababab");
  EXPECT_EQ(ReplicateText("ab", 0), "");
  EXPECT_EQ(ReplicateText("ab", -2), "");
  // 200 copies would make 600 characters, but the result stops at 255.
  EXPECT_EQ(ReplicateText("abc", 200).size(), 255u);
  EXPECT_EQ(PadLeftText("7", 3, '0'), "007");
  // Padding only ever lengthens: a text already wider than the field comes back whole.
  EXPECT_EQ(PadLeftText("1234", 3, '0'), "1234");
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
}

TEST(TextRoutines, CutAndSplit) {
  String text = "a;b";
  // The piece and its separator are removed from the argument itself. With no separator left, the
  // whole rest is returned and the argument becomes empty.
  EXPECT_EQ(CutFirstPiece(text, ";"), "a");
  EXPECT_EQ(text, "b");
  EXPECT_EQ(CutFirstPiece(text, ";"), "b");
  EXPECT_EQ(text, "");
  TStringList list;
  list.Add("old");
  const auto items = [&list] {
    std::vector<String> v;
    for (Integer i = 0; i < list.GetCount(); ++i) v.push_back(list.Get(i));
    return v;
  };
  // The earlier entry is gone, so the list is emptied first. An empty piece at the start or in the
  // middle is kept, but a trailing separator adds none.
  SplitTextToList("a;;b;", ";", list);
  EXPECT_EQ(items(), (std::vector<String>{"a", "", "b"}));
  SplitTextToList("", ";", list);
  EXPECT_EQ(list.GetCount(), 0);
  SplitTextToList(";x", ";", list);
  EXPECT_EQ(items(), (std::vector<String>{"", "x"}));
}

TEST(TextRoutines, UndoubleQuotes) {
  EXPECT_EQ(UndoubleQuotes('\'', "it''s"), "it's");
  EXPECT_EQ(UndoubleQuotes('\'', "''''"), "''");
  // Pairs are taken from the left: the first two quotes become one and the third, having no
  // partner, stays, which leaves two.
  EXPECT_EQ(UndoubleQuotes('\'', "'''"), "''");
  EXPECT_EQ(UndoubleQuotes('\'', "say \"\"hi\"\""), "say \"\"hi\"\"");
  EXPECT_EQ(UndoubleQuotes('"', "say \"\"hi\"\" it''s"), "say \"hi\" it''s");
  // Quote character 0 means that a doubled quote of either kind is reduced.
  EXPECT_EQ(UndoubleQuotes(0, "a''b\"\"c"), "a'b\"c");
  EXPECT_EQ(UndoubleQuotes(0, "'\""), "'\"");  // different kinds never pair
}

TEST(TextRoutines, CharSets) {
  // The literal is split because a hex escape would otherwise take the following a as another
  // digit. The repeated a counts once, leaving five members.
  const TCharSet set = TextToCharSet("cab\x01\xff" "a");
  EXPECT_EQ(set.count(), 5u);
  EXPECT_EQ(CharSetToText(set), "\x01" "abc\xff");
  TCharSet withZero;
  withZero.set(0);
  // Code 0 adds nothing to the text, so a set holding only that code does not survive a round
  // trip.
  EXPECT_EQ(CharSetToText(withZero), "");
}

TEST(TextRoutines, NullTerminatedTrims) {
  // The trims work in place, hence writable arrays rather than literals.
  char a[] = "xxabxx";
  TrimLeadingChars(a, 'x');
  EXPECT_STREQ(a, "abxx");
  TrimTrailingChar(a, 'x');
  EXPECT_STREQ(a, "ab");
  char b[] = "--a-b--";
  TrimChars(b, '-');
  EXPECT_STREQ(b, "a-b");
  // Nothing but trim characters must end as an empty string, without running past either end.
  char c[] = "----";
  TrimChars(c, '-');
  EXPECT_STREQ(c, "");
}

TEST(TextRoutines, NullTerminatedPiecesAndReplace) {
  char out[64];
  LeftChars("abcdef", 2, out);
  EXPECT_STREQ(out, "ab");
  LeftChars("ab", 9, out);
  EXPECT_STREQ(out, "ab");
  RightChars("abcdef", 2, out);
  EXPECT_STREQ(out, "ef");
  RightChars("ab", 9, out);
  EXPECT_STREQ(out, "ab");
  RepeatChars("ab", 3, out);
  EXPECT_STREQ(out, "ababab");
  // A count of 0 still writes one copy, unlike ReplicateText, which returns an empty text.
  RepeatChars("ab", 0, out);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(TextPos("cd", "abcdcd"), 3);
  EXPECT_EQ(TextPos("x", "abc"), 0);
  // Matches start at characters 1 and 3 and the fifth a is left over. Replacing both by b
  // therefore gives 5 - 2 = 3 characters, "bba".
  EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);  // non-overlapping
  EXPECT_EQ(CountOccurrences("", "abc"), 0);
  EXPECT_EQ(ReplacedLength("aa", "b", "aaaaa"), 3);
  // Three matches each grow by two: 6 + 3 * 2 = 12. A caller can size the target from this, adding
  // one for the terminator.
  EXPECT_EQ(ReplacedLength("a", "xyz", "banana"), 12);
  ReplaceAll("aa", "b", "aaaaa", out);
  EXPECT_STREQ(out, "bba");
  ReplaceAll("a", "xyz", "banana", out);
  EXPECT_STREQ(out, "bxyznxyznxyz");
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(ReplacedLength("a", "xyz", "banana")));
  ReplaceAll("A", "A", "aAa", out);
  EXPECT_STREQ(out, "aAa");
  // Source and target are the same buffer here, with a replacement shorter than the text it
  // replaces.
  char inPlace[32] = "one two one";
  ReplaceAll("one", "1", inPlace, inPlace);
  EXPECT_STREQ(inPlace, "1 two 1");
}

TEST(TextRoutines, IdentifierClasses) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    // Code 255 is left out although 128 to 254 all count as letters.
    const bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
    const bool digit = c >= '0' && c <= '9';
    EXPECT_EQ(IsIdentStartChar(ch), start) << c;
    EXPECT_EQ(IsDigit(ch), digit) << c;
    EXPECT_EQ(IsIdentChar(ch), start || digit) << c;
    EXPECT_EQ(IsIdentSpecialChar(ch), c == '!' || c == '$' || c == '@') << c;
    // The test for 0 is needed because strchr also finds the terminator, which would make code 0
    // look like an operator.
    EXPECT_EQ(IsOperatorChar(ch), c != 0 && std::strchr("*+,-./:;<=>\\`", c) != nullptr) << c;
  }
}

TEST(TextRoutines, PlanAndTypeTexts) {
  // Codes outside the known range give an empty text rather than an error.
  EXPECT_EQ(OptimizationLevelText(0), "UN-OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(2), "OPTIMIZED");
  EXPECT_EQ(OptimizationLevelText(3), "");
  EXPECT_EQ(JoinTypeText(2), "LEFT OUTER JOIN");
  EXPECT_EQ(JoinTypeText(-1), "");
  EXPECT_EQ(SetOperatorText(0), "");
  EXPECT_EQ(SetOperatorText(6), "EXCEPT ALL");
  struct Case {
    int type, subType, size, scale;
    const char* text;
  };
  // Character types are stored one larger than declared, so size 31 prints as 30, while byte types
  // print their size unchanged. A decimal scale uses only its low byte: 260 - 256 = 4.
  const Case cases[] = {
      {1, 0, 31, 0, "VARCHAR(30)"}, {1, 31, 11, 0, "CHAR(10)"},  {1, 32, 21, 0, "WIDECHAR(20)"},
      {1, 50, 39, 0, "GUID"},       {2, 0, 4, 0, "DATE"},        {3, 22, 0, 0, "MEMO"},
      {3, 26, 0, 0, "GRAPHIC"},     {3, 0, 0, 0, "BLOB"},        {4, 0, 1, 0, "BOOLEAN"},
      {5, 0, 2, 0, "SMALLINT"},     {6, 29, 4, 0, "AUTOINC"},    {6, 0, 4, 0, "INTEGER"},
      {7, 21, 8, 0, "MONEY"},       {7, 0, 8, 0, "FLOAT"},       {8, 0, 18, 4, "DECIMAL(0,4)"},
      {8, 0, 18, 260, "DECIMAL(0,4)"}, {9, 0, 16, 0, "BYTES(16)"}, {10, 0, 4, 0, "TIME"},
      {11, 0, 8, 0, "TIMESTAMP"},   {12, 0, 2, 0, "WORD"},       {15, 0, 100, 0, "VARBYTES(100)"},
      {18, 0, 8, 0, "LARGEINT"},    {13, 0, 0, 0, ""},           {0, 0, 0, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(FieldTypeToSQLText(c.type, c.subType, c.size, c.scale), c.text);
}

TEST(TextRoutines, NumbersAndBits) {
  // The largest value wraps to 1, skipping zero and the negatives, whereas a negative start simply
  // steps up by one.
  EXPECT_EQ(IncrementWrap(INT32_MAX), 1);
  EXPECT_EQ(IncrementWrap(0), 1);
  EXPECT_EQ(IncrementWrap(-1), 0);
  EXPECT_EQ(IncrementWrap(INT32_MIN), INT32_MIN + 1);
  EXPECT_EQ(NegateInteger(5), -5);
  EXPECT_EQ(NegateInteger(INT32_MIN), INT32_MIN);  // no signed overflow
  EXPECT_EQ(MaxWord(65535, 1), 65535);
  EXPECT_EQ(MinSmallInt(-3, 2), -3);
  EXPECT_EQ(MaxCurrency(Currency::FromScaled(-1), Currency::FromScaled(2)).Scaled, 2);
  Cardinal set = 0;
  SetBitState(set, 31, true);
  SetBitState(set, 33, true);  // modulo 32: bit 1
  EXPECT_EQ(set, 0x80000002u);
  EXPECT_TRUE(IsBitSet(set, 1));
  // Bit numbers are taken modulo 32 when reading too: 63 is bit 31, set above.
  EXPECT_TRUE(IsBitSet(set, 63));
  EXPECT_FALSE(IsBitSet(set, 0));
  SetBitState(set, 31, false);
  EXPECT_EQ(set, 2u);
}

TEST(TextRoutines, CopyListIsExact) {
  TList source, target;
  int a = 1, b = 2;
  // The copy replaces what the target held, keeps the null entry in its place and carries over at
  // least the source's capacity.
  source.SetCapacity(10);
  source.Add(&a);
  source.Add(nullptr);
  source.Add(&b);
  target.Add(&b);
  CopyList(source, target);
  EXPECT_EQ(target.List(), source.List());
  EXPECT_GE(target.GetCapacity(), 10);
}

TEST(TextRoutines, ScrambleBuffer) {
  Byte data[300];
  for (int i = 0; i < 300; ++i) data[i] = static_cast<Byte>(i * 7);
  Byte copy[300];
  std::memcpy(copy, data, sizeof data);
  // Each byte is XORed with both state bytes, then the low one rises and the high one falls by
  // one. The second byte is 7, so it becomes 7 ^ 0x13 ^ 0x33 = 0x27.
  ScrambleBuffer(data, 300, 0x12, 0x34);
  // First bytes by hand: state low 12 high 34, then 13/33, 14/32.
  EXPECT_EQ(data[0], static_cast<Byte>(copy[0] ^ 0x12 ^ 0x34));
  EXPECT_EQ(data[1], static_cast<Byte>(copy[1] ^ 0x13 ^ 0x33));
  EXPECT_EQ(data[2], static_cast<Byte>(copy[2] ^ 0x14 ^ 0x32));
  EXPECT_NE(std::memcmp(data, copy, sizeof data), 0);
  // XOR undoes itself, so a second pass restores the data, but only when started from the same two
  // state values.
  ScrambleBuffer(data, 300, 0x12, 0x34);
  EXPECT_EQ(std::memcmp(data, copy, sizeof data), 0);
  ScrambleBuffer(data, 0, 1, 2);
  EXPECT_EQ(std::memcmp(data, copy, sizeof data), 0);
}

}  // namespace
