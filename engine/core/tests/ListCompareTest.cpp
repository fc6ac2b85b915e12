/*
 * Checks the comparison functions for names and numbers, which here return exactly -1, 0 or 1.
 */
#include "engine/core/text/ListCompare.h"

#include <gtest/gtest.h>

namespace {

TEST(ListCompare, NamesAreTrimmedAndCaseInsensitive) {
  EXPECT_EQ(CompareFileName("  Data.DAT ", "data.dat"), 0);
  EXPECT_EQ(CompareTableName("\xC9t\xE9", "\xE9T\xC9 "), 0);
  EXPECT_EQ(CompareTableName("alpha", "Beta"), -1);
  EXPECT_EQ(CompareFileName("b", "A"), 1);
}

TEST(ListCompare, NumbersCompareWithoutOverflow) {
  // Subtracting would wrap to 1 and give the wrong sign.
  EXPECT_EQ(CompareIntegers(-2147483647 - 1, 2147483647), -1);
  EXPECT_EQ(CompareIntegers(5, 5), 0);
  EXPECT_EQ(CompareBufferNumber(0xFFFFFFFFu, 1u), 1);  // unsigned
  // The low 32 bits of this value are zero, so cutting it to 32 bits would reverse the result.
  EXPECT_EQ(CompareRegionStart(Int64{1} << 40, 1), 1);
  EXPECT_EQ(CompareRegionStart(-1, 0), -1);
}

}  // namespace
