#include "platform/rtl/SharedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace {

// Busy readers take a fresh lock at once, as the sessions of a server take a new table's: a writer
// still gets in among them, and never beside one. The readers let go between their looks, as a
// session does between its reads: a lock that favours readers would otherwise keep the writer out
// for as long as the scheduler pleases.
TEST(SharedMutex, AWriterGetsInAmongBusyReadersAndNeverBesideThem) {
  for (int round = 0; round < 20; ++round) {
    TSharedMutex lock;
    long value = 0;  // odd while the writer is inside
    std::atomic<bool> go{false}, done{false};
    std::atomic<int> seenOdd{0};
    std::atomic<int> moment{0};
    std::thread writer([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) {
        std::lock_guard<TSharedMutex> guard(lock);
        ++value;
        // A moment inside, on the processor: a reader let in beside the writer would see it.
        for (int spin = 0; spin < 200; ++spin) moment.fetch_add(1, std::memory_order_relaxed);
        ++value;
      }
      done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
      readers.emplace_back([&] {
        while (!go) std::this_thread::yield();
        for (int look = 1; !done; ++look) {
          {
            std::shared_lock<TSharedMutex> guard(lock);
            if (value & 1) ++seenOdd;
          }
          if (look % 16 == 0) std::this_thread::yield();
        }
      });
    go = true;
    writer.join();
    for (std::thread& reader : readers) reader.join();
    ASSERT_EQ(seenOdd.load(), 0) << "round " << round;
    ASSERT_EQ(value, 400);
  }
}

// Sessions reading all the time hold the lock in turns with never a moment free: a writer among
// them gets in only if new readers wait behind it.
TEST(SharedMutex, AWaitingWriterKeepsNewReadersOut) {
  TSharedMutex lock;
  lock.lock_shared();
  std::atomic<bool> inside{false};
  std::thread writer([&] {
    std::lock_guard<TSharedMutex> guard(lock);
    inside = true;
  });
  // The writer starts waiting some time after its thread does.
  bool refused = false;
  for (int look = 0; look < 5000 && !refused; ++look) {
    refused = !lock.try_lock_shared();
    if (!refused) {
      lock.unlock_shared();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(inside);
  lock.unlock_shared();
  writer.join();
  EXPECT_TRUE(inside);
  ASSERT_TRUE(lock.try_lock_shared());
  lock.unlock_shared();
}

TEST(SharedMutex, TryLocksSayWhetherTheyGotIt) {
  TSharedMutex lock;
  ASSERT_TRUE(lock.try_lock_shared());
  EXPECT_TRUE(lock.try_lock_shared());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock_shared();
  lock.unlock_shared();
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock_shared());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
}

}  // namespace
