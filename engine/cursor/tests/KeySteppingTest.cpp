/*
 * Checks the stepping of index keys to a neighbouring key, upward and downward, by changing one
 * byte or character and carrying toward the front when it cannot move further. Each test adds
 * fields to the table, selects an index into the keys object, and then steps a key built by hand
 * or by that object. Results are compared byte for byte or through CompareKeys, which takes the
 * field's direction and the locale order into account. A locale, where one is wanted, has to be
 * set on the keys before characters are stepped.
 */
#include "engine/cursor/KeyStepping.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/text/LocaleCompare.h"
#include "engine/cursor/tests/KeyTestTable.h"

namespace {

constexpr Cardinal English = 0x0409;

using Key = std::vector<Byte>;

// A fresh table and keys object is made for each test, so no fields, index or locale carry over
// from one to the next.
class KeySteppingTest : public ::testing::Test {
 protected:
  TKeyTestTable table;
  TTestCursorKeys keys;
};

TEST_F(KeySteppingTest, AscendingBytesCarryTowardTheFront) {
  const SmallInt f = table.AddField(FIELD_TYPE_INTEGER);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({f}, true)));

  Key k = {1, 0x80, 0, 18, 255};
  // The position counts from zero and the length covers the bytes up to it. Byte 4 wraps from 255
  // to 0 and the carry raises byte 3 from 18 to 19; the step down borrows the same way and
  // restores the key.
  StepKeyUp(keys, k.data(), 4, 5);
  EXPECT_EQ(k, (Key{1, 0x80, 0, 19, 0}));
  StepKeyDown(keys, k.data(), 4, 5);
  EXPECT_EQ(k, (Key{1, 0x80, 0, 18, 255}));

  // The highest prefix stays the highest instead of wrapping to zero.
  Key top(5, 255);
  StepKeyUp(keys, top.data(), 4, 5);
  EXPECT_EQ(top, Key(5, 255));
  Key bottom(5, 0);
  StepKeyDown(keys, bottom.data(), 4, 5);
  EXPECT_EQ(bottom, Key(5, 0));

  // Length flag 0: the step lands on the byte after the given length.
  Key n = {1, 0x80, 0, 0, 7};
  NextKeyAbove(keys, n.data(), n.data(), 3, 0);
  EXPECT_EQ(n, (Key{1, 0x80, 0, 1, 7}));
  // With flag 1 the step lands on the last byte inside the length, here index 3, which goes from 1
  // back to 0. Byte 4 lies outside the length and keeps its 7 in both calls.
  NextKeyBelow(keys, n.data(), n.data(), 4, 1);
  EXPECT_EQ(n, (Key{1, 0x80, 0, 0, 7}));
}

TEST_F(KeySteppingTest, DescendingFieldStepsTheOtherWay) {
  const SmallInt a = table.AddField(FIELD_TYPE_SMALLINT);
  const SmallInt d = table.AddField(FIELD_TYPE_SMALLINT);
  // A negative field number makes that part of the index descending. Each field takes three key
  // bytes, so the first covers positions 0 to 2 and the second 3 to 5. The not-null byte at 3
  // already counts as descending, and position 6 is past the end and has type 0.
  ASSERT_TRUE(table.Select(keys, 1, table.Index({a, -d}, true)));
  EXPECT_FALSE(keys.GetKeyPositionDescending(2));
  EXPECT_TRUE(keys.GetKeyPositionDescending(3));
  EXPECT_EQ(keys.GetKeyPositionType(5), FIELD_TYPE_SMALLINT);
  EXPECT_EQ(keys.GetKeyPositionType(6), 0);

  Key k = {1, 0x80, 5, 1, 0x80, 0x10};
  const Key original = k;
  StepKeyUp(keys, k.data(), 5, 6);
  EXPECT_EQ(k[5], 0x0F) << "upward in a descending field lowers the byte";
  EXPECT_EQ(keys.CompareKeys(k.data(), original.data(), 6), 1);

  // A descending byte at 0 carries into the ascending field before it.
  Key c = {1, 0x80, 5, 1, 0, 0};
  // Bytes 5 and 4 both wrap from 0 to 255, and the not-null byte at 3 takes the carry by going
  // from 1 to 0, so byte 2 keeps its 5.
  StepKeyUp(keys, c.data(), 5, 6);
  EXPECT_EQ(c, (Key{1, 0x80, 5, 0, 255, 255}));
  StepKeyDown(keys, c.data(), 5, 6);
  EXPECT_EQ(c, (Key{1, 0x80, 5, 1, 0, 0}));
}

TEST_F(KeySteppingTest, CharactersStepInLocaleOrder) {
  const Byte* order = TestCharOrder(English);
  keys.SetKeyLocale(English, order);
  // 'a' and its accented forms compare equal: the next character skips them all.
  const Byte next = NextOrderChar(keys, 'a');
  EXPECT_NE(LocaleCompareOneChar(English, 'a', char(next)), 0);
  for (Byte c : {Byte(0xE1), Byte(0xE0), Byte(0xE4), Byte(0xE5)}) {
    EXPECT_NE(next, c);
    EXPECT_EQ(LocaleCompareOneChar(English, char(next), char(c)), 1);
  }
  // Stepping back may land on any character that compares equal to 'a', so the check uses the
  // locale comparison and not the byte value.
  EXPECT_EQ(LocaleCompareOneChar(English, char(PriorOrderChar(keys, next)), 'a'), 0);
  EXPECT_TRUE(IsLowestOrderChar(keys, order[0]));
  EXPECT_TRUE(IsHighestOrderChar(keys, order[255]));
  EXPECT_FALSE(IsHighestOrderChar(keys, 'z'));
  EXPECT_EQ(NextOrderChar(keys, order[255]), order[255]);

  // Byte order without a locale.
  TTestCursorKeys plain;
  EXPECT_EQ(NextOrderChar(plain, 'a'), 'b');
  EXPECT_EQ(PriorOrderChar(plain, 'a'), '`');
}

