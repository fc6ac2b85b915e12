// Many sessions of the process taking and leaving one table's read region at once: the byte is
// taken only when nobody of the process holds it, given back only by the last holder, and held
// all the while any reader is inside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/storage/SharedReadSlots.h"

TEST(SharedReadSlots, ReadersComingAndGoingAtOnceKeepTheByteHeldWhileAnyIsIn) {
  const int file = 0;
  constexpr Int64 base = 1000;
  std::atomic<int> locked{0};
  std::atomic<int> takes{0};
  std::atomic<int> faults{0};
  const auto take = [&](Word& byte) {
    if (locked.exchange(1) != 0) ++faults;
    byte = 7;
    ++takes;
    return true;
  };
  const auto drop = [&](Word byte) {
    if (byte != 7 || locked.exchange(0) != 1) ++faults;
    return true;
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        UInt64 hold = 0;
        ASSERT_TRUE(TSharedReadSlots::Acquire(&file, base, take, 0, &hold));
        if (locked.load() != 1 || hold == 0) ++faults;
        ASSERT_TRUE(TSharedReadSlots::Release(&file, base, drop));
      }
    });
  for (auto& r : readers) r.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_EQ(locked.load(), 0);
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
  EXPECT_GT(takes.load(), 0);
}

TEST(SharedReadSlots, AFailedDropKeepsTheHoldAndAFailedTakeHoldsNothing) {
  const int file = 0;
  constexpr Int64 base = 2000;
  EXPECT_FALSE(TSharedReadSlots::Acquire(&file, base, [](Word&) { return false; }));
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
  UInt64 first = 0, again = 0;
  ASSERT_TRUE(TSharedReadSlots::Acquire(&file, base, [](Word&) { return true; }, 0, &first));
  EXPECT_FALSE(TSharedReadSlots::Release(&file, base, [](Word) { return false; }));
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 1);
  // Still the same unbroken hold.
  ASSERT_TRUE(TSharedReadSlots::Acquire(&file, base, [](Word&) { return false; }, 0, &again));
  EXPECT_EQ(again, first);
  EXPECT_TRUE(TSharedReadSlots::Release(&file, base, [](Word) { return true; }));
  EXPECT_TRUE(TSharedReadSlots::Release(&file, base, [](Word) { return true; }));
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
}

TEST(SharedReadSlots, ATakeOrDropThatThrowsLeavesTheRegionToTheNextReader) {
  const int file = 0;
  constexpr Int64 base = 3000;
  EXPECT_THROW(TSharedReadSlots::Acquire(&file, base, [](Word&) -> bool { throw std::runtime_error("take"); }),
               std::runtime_error);
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
  ASSERT_TRUE(TSharedReadSlots::Acquire(&file, base, [](Word&) { return true; }));
  EXPECT_THROW(TSharedReadSlots::Release(&file, base, [](Word) -> bool { throw std::runtime_error("drop"); }),
               std::runtime_error);
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 1);
  // Another reader joins the hold the failed drop kept.
  ASSERT_TRUE(TSharedReadSlots::Acquire(&file, base, [](Word&) { return false; }));
  EXPECT_TRUE(TSharedReadSlots::Release(&file, base, [](Word) { return true; }));
  EXPECT_TRUE(TSharedReadSlots::Release(&file, base, [](Word) { return true; }));
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
}

// A take or drop that keeps the system busy for long sends the readers that come meanwhile to
// sleep: each of them must be woken when it ends, whichever way it ends.
TEST(SharedReadSlots, ReadersAsleepBehindASlowCallAreAllWoken) {
  const int file = 0;
  constexpr Int64 base = 4000;
  const auto slowly = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  std::atomic<int> done{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(TSharedReadSlots::Acquire(&file, base, [&](Word&) { return slowly(), true; }));
        ASSERT_TRUE(TSharedReadSlots::Release(&file, base, [&](Word) { return slowly(), true; }));
      }
      ++done;
    });
  for (auto& r : readers) r.join();
  EXPECT_EQ(done.load(), 8);
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
}
