#include "platform/rtl/Assert.h"

#include <gtest/gtest.h>

#ifndef NDEBUG
TEST(AssertDeathTest, AFailedCheckNamesItsConditionAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int slots = 32;
  EXPECT_DEATH(ZDB_ASSERT(slots < 31), "assertion failed: slots < 31");
  ZDB_ASSERT(slots == 32);  // a check that holds does nothing
}
#endif
