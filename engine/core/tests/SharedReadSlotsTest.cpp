// Many sessions of the process taking and leaving one table's read region at once: the byte is
// taken only when nobody of the process holds it, given back only by the last holder, and held
// all the while any reader is inside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/storage/SharedReadSlots.h"
#include "platform/rtl/ScopeExit.h"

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

// A lingering hold keeps the byte past the last reader, so the next one joins it without taking
// it again; it goes when nobody read for a while, when a writer wants the table (even while
// readers keep coming), or when this process's writer ends it.
TEST(SharedReadSlots, ALingeringHoldGoesWhenIdleWantedOrEnded) {
  const int file = 0;
  constexpr Int64 base = 3000;
  std::atomic<int> takes{0}, drops{0}, readerDrops{0};
  std::atomic<bool> writerWaiting{false};
  const auto take = [&](Word& byte) {
    byte = 5;
    ++takes;
    return true;
  };
  const TLinger linger{.Drop = [&](Word byte) { return byte == 5 && ++drops > 0; },
                       .WriterWaiting = [&] { return writerWaiting.load(); }};
  const auto read = [&] {
    UInt64 hold = 0;
    EXPECT_TRUE(TSharedReadSlots::Acquire(&file, base, take, 0, &hold, &linger));
    EXPECT_TRUE(TSharedReadSlots::Release(&file, base, [&](Word) { return ++readerDrops > 0; }));
    return hold;
  };
  const auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  TSharedReadSlots::SetLingerMs(1);
  TScopeExit off([] { TSharedReadSlots::SetLingerMs(0); });

  const UInt64 first = read();
  EXPECT_TRUE(TSharedReadSlots::Lingering(&file, base));
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
  EXPECT_EQ(read(), first);
  EXPECT_EQ(takes.load(), 1);
  EXPECT_EQ(readerDrops.load(), 0);
  EXPECT_TRUE(waitFor([&] { return drops.load() == 1; }));
  EXPECT_FALSE(TSharedReadSlots::Lingering(&file, base));

  // Readers every 200 µs would keep it for ever; a writer waiting ends it all the same.
  const UInt64 second = read();
  EXPECT_NE(second, first);
  writerWaiting = true;
  EXPECT_TRUE(waitFor([&] {
    read();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return !TSharedReadSlots::Lingering(&file, base);
  }));
  writerWaiting = false;

  // This process's writer ends it at once. A hold taken while a writer wanted the table does
  // not linger for a while: wait for a lingering one.
  EXPECT_TRUE(waitFor([&] {
    read();
    return TSharedReadSlots::Lingering(&file, base);
  }));
  const int before = drops.load();
  TSharedReadSlots::EndLinger(&file, base);
  EXPECT_EQ(drops.load(), before + 1);
  EXPECT_FALSE(TSharedReadSlots::Lingering(&file, base));
  EXPECT_EQ(TSharedReadSlots::Holders(&file, base), 0);
}