TEST_F(KeySteppingTest, StringPrefixStepsAboveAndBelowItsOriginal) {
  const SmallInt s = table.AddField(FIELD_TYPE_STRING, 6);
  const Byte* order = TestCharOrder(English);
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending);
    keys.SetKeyLocale(English, order);
    ASSERT_TRUE(table.Select(keys, 1, table.Index({descending ? -s : s}, false)));
    const Integer size = keys.GetKeySize();
    auto r = table.NewRecord(3);
    table.SetString(r, s, "ab");
    Key original(KeyBufferSize);
    keys.BuildKey(r.data(), original.data());
    const Integer length = keys.GetPartialKeyLength(0, 2);  // not-null byte and "ab"

    Key above = original;
    // The length is 3, so the step changes the 'b' at index 2. The result goes to a separate
    // buffer because the original is still needed for the comparisons.
    NextKeyAbove(keys, above.data(), original.data(), length, 1);
    EXPECT_EQ(keys.CompareKeys(above.data(), original.data(), size), 1);
    // Every text starting with "ab" stays below the stepped key; "ac" lies
    // beyond it ascending, before "ab" descending.
    auto key = [&](const String& text) {
      auto rec = table.NewRecord(99);
      table.SetString(rec, s, text);
      Key k(KeyBufferSize);
      keys.BuildKey(rec.data(), k.data());
      return k;
    };
    // Only the first three key bytes are compared, so "abzzz" counts as its prefix "ab" and must
    // lie below the stepped key in both directions.
    for (const char* text : {"ab", "abzzz", "ab\xE1"})
      EXPECT_EQ(keys.CompareKeys(key(text).data(), above.data(), length), -1) << text;
    // Ascending, the character after 'b' has to sort before 'c', or "ac" would no longer lie above
    // the stepped key. Descending, "ac" comes ahead of "ab" and so stays below it.
    EXPECT_EQ(keys.CompareKeys(key("ac").data(), above.data(), length), descending ? -1 : 1);

    Key below = original;
    NextKeyBelow(keys, below.data(), original.data(), length, 1);
    EXPECT_EQ(keys.CompareKeys(below.data(), original.data(), size), -1);
    EXPECT_EQ(keys.CompareKeys(key("abzzz").data(), below.data(), length), 1);
  }
}

TEST_F(KeySteppingTest, StringOverflowWidensThePrefix) {
  const SmallInt s = table.AddField(FIELD_TYPE_STRING, 2);
  const Byte* order = TestCharOrder(English);
  keys.SetKeyLocale(English, order);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({s}, true)));
  const Byte last = order[255];
  // Not-null byte and both characters at the top of the order: nothing above.
  Key k = {last, last, last, 0};
  const Key original = k;
  // The length passed is 3, yet byte 3 is raised from 0 to the highest character, so the buffer
  // must have room beyond the given length.
  StepKeyUp(keys, k.data(), 2, 3);
  EXPECT_EQ(k, (Key{last, last, last, last}));
  EXPECT_GE(keys.CompareKeys(k.data(), original.data(), 4), 0);
  const Key top = k;
  NextKeyAbove(keys, k.data(), top.data(), 3, 1);  // ends although nothing compares above
  EXPECT_EQ(k, top);
}

TEST_F(KeySteppingTest, TextIndexPositions) {
  ASSERT_TRUE(table.Select(keys, TextIndexSlot, DefaultTextIndexDesc()));
  EXPECT_EQ(keys.GetKeyPositionType(0), FIELD_TYPE_WORD);
  EXPECT_EQ(keys.GetKeyPositionType(3), FIELD_TYPE_WORD);
  EXPECT_EQ(keys.GetKeyPositionType(4), FIELD_TYPE_STRING);
  EXPECT_EQ(keys.GetKeyPositionType(63), FIELD_TYPE_STRING);
  EXPECT_EQ(keys.GetKeyPositionType(64), FIELD_TYPE_INTEGER);
  EXPECT_EQ(keys.GetKeyPositionType(68), 0);
  EXPECT_FALSE(keys.GetKeyPositionDescending(10));

  Key k(68);
  keys.BuildTextKey(2, "AB", 1, k.data());
  const Key original = k;
  // No locale is set in this test, so 'B' becomes 'C' by plain byte order.
  StepKeyUp(keys, k.data(), 4, 5);  // the second word character
  EXPECT_EQ(k[4], 'C');
  EXPECT_EQ(keys.CompareKeys(k.data(), original.data(), 68), 1);
}

TEST_F(KeySteppingTest, OutOfRangePositionsAreHarmless) {
  const SmallInt f = table.AddField(FIELD_TYPE_INTEGER);
  ASSERT_TRUE(table.Select(keys, 1, table.Index({f}, true)));
  Key k = {1, 0x80, 0, 0, 1};
  const Key original = k;
  StepKeyUp(keys, k.data(), -1, 0);
  EXPECT_EQ(k, original);
  // Length 0 with flag 1 leaves no byte to step, so the key stays as it was.
  NextKeyAbove(keys, k.data(), original.data(), 0, 1);
  EXPECT_EQ(k, original);
  // The buffer holds just five bytes, so without the clamp the step would write far outside it.
  // Clamped to index 4, it raises the 1 to 2.
  StepKeyUp(keys, k.data(), 4000, 4001);  // clamped to the last key byte
  EXPECT_EQ(k[4], 2);
}

}  // namespace
