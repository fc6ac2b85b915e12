/*
 * Pins down how TVariant tags, converts and compares values. The first test checks which kind tag
 * a C++ argument gets, and the next two check which conversions succeed and which raise
 * EVariantError. The last one fixes equality across kinds. The tests share no state, so they can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

// The C++ type of the argument picks the tag, so the braces matter: TVariant(1) is varInteger,
// while int16_t{1} gives varSmallint.
TEST(Variant, KindsOfConstruction) {
  const struct { TVariant v; TVarType type; } cases[] = {
      {TVariant(), varEmpty},
      {TVariant::Null(), varNull},
      {TVariant(int16_t{1}), varSmallint},
      {TVariant(1), varInteger},
      {TVariant(int64_t{1}), varInt64},
      {TVariant(uint8_t{1}), varByte},
      {TVariant(uint16_t{1}), varWord},
      {TVariant(uint32_t{1}), varLongWord},
      {TVariant(1.5), varDouble},
      {TVariant(Currency::FromScaled(1)), varCurrency},
      {TVariant::FromDate(1), varDate},
      {TVariant("s"), varString},
      {TVariant(true), varBoolean},
      {TVariant(std::vector<Byte>{1, 2}), varByteArray},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.VarType(), c.type) << VarTypeAsText(c.type);
  EXPECT_TRUE(TVariant::Null().IsNull());
  EXPECT_TRUE(TVariant().IsEmpty());
}

TEST(Variant, Conversions) {
  EXPECT_EQ(TVariant(2.5).AsInteger(), 2);  // half to even
  EXPECT_EQ(TVariant(3.5).AsInteger(), 4);
  EXPECT_EQ(TVariant("42").AsInteger(), 42);
  EXPECT_EQ(TVariant(" 1.5").AsDouble(), 1.5);
  // True counts as -1, not 1; the Equality test relies on the same value.
  EXPECT_EQ(TVariant(true).AsInteger(), -1);
  // Scaled holds ten-thousandths: 25000 is 2.5 and rounds to the even 2, while 35000 is 3.5 and
  // rounds to 4.
  EXPECT_EQ(TVariant(Currency::FromScaled(25000)).AsInteger(), 2);
  EXPECT_EQ(TVariant(Currency::FromScaled(35000)).AsInt64(), 4);
  // Fifteen significant digits are written.
  EXPECT_EQ(TVariant(1.0 / 3).AsString(), "0.333333333333333");
  EXPECT_EQ(TVariant(1e20).AsString(), "1E20");
  EXPECT_EQ(TVariant(Currency::FromScaled(15000)).AsString(), "1.5");
  EXPECT_EQ(TVariant(uint32_t{4000000000u}).AsString(), "4000000000");
  EXPECT_EQ(TVariant(false).AsString(), "False");
  EXPECT_EQ(TVariant::Null().AsString(), "");
  EXPECT_EQ(TVariant::FromDate(EncodeDate(2024, 3, 5)).AsString(), "3/5/2024");
  EXPECT_TRUE(TVariant("True").AsBoolean());
  EXPECT_TRUE(TVariant(2).AsBoolean());
  // 1.23456 times 10000 is 12345.6, which rounds to 12346.
  EXPECT_EQ(TVariant(1.23456).AsCurrency().Scaled, 12346);
  EXPECT_EQ(TVariant(7).AsCurrency().Scaled, 70000);
  // The month comes first: this is 5 March, not 3 May.
  EXPECT_EQ(TVariant("3/5/2024").AsDateTime(), EncodeDate(2024, 3, 5));
  EXPECT_EQ(TVariant("ab").AsBytes(), (std::vector<Byte>{'a', 'b'}));
  EXPECT_EQ(TVariant(std::vector<Byte>{'h', 'i'}).AsString(), "hi");
  EXPECT_EQ(TVariant(300).AsType(varSmallint).VarType(), varSmallint);
  EXPECT_EQ(TVariant("12").AsType(varInteger), TVariant(12));
}

TEST(Variant, ImpossibleConversions) {
  try {
    TVariant::Null().AsInteger();
    // FAIL is reached only when nothing was thrown, and it leaves the test at once.
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Integer)");
  }
  try {
    TVariant("abc").AsDouble();
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Double)");
  }
  // 2 to the 40th needs more than the 32 bits of an Integer.
  EXPECT_THROW(TVariant(int64_t{1} << 40).AsInteger(), EVariantError);
  EXPECT_THROW(TVariant(1e300).AsInt64(), EVariantError);
  EXPECT_THROW(TVariant(1e300).AsCurrency(), EVariantError);
  EXPECT_THROW(TVariant(5).AsBytes(), EVariantError);
  EXPECT_THROW(TVariant("x").AsDateTime(), EVariantError);
  // 300 is above a byte's 255, though the same value passes as varSmallint above.
  EXPECT_THROW(TVariant(300).AsType(varByte), EVariantError);
  EXPECT_THROW(TVariant::Null().AsBoolean(), EVariantError);
}

TEST(Variant, Equality) {
  EXPECT_EQ(TVariant(1), TVariant(int64_t{1}));
  EXPECT_EQ(TVariant(1), TVariant(1.0));
  EXPECT_EQ(TVariant(Currency::FromScaled(15000)), TVariant(1.5));
  EXPECT_EQ(TVariant("1.5"), TVariant(1.5));
  EXPECT_EQ(TVariant("abc"), TVariant("abc"));
  EXPECT_NE(TVariant("abc"), TVariant("ABC"));
  EXPECT_EQ(TVariant(true), TVariant("True"));
  EXPECT_EQ(TVariant(true), TVariant(-1));
  EXPECT_EQ(TVariant::Null(), TVariant::Null());
  // Null and empty are different kinds, and neither stands in for 0 or an empty string.
  EXPECT_NE(TVariant::Null(), TVariant());
  EXPECT_NE(TVariant::Null(), TVariant(0));
  EXPECT_NE(TVariant(), TVariant(""));
  // Text that is no number compares as unequal; the comparison does not throw.
  EXPECT_NE(TVariant("x"), TVariant(1));
  EXPECT_EQ(TVariant(std::vector<Byte>{1}), TVariant(std::vector<Byte>{1}));
}
