/*
 * Checks when a release of freed memory falls due. TakeFreedMemoryRelease is given the time as an
 * argument, so no test has to sleep. The pending request and the byte count are shared across the
 * tests, so each starts with TakeAnyRelease.
 */
#include "engine/core/sys/FreedMemory.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

constexpr auto Delay = std::chrono::milliseconds(FreedMemoryReleaseDelayMs);

// What earlier tests freed and asked for is taken first: the count starts from nothing.
void TakeAnyRelease() {
  // A full threshold makes the next call turn the count into a request, which the take a day ahead
  // uses up.
  NoteFreedMemory(FreedMemoryReleaseBytes);
  ReleaseFreedMemory();
  TakeFreedMemoryRelease(TClock::now() + 24h);
}

}  // namespace

TEST(FreedMemory, AReleaseIsDueOnceTheDelayAfterTheLastRequest) {
  TakeAnyRelease();
  EXPECT_FALSE(TakeFreedMemoryRelease(TClock::now() + 24h));
  const TClock::time_point first = TClock::now();
  ReleaseFreedMemorySoon();
  // The time was read before the request, so this moment is surely too early.
  EXPECT_FALSE(TakeFreedMemoryRelease(first + Delay - 1ms));
  // A burst: the next request moves the moment on.
  const TClock::time_point second = TClock::now();
  ReleaseFreedMemorySoon();
  EXPECT_FALSE(TakeFreedMemoryRelease(second + Delay - 1ms));
  EXPECT_TRUE(TakeFreedMemoryRelease(TClock::now() + Delay));
  EXPECT_FALSE(TakeFreedMemoryRelease(TClock::now() + 24h));
}

TEST(FreedMemory, BulkFreesAskForAReleaseOnlyOnceTheyAddUp) {
  TakeAnyRelease();
  NoteFreedMemory(FreedMemoryReleaseBytes - 1);
  ReleaseFreedMemory();
  EXPECT_FALSE(TakeFreedMemoryRelease(TClock::now() + 24h));
  NoteFreedMemory(1);
  ReleaseFreedMemory();
  EXPECT_TRUE(TakeFreedMemoryRelease(TClock::now() + 24h));
  // The count starts again.
  NoteFreedMemory(FreedMemoryReleaseBytes / 2);
  ReleaseFreedMemory();
  EXPECT_FALSE(TakeFreedMemoryRelease(TClock::now() + 24h));
}

TEST(FreedMemory, NoReleaseFallsDueWhileAHoldLives) {
  TakeAnyRelease();
  ReleaseFreedMemorySoon();
  {
    // The hold only delays the request: it is still there afterwards.
    TFreedMemoryReleaseHold hold;
    EXPECT_FALSE(TakeFreedMemoryRelease(TClock::now() + 24h));
  }
  EXPECT_TRUE(TakeFreedMemoryRelease(TClock::now() + 24h));
}
