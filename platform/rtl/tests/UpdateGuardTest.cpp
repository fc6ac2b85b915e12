/*
 * Checks two scope guards: one brackets work between BeginUpdate and EndUpdate, the other runs a
 * step when its scope ends unless dismissed. Both act in their destructors, so the inner braces
 * decide when the effects become visible.
 */
#include "platform/rtl/UpdateGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Logs the calls in order and can be told to fail in EndUpdate.
struct TRecorder {
  std::vector<std::string> Calls;
  bool FailEnd = false;
  void BeginUpdate() { Calls.push_back("begin"); }
  void EndUpdate() {
    Calls.push_back("end");
    if (FailEnd) throw std::runtime_error("end failed");
  }
};

}  // namespace

TEST(UpdateGuard, EndsTheUpdateOnEveryWayOut) {
  TRecorder r;
  {
    TUpdateGuard guard(&r);
    EXPECT_EQ(r.Calls, (std::vector<std::string>{"begin"}));
  }
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"begin", "end"}));

  r.Calls.clear();
  EXPECT_THROW(
      {
        TUpdateGuard guard(&r);
        throw std::logic_error("work failed");
      },
      std::logic_error);
  EXPECT_EQ(r.Calls, (std::vector<std::string>{"begin", "end"}));
}

TEST(UpdateGuard, FirstErrorWinsOverAFailingEnd) {
  TRecorder r;
  r.FailEnd = true;
  try {
    // Here EndUpdate throws while the logic error is already unwinding. Letting a second exception
    // leave the destructor would terminate the program, so the guard has to hold it back.
    TUpdateGuard guard(&r);
    throw std::logic_error("work failed");
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "work failed");
  }
  // Without an error on its way, the failing end is reported.
  EXPECT_THROW({ TUpdateGuard guard(&r); }, std::runtime_error);
}

TEST(ScopeExit, DismissedStepDoesNotRun) {
  int runs = 0;
  {
    TScopeExit kept([&] { ++runs; });
    // Adds 10 rather than 1, so a total of 1 shows which of the two steps ran.
    TScopeExit dropped([&] { runs += 10; });
    dropped.Dismiss();
  }
  EXPECT_EQ(runs, 1);
}
