/*
 * Checks the value types behind variants and then the variants themselves: 80-bit floats, wide
 * strings, decimal numbers, timestamps, arrays and ordering. The first tests cover the conversions
 * on their own, and the variant tests then build on them. Failed conversions and bad array indexes
 * raise EVariantError, while comparison ranks empty and null values instead of failing on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Extended80.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideStrings.h"

namespace {

// Encodes a double into the ten bytes of the 80-bit format, lowest byte first.
std::vector<Byte> Ext(double d) {
  std::vector<Byte> b(10);
  DoubleToExtended80(d, b.data());
  return b;
}

TBcd Bcd(const String& text) {
  TBcd b;
  // The decimal point is passed explicitly. A failed parse is recorded but does not stop the
  // calling test.
  EXPECT_TRUE(TryStrToBcd(text, b, '.')) << text;
  return b;
}

}  // namespace

TEST(Extended80, KnownEncodings) {
  // The low eight bytes hold the significand with its leading 1 stored, hence 0x80 on top. The
  // last two hold the sign and the exponent biased by 16383: 1.0 has 0x3FFF, and -2.0 has 0x4000
  // plus the sign bit, 0xC000.
  EXPECT_EQ(Ext(1.0), (std::vector<Byte>{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
  EXPECT_EQ(Ext(-2.0), (std::vector<Byte>{0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}));
  EXPECT_EQ(Ext(0.0), std::vector<Byte>(10, 0));
  EXPECT_EQ(Ext(std::numeric_limits<double>::infinity()),
            (std::vector<Byte>{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}));
}

TEST(Extended80, RoundTripsEveryKindOfDouble) {
  const double values[] = {1.0, -1.5, 0.1, 1e300, -1e-300, std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(), 123456789.125, -0.0};
  for (double d : values) {
    const std::vector<Byte> b = Ext(d);
    const double back = Extended80ToDouble(b.data());
    EXPECT_EQ(back, d);
    // -0.0 equals 0.0 in a comparison, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(back), std::signbit(d));
  }
  // NaN is unequal even to itself, so it cannot be part of the table above.
  EXPECT_TRUE(std::isnan(Extended80ToDouble(Ext(std::nan("")).data())));
}

TEST(Extended80, DecodingRoundsAndSaturates) {
  // 1 + 2^-53 exactly halfway: ties to even stays at 1; one more unit rounds up.
  Byte b[10] = {0x00, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(Extended80ToDouble(b), 1.0);
  b[0] = 0x01;
  EXPECT_EQ(Extended80ToDouble(b), 1.0 + std::ldexp(1.0, -52));
  // Exponent 0x7FFE means 2^16383, far above the largest double, so the result is infinity. The
  // next case, 2^-16382, lies below the smallest denormal and becomes zero.
  const Byte huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  EXPECT_EQ(Extended80ToDouble(huge), std::numeric_limits<double>::infinity());
  const Byte tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};
  EXPECT_EQ(Extended80ToDouble(tiny), 0.0);
}

TEST(WideStrings, Windows1252RoundTrip) {
  const String text = "caf\xE9 \x80 \x9F";
  const WideString wide = AnsiToWide(text);
  EXPECT_EQ(wide[3], 0xE9);
  // Bytes 0x80 and 0x9F map to code points far from their own value, so widening the byte is not
  // enough; 0xE9 keeps its value.
  EXPECT_EQ(wide[5], 0x20AC);
  EXPECT_EQ(wide[7], 0x0178);
  EXPECT_EQ(WideToAnsi(wide), text);
  // A character with no place in the code page becomes a question mark.
  EXPECT_EQ(WideToAnsi(u"\x4E2D"), "?");
}

TEST(Bcd, CompareByValue) {
  const struct { const char* a; const char* b; int r; } cases[] = {
      {"1.5", "1.45", 1}, {"1.05", "1.5", -1}, {"-2", "1", -1}, {"-2", "-10", 1},
      {"10", "9.99", 1},  {"0", "-0", 0},      {"1.50", "1.5", 0}, {"100", "100.0", 0},
  };
  // Digits are aligned at the decimal point, so 1.05 is less than 1.5. Trailing zeros and the sign
  // of zero make no difference.
  for (const auto& c : cases) EXPECT_EQ(BcdCompare(Bcd(c.a), Bcd(c.b)), c.r) << c.a << " " << c.b;
  EXPECT_EQ(BcdToStrF(Bcd("-12.50"), ffGeneral, 0, 0), "-12.5");
}

TEST(VariantKinds, WideBcdAndTimeStamp) {
  const TVariant w(WideString(u"abc"));
  EXPECT_EQ(w.VarType(), varOleStr);
  EXPECT_EQ(VarToStr(w), "abc");
  EXPECT_TRUE(w == TVariant("abc"));
  EXPECT_TRUE(VarIsStr(w));

  const TVariant b(Bcd("12.25"));
  EXPECT_EQ(b.VarType(), VarFMTBcd());
  EXPECT_EQ(VarToStr(b), "12.25");
  EXPECT_EQ(b.AsDouble(), 12.25);
  EXPECT_EQ(BcdCompare(VarToBcd(TVariant(int32_t{7})), Bcd("7")), 0);
  EXPECT_EQ(BcdCompare(VarToBcd(TVariant(0.5)), Bcd("0.5")), 0);
  // 1e20 exceeds the 64-bit integer range, so the conversion must not go through an integer.
  EXPECT_EQ(BcdCompare(VarToBcd(TVariant(1e20)), Bcd("100000000000000000000")), 0);
  EXPECT_THROW(VarToBcd(TVariant("x")), EVariantError);
  // A decimal variant converts to a number but is not classed as numeric.
  EXPECT_FALSE(VarIsNumeric(b));

  TSQLTimeStamp ts;
  ts.Year = 2024; ts.Month = 2; ts.Day = 29; ts.Hour = 12;
  const TVariant t(ts);
  EXPECT_EQ(t.VarType(), VarSQLTimeStamp());
  // A date value counts days, with the time as the fraction, so 12:00 adds 0.5.
  EXPECT_EQ(VarToDateTime(t), EncodeDate(2024, 2, 29) + 0.5);
  EXPECT_TRUE(VarToSQLTimeStamp(TVariant::FromDate(EncodeDate(2024, 2, 29) + 0.5)) == ts);
  EXPECT_EQ(VarAsType(t, varDate).VarType(), varDate);
}

TEST(VariantKinds, AsTypeAndConversionErrors) {
  EXPECT_EQ(VarAsType(TVariant("12"), varInteger).AsInteger(), 12);
  EXPECT_THROW(VarAsType(TVariant("abc"), varInteger), EVariantError);
  // Null converts to neither a number nor a date, though VarToStr below gives empty text for it.
  EXPECT_THROW(VarAsType(TVariant::Null(), varInteger), EVariantError);
  EXPECT_THROW(VarToDateTime(TVariant::Null()), EVariantError);
  EXPECT_EQ(VarToStr(TVariant::Null()), "");
  EXPECT_EQ(VarToStr(TVariant(true)), "True");
  EXPECT_EQ(VarAsType(TVariant("x"), varOleStr).AsWideString(), u"x");
}

TEST(VariantArrays, BoundsElementsAndCopies) {
  // Bounds come in low and high pairs, so this array has the indexes 2, 3 and 4. Dimensions are
  // counted from 1.
  TVariant a = VarArrayCreate({2, 4}, varVariant);
  EXPECT_EQ(a.VarType(), varArray | varVariant);
  EXPECT_TRUE(VarIsArray(a));
  EXPECT_EQ(VarArrayDimCount(a), 1);
  EXPECT_EQ(VarArrayLowBound(a, 1), 2);
  EXPECT_EQ(VarArrayHighBound(a, 1), 4);
  EXPECT_TRUE(VarArrayGet(a, 3).IsEmpty());
  VarArrayPut(a, TVariant("x"), 3);
  TVariant copy = a;
  VarArrayPut(a, TVariant(1), 3);
  EXPECT_EQ(VarArrayGet(copy, 3).AsString(), "x");  // a copy is a value of its own
  EXPECT_THROW(VarArrayGet(a, 5), EVariantError);
  EXPECT_THROW(VarArrayHighBound(a, 2), EVariantError);
  // Arrays compare by their elements: "x" against 1 differs, and once both hold 1 they are equal.
  EXPECT_FALSE(a == copy);
  VarArrayPut(copy, TVariant(1), 3);
  EXPECT_TRUE(a == copy);

  const TVariant grid = VarArrayCreate({0, 1, 0, 2}, varInteger);
  EXPECT_EQ(VarArrayDimCount(grid), 2);
  EXPECT_EQ(VarArrayHighBound(grid, 2), 2);
  EXPECT_EQ(VarArrayDimCount(TVariant(1)), 0);

  const TVariant bytes(std::vector<Byte>{5, 6});
  EXPECT_TRUE(VarIsArray(bytes));
  // A byte array starts at index 0, so two bytes give a high bound of 1.
  EXPECT_EQ(VarArrayHighBound(bytes, 1), 1);
  EXPECT_EQ(VarArrayGet(bytes, 1).AsInteger(), 6);
}

TEST(VariantOrder, Rules) {
  const struct { TVariant a, b; TVariantRelationship r; } cases[] = {
      {TVariant(), TVariant(), vrEqual},
      {TVariant(), TVariant::Null(), vrLessThan},
      {TVariant::Null(), TVariant(0), vrLessThan},
      {TVariant(1), TVariant(), vrGreaterThan},
      {TVariant(int32_t{2147483647}), TVariant(int32_t{-1}), vrGreaterThan},
      {TVariant(1), TVariant(1.5), vrLessThan},
      {TVariant("b"), TVariant("a"), vrGreaterThan},
      {TVariant("B"), TVariant("a"), vrLessThan},
      {TVariant("10"), TVariant(9), vrGreaterThan},
      {TVariant(false), TVariant(true), vrLessThan},
      {TVariant(true), TVariant("True"), vrEqual},
      {TVariant(Bcd("1.5")), TVariant(Bcd("1.25")), vrGreaterThan},
      {TVariant::FromDate(2), TVariant(1), vrGreaterThan},
  };
  // Empty ranks below null, and null below the values, even 0. Text against a number compares as
  // numbers, so "10" is greater than 9, while two texts compare by character code, which puts "B"
  // before "a".
  for (const auto& c : cases) EXPECT_EQ(VarCompareValue(c.a, c.b), c.r) << c.a.AsString() << " " << c.b.AsString();
  // Text that is not a number cannot be ranked against one, so this raises instead of returning a
  // relationship.
  EXPECT_THROW(VarCompareValue(TVariant("abc"), TVariant(1)), EVariantError);
  EXPECT_THROW(VarCompareValue(VarArrayCreate({0, 0}, varVariant), TVariant(1)), EVariantError);
}
