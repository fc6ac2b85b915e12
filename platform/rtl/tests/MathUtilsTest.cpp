/*
 * Checks the integer and rounding helpers at their ties, signs and limits. MulDiv rounds ties away
 * from zero and reports bad input as -1, whereas Round takes ties to the even number, and the
 * functions here that return Int64 throw on input they cannot handle.
 */
#include "platform/rtl/MathUtils.h"

#include <gtest/gtest.h>

#include <limits>

TEST(MathUtils, MulDivRoundsHalfAwayFromZeroAndFlagsBadInput) {
  struct Case { Integer a, b, c, expected; };
  // 5 * 3 / 2 is 7.5 and becomes 8, or -8 with one negative sign. 2147483647 * 2 / 2 must succeed,
  // so the product needs more than 32 bits; just the final quotient has to fit.
  const Case cases[] = {
      {5, 3, 2, 8},          {-5, 3, 2, -8},        {5, -3, 2, -8},   {-5, -3, 2, 8},
      {5, 3, -2, -8},        {7, 1, 3, 2},          {8, 1, 3, 3},     {1, 1, 0, -1},
      {0, -5, 3, 0},         {100, 50, 100, 50},    {2147483647, 2, 2, 2147483647},
      {2147483647, 2, 1, -1},  // overflow
      {-2147483647 - 1, 1, 1, -1},  // below the range Windows accepts
      {1000, 1000, 7, 142857},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(MathUtils, RoundIsBankersAndRangeChecked) {
  struct Case { double v; Int64 expected; };
  // 1e15 + 0.5 is exact in a double, so it is a true tie and goes down to the even number.
  const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {-0.5, 0}, {1.5, 2},
                        {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {1e15 + 0.5, 1000000000000000}};
  for (const auto& c : cases) EXPECT_EQ(Round(c.v), c.expected) << c.v;
  EXPECT_THROW(Round(std::numeric_limits<double>::quiet_NaN()), EInvalidOp);
  EXPECT_THROW(Round(1e19), EInvalidOp);
  EXPECT_THROW(Trunc(-std::numeric_limits<double>::infinity()), EInvalidOp);
}

TEST(MathUtils, TruncFloorCeilFrac) {
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_EQ(Floor(-2.2), -3);
  EXPECT_EQ(Ceil(-2.7), -2);
  EXPECT_EQ(Ceil(2.1), 3);
  EXPECT_DOUBLE_EQ(Frac(-2.25), -0.25);
}

TEST(MathUtils, DivAndModTruncateTowardZero) {
  struct Case { Int64 a, b, q, r; };
  // In each row q * b + r gives a, and r takes the sign of a: -3 * 2 - 1 is -7. The smallest Int64
  // divided by -1 has no Int64 result and is undefined in C++, so it needs its own path, which
  // returns the dividend and remainder 0.
  const Case cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {0, 5, 0, 0},
                        {std::numeric_limits<Int64>::min(), -1, std::numeric_limits<Int64>::min(), 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Div(c.a, c.b), c.q) << c.a << " div " << c.b;
    EXPECT_EQ(Mod(c.a, c.b), c.r) << c.a << " mod " << c.b;
  }
  EXPECT_THROW(Div(1, 0), EDivByZero);
  EXPECT_THROW(Mod(1, 0), EDivByZero);
}
