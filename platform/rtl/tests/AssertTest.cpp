/*
 * Checks, in builds without NDEBUG, that a failed assertion aborts with its condition's text in
 * the message.
 */
#include "platform/rtl/Assert.h"

#include <gtest/gtest.h>

#include "platform/os/testsupport/DeathCheck.h"

#ifndef NDEBUG
TEST(AssertDeathTest, AFailedCheckNamesItsConditionAndAborts) {
  const int slots = 32;
  ZDB_EXPECT_DEATH(ZDB_ASSERT(slots < 31), "assertion failed: slots < 31");
  ZDB_ASSERT(slots == 32);  // a check that holds does nothing
}
#endif
