/*
 * Exercises the packed decimal type against Currency, text and its stored byte form. Values enter
 * as 64-bit integers scaled by 10000, pass through the decimal and come back, so rounding or a
 * lost digit shows as an unequal integer. The cases also fix what is refused: conversions to the
 * decimal answer false, while conversions back to Currency throw.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/Exceptions.h"

namespace {
// Takes units of 1/10000, so 15000 stands for 1.5.
Currency Curr(int64_t scaled) { return Currency::FromScaled(scaled); }
}  // namespace

TEST(Bcd, CurrencyRoundTripsThroughTheStoredForm) {
  const int64_t values[] = {0, 1, -1, 10000, -10000, 123456789, -987654321012,
                            std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  for (int64_t v : values) {
    TBcd bcd;
    ASSERT_TRUE(CurrencyToBcd(4, bcd, Curr(v))) << v;
    Byte stored[BcdSize];
    BcdToBytes(bcd, stored);
    // The first stored byte is the digit count, which is 32 here whatever the size of the value.
    EXPECT_EQ(stored[0], 32);
    EXPECT_EQ(BcdToCurrency(BcdFromBytes(stored)), Curr(v)) << v;
  }
}

TEST(Bcd, LayoutOfTheStoredForm) {
  TBcd bcd;
  ASSERT_TRUE(CurrencyToBcd(2, bcd, Curr(-123400)));  // -12.34
  Byte b[BcdSize];
  BcdToBytes(bcd, b);
  EXPECT_EQ(b[0], 32);
  EXPECT_EQ(b[1], 0x82);  // negative, 2 places
  // Two header bytes are followed by 32 digits, two to a byte, aligned to the right. 12.34
  // therefore fills bytes 16 and 17 and leaves bytes 2 to 15 zero.
  for (int i = 2; i < 16; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[16], 0x12);
  EXPECT_EQ(b[17], 0x34);
  EXPECT_EQ(BcdToStr(bcd), "-12.34");

  ASSERT_TRUE(CurrencyToBcd(6, bcd, Curr(15000)));  // 1.5 with six places
  EXPECT_EQ(bcd.Places(), 6);
  EXPECT_EQ(BcdToStr(bcd), "1.5");
  EXPECT_EQ(BcdToCurrency(bcd), Curr(15000));
}

TEST(Bcd, FewerDecimalsRoundHalfAwayFromZero) {
  struct Case { int decimals; int64_t in, out; };
  // 12350 is 1.2350 and becomes 1.24 at two places; 12349 becomes 1.23. At no places 2.5 becomes 3
  // and 0.4999 becomes 0.
  const Case cases[] = {{2, 12350, 12400}, {2, -12350, -12400}, {2, 12349, 12300}, {0, 25000, 30000}, {0, 4999, 0}};
  for (const Case& c : cases) {
    TBcd bcd;
    ASSERT_TRUE(CurrencyToBcd(c.decimals, bcd, Curr(c.in)));
    EXPECT_EQ(BcdToCurrency(bcd), Curr(c.out)) << c.in;
  }
  TBcd zero;
  ASSERT_TRUE(CurrencyToBcd(0, zero, Curr(-4999)));
  EXPECT_FALSE(zero.Negative());  // no negative zero
}

TEST(Bcd, RefusedConversions) {
  TBcd bcd;
  EXPECT_FALSE(CurrencyToBcd(20, bcd, Curr(std::numeric_limits<int64_t>::max())));  // 15 + 20 digits > 32
  EXPECT_FALSE(CurrencyToBcd(-1, bcd, Curr(1)));
  EXPECT_FALSE(CurrencyToBcd(33, bcd, Curr(1)));

  EXPECT_EQ(BcdToCurrency(TBcd()), Curr(0));  // precision 0 is zero whatever follows
  ASSERT_TRUE(TryStrToBcd("1000000000000000", bcd));
  // Scaled by 10000 this is 10^19, above the 64-bit limit of about 9.22 * 10^18.
  EXPECT_THROW(BcdToCurrency(bcd), EConvertError);
  ASSERT_TRUE(TryStrToBcd("-922337203685477.5808", bcd));
  // The lowest value has a magnitude one larger than the highest, so it must not be refused as too
  // large.
  EXPECT_EQ(BcdToCurrency(bcd), Curr(std::numeric_limits<int64_t>::min()));
  ASSERT_TRUE(TryStrToBcd("1.23456", bcd));
  EXPECT_EQ(BcdToCurrency(bcd), Curr(12346));
  ASSERT_TRUE(TryStrToBcd("-1.23455", bcd));
  // The scaled value is -12345.5, and the half moves away from zero.
  EXPECT_EQ(BcdToCurrency(bcd), Curr(-12346));

  TBcd bad;
  bad.Precision = 2;
  // The low half of 0x1A is 10, which is not a decimal digit.
  bad.Fraction[0] = 0x1A;
  EXPECT_THROW(BcdToCurrency(bad), EConvertError);
  bad.Fraction[0] = 0x12;
  bad.SignSpecialPlaces = 3;  // more places than digits
  EXPECT_THROW(BcdToCurrency(bad), EConvertError);
  // One more digit than the 64 a value can hold, the same limit the text parser meets below.
  bad.Precision = 65;
  EXPECT_THROW(BcdToCurrency(bad), EConvertError);
}

TEST(Bcd, Text) {
  struct Case { const char* in; const char* out; };
  const Case cases[] = {{"-12.50", "-12.5"}, {"007", "7"}, {"0.000", "0"}, {"+.25", "0.25"}, {"-0", "0"}};
  for (const Case& c : cases) {
    TBcd bcd;
    ASSERT_TRUE(TryStrToBcd(c.in, bcd)) << c.in;
    EXPECT_EQ(BcdToStr(bcd), c.out);
  }
  TBcd bcd;
  for (const char* bad : {"", "-", "1.2.3", "1e5", "abc", "1,5"}) EXPECT_FALSE(TryStrToBcd(bad, bcd)) << bad;
  // The separator replaces the point, so text refused a line earlier now parses.
  ASSERT_TRUE(TryStrToBcd("1,5", bcd, ','));
  EXPECT_EQ(BcdToStr(bcd, ','), "1,5");
  EXPECT_EQ(BcdToDouble(bcd), 1.5);
  EXPECT_FALSE(TryStrToBcd(std::string(65, '1'), bcd));
  EXPECT_TRUE(TryStrToBcd(std::string(64, '1'), bcd));
}
