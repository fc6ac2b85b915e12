/*
 * Checks that a burst of requests collapses into one delayed callback, and that destroying the
 * object drops a callback still pending. Both tests run on the real clock, with the callback
 * counting into an atomic because it runs on another thread.
 */
#include "engine/core/sys/DeferredRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

bool WaitForCount(const TDeferredRelease& r, int64_t count, std::chrono::milliseconds limit = 30000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (r.Count() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST(DeferredRelease, BurstEndsInOneReleaseAfterTheDelay) {
  std::atomic<int> released{0};
  TDeferredRelease r(50ms, [&] { ++released; });
  const auto start = std::chrono::steady_clock::now();
  auto lastRequest = start;
  for (int i = 0; i < 20; ++i) {
    lastRequest = std::chrono::steady_clock::now();
    r.Request();
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(WaitForCount(r, 1));
  EXPECT_GE(std::chrono::steady_clock::now() - lastRequest, 50ms);
  // Three further delays pass here, so a second release caused by the same burst would show up in
  // the count.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(released, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms);

  // A later request is served again, by a new thread.
  r.Request();
  ASSERT_TRUE(WaitForCount(r, 2));
  EXPECT_EQ(released, 2);
}

TEST(DeferredRelease, NothingBeforeTheDelayAndNothingAfterDestruction) {
  std::atomic<int> released{0};
  {
    // The delay far outlasts the test, so a release could only come from the destructor. The
    // counter lives outside the block so that it can still be read after r is gone.
    TDeferredRelease r(60s, [&] { ++released; });
    r.Request();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(r.Count(), 0);
  }  // waits for its thread, dropping the pending release
  EXPECT_EQ(released, 0);
}
