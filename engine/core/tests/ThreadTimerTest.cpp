#include "engine/core/sys/ThreadTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 30000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST(ThreadTimer, StartsOnlyWithIntervalEnabledAndHandler) {
  TThreadTimer timer;
  EXPECT_EQ(timer.GetInterval(), 1000u);
  EXPECT_FALSE(timer.GetEnabled());
  timer.SetEnabled(true);
  EXPECT_EQ(timer.GetThread(), nullptr);  // no handler
  timer.SetInterval(0);
  timer.SetOnTimer([](TThreadTimer*) {});
  EXPECT_EQ(timer.GetThread(), nullptr);  // interval 0
  timer.SetInterval(5);
  EXPECT_NE(timer.GetThread(), nullptr);
  timer.SetOnTimer(nullptr);
  EXPECT_EQ(timer.GetThread(), nullptr);
  timer.SetOnTimer([](TThreadTimer*) {});
  timer.SetEnabled(false);
  EXPECT_EQ(timer.GetThread(), nullptr);
}

TEST(ThreadTimer, TicksWithTimerAndChangedIntervalRestarts) {
  std::atomic<int> ticks{0};
  std::atomic<TThreadTimer*> seen{nullptr};
  // The clock, not a sleep, tells whether the new thread ticked too early, so a busy machine
  // can't make a tick look early; a token of each thread's own tells the old thread's last ticks
  // apart (thread ids may be reused).
  static std::atomic<int> nextToken{1};
  std::mutex lock;
  std::optional<std::chrono::steady_clock::time_point> changed, firstOfNew;
  int oldToken = 0;
  TThreadTimer timer;
  timer.SetOnTimer([&](TThreadTimer* t) {
    thread_local const int token = nextToken++;
    {
      std::lock_guard<std::mutex> hold(lock);
      if (!changed) oldToken = token;
      else if (token != oldToken && !firstOfNew) firstOfNew = std::chrono::steady_clock::now();
    }
    seen = t;
    ++ticks;
  });
  timer.SetInterval(10);
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(seen.load(), &timer);

  // A long new interval: the old thread is replaced and no tick comes before the new interval.
  {
    std::lock_guard<std::mutex> hold(lock);
    changed = std::chrono::steady_clock::now();
  }
  timer.SetInterval(400);
  EXPECT_EQ(timer.GetThread()->Interval, 400u);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(lock);
    return firstOfNew.has_value();
  }));
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_GE(*firstOfNew - *changed, 200ms);
}

TEST(ThreadTimer, StopReturnsAtOnceAndDestroyingWaitsForTheTick) {
  // The tick takes a lock the stopper holds: a stop that waited for the tick would never return.
  std::mutex shared;
  std::atomic<bool> inTick{false};
  std::atomic<int> finished{0};
  auto timer = std::make_unique<TThreadTimer>();
  timer->SetOnTimer([&](TThreadTimer*) {
    inTick = true;
    std::lock_guard<std::mutex> lock(shared);
    ++finished;
  });
  timer->SetInterval(1);
  {
    std::unique_lock<std::mutex> held(shared);
    timer->SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return inTick.load(); }));
    timer->SetEnabled(false);
    EXPECT_EQ(timer->GetThread(), nullptr);
    EXPECT_EQ(finished.load(), 0);
  }
  // The tick still running completes before the timer is gone; no further tick follows.
  timer.reset();
  EXPECT_EQ(finished.load(), 1);
}

TEST(ThreadTimer, HandlerMayStopOrDestroyItsOwnTimer) {
  std::atomic<int> ticks{0};
  TThreadTimer timer;
  timer.SetOnTimer([&](TThreadTimer* t) {
    ++ticks;
    t->SetEnabled(false);  // from the tick itself: no wait on ourselves
  });
  timer.SetInterval(2);
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ticks.load(), 1);
  EXPECT_EQ(timer.GetThread(), nullptr);

  std::atomic<bool> destroyed{false};
  auto* owned = new TThreadTimer();
  owned->SetOnTimer([&](TThreadTimer* t) {
    if (destroyed.exchange(true)) return;
    delete t;
  });
  owned->SetInterval(2);
  owned->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return destroyed.load(); }));
  std::this_thread::sleep_for(30ms);  // the self-freeing thread must end cleanly

  // A handler that changes the interval restarts from inside the tick.
  std::atomic<int> changes{0};
  TThreadTimer restarting;
  restarting.SetOnTimer([&](TThreadTimer* t) {
    if (changes++ == 0) t->SetInterval(3);
  });
  restarting.SetInterval(2);
  restarting.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return changes >= 3; }));
  EXPECT_EQ(restarting.GetThread()->Interval, 3u);
}
