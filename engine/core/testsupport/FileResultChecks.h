#pragma once
// Results of the file layer in tests that expect them to succeed: a failure is a test failure
// naming its code, not an abort of the test program.
#include <gtest/gtest.h>

#include "engine/core/file/FileResult.h"

// The value, or T's zero after a failure.
template <class T>
T ValueOf(const TFileResult<T>& result) {
  EXPECT_EQ(result.Code(), 0);
  return result.ValueOr(T{});
}

inline void ExpectOk(const TFileResult<void>& result) { EXPECT_EQ(result.Code(), 0); }
