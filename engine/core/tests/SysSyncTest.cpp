/*
 * Drives the manual-reset event and the critical section through real timeouts, signals, closes
 * and contending threads. The event is checked first on one thread, where each outcome must give
 * its fixed number, then with a second thread blocked in WaitForEvent. That thread is joined
 * before its result is read, so the expectation sees a finished wait.
 */
#include "engine/core/sys/SysSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(SysSync, WaitResultsAsNumbered) {
  EXPECT_EQ(WAIT_EVENT_ABANDONED, 0);
  EXPECT_EQ(WAIT_EVENT_SIGNALLED, 1);
  EXPECT_EQ(WAIT_EVENT_TIMEOUT, 2);
  EXPECT_EQ(WAIT_EVENT_FAILED, 3);

  TEventHandle event = CreateManualEvent();
  EXPECT_EQ(WaitForEvent(event, 0), WAIT_EVENT_TIMEOUT);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForEvent(event, 50), WAIT_EVENT_TIMEOUT);
  // Five milliseconds of slack allow for a timer that fires a little early, while a wait that
  // returns at once still fails.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

  // Manual reset: stays signalled for every wait until cleared.
  SignalEvent(event);
  EXPECT_EQ(WaitForEvent(event, 0), WAIT_EVENT_SIGNALLED);
  EXPECT_EQ(WaitForEvent(event, INFINITE_WAIT), WAIT_EVENT_SIGNALLED);
  ClearEvent(event);
  EXPECT_EQ(WaitForEvent(event, 10), WAIT_EVENT_TIMEOUT);

  CloseHandleAndNil(event);
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(WaitForEvent(event, 10), WAIT_EVENT_FAILED);
  CloseHandleAndNil(event);  // closing nothing is harmless
}

TEST(SysSync, SignalWakesWaiterAndCloseAbandonsIt) {
  TEventHandle event = CreateManualEvent();
  std::atomic<Integer> result{-1};
  std::thread waiter([&] { result = WaitForEvent(event, INFINITE_WAIT); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  SignalEvent(event);
  waiter.join();
  EXPECT_EQ(result, WAIT_EVENT_SIGNALLED);

  // Closing while a thread waits ends its wait as abandoned, without touching freed memory.
  ClearEvent(event);
  // CloseHandleAndNil sets the variable it is given to null, so the waiter uses a copy; through
  // event it could pass null and get WAIT_EVENT_FAILED.
  TEventHandle shared = event;
  std::atomic<bool> waiting{false};
  std::thread second([&] {
    waiting = true;
    result = WaitForEvent(shared, INFINITE_WAIT);
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  CloseHandleAndNil(event);
  second.join();
  EXPECT_EQ(result, WAIT_EVENT_ABANDONED);
}

TEST(SysSync, CriticalSectionIsReentrantAndExcludes) {
  TCriticalSectionRecord* section = AllocCriticalSection();
  InitCriticalSection(section);
  EnterSection(section);
  // The second entry by the same thread would hang if the section were not reentrant.
  EnterSection(section);
  LeaveSection(section);
  LeaveSection(section);

  int counter = 0;
  std::thread threads[4];
  for (auto& t : threads)
    t = std::thread([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterSection(section);
        // A plain int on purpose: without exclusion, increments would get lost and the sum fall
        // short of 4 * 10000.
        ++counter;
        LeaveSection(section);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  DoneCriticalSection(section);
  FreeCriticalSection(section);
  EXPECT_EQ(section, nullptr);
}
