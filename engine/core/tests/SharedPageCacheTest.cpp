// The images the sessions of a process share: handed out only under the header they were read
// under, carried over only by a writer's header, and within one budget for the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/file/SharedPageCache.h"

namespace {

using TStamp = std::array<Byte, TSharedPageCache::StampSize>;

TStamp Stamp(Byte counter) {
  TStamp s{};
  s[0] = counter;
  s[300] = Byte(counter * 3);  // the whole header counts, not its counter alone
  return s;
}

std::vector<Byte> Image(Byte fill, size_t size = 64) { return std::vector<Byte>(size, fill); }

constexpr Int64 Plenty = 1 << 20;

bool Has(TSharedPageCache& cache, Byte slot, UInt64 key, const TStamp& stamp, Byte fill, Integer size = 64) {
  std::vector<Byte> into(size_t(size), 0);
  return cache.Find(slot, key, stamp.data(), into.data(), size) && into == Image(fill, size_t(size));
}

TEST(SharedPageCache, ImagesServeOnlyTheStateTheyWereReadIn) {
  TSharedPageCache cache;
  const TStamp a = Stamp(1), b = Stamp(2);
  cache.Store(TSharedPageCache::IndexSlot, 7, a.data(), Image(0x11).data(), 64, Plenty);
  cache.Store(TSharedPageCache::DataSlot, 7, a.data(), Image(0x22).data(), 64, Plenty);
  EXPECT_TRUE(Has(cache, TSharedPageCache::IndexSlot, 7, a, 0x11));
  EXPECT_TRUE(Has(cache, TSharedPageCache::DataSlot, 7, a, 0x22));
  EXPECT_FALSE(Has(cache, TSharedPageCache::BlobSlot, 7, a, 0x11));
  EXPECT_FALSE(Has(cache, TSharedPageCache::IndexSlot, 7, b, 0x11));   // another state
  EXPECT_FALSE(Has(cache, TSharedPageCache::IndexSlot, 7, a, 0x11, 32));  // another size: the file grew

  TStamp halfOff = a;
  halfOff[511] ^= 1;
  EXPECT_FALSE(Has(cache, TSharedPageCache::IndexSlot, 7, halfOff, 0x11));

  // An image read in a newer state retires every older one.
  cache.Store(TSharedPageCache::IndexSlot, 8, b.data(), Image(0x33).data(), 64, Plenty);
  EXPECT_EQ(cache.GetCount(), 1);
  EXPECT_FALSE(Has(cache, TSharedPageCache::DataSlot, 7, a, 0x22));
  EXPECT_FALSE(Has(cache, TSharedPageCache::DataSlot, 7, b, 0x22));
  EXPECT_TRUE(Has(cache, TSharedPageCache::IndexSlot, 8, b, 0x33));
}

TEST(SharedPageCache, AWritersHeaderCarriesOverWhatItDidNotDrop) {
  TSharedPageCache cache;
  const TStamp a = Stamp(1), b = Stamp(2), c = Stamp(3);
  for (UInt64 key = 0; key < 6; ++key)
    cache.Store(TSharedPageCache::DataSlot, key, a.data(), Image(Byte(key)).data(), 64, Plenty);
  cache.Store(TSharedPageCache::IndexSlot, 2, a.data(), Image(0x77).data(), 64, Plenty);
  cache.Drop(TSharedPageCache::DataSlot, 2, 3);
  cache.Restamp(a.data(), b.data());
  EXPECT_FALSE(Has(cache, TSharedPageCache::DataSlot, 0, a, 0));
  for (UInt64 key = 0; key < 6; ++key)
    EXPECT_EQ(Has(cache, TSharedPageCache::DataSlot, key, b, Byte(key)), key < 2 || key > 3) << key;
  EXPECT_TRUE(Has(cache, TSharedPageCache::IndexSlot, 2, b, 0x77));

  // A header written from a state the cache does not hold leaves nothing to trust.
  cache.Restamp(a.data(), c.data());
  EXPECT_EQ(cache.GetCount(), 0);
  EXPECT_FALSE(Has(cache, TSharedPageCache::IndexSlot, 2, c, 0x77));

  cache.Store(TSharedPageCache::DataSlot, 1, c.data(), Image(1).data(), 64, Plenty);
  // A drop over far more keys than are cached.
  cache.Drop(TSharedPageCache::DataSlot, 0, UINT64_MAX >> 8);
  EXPECT_EQ(cache.GetCount(), 0);
  cache.Store(TSharedPageCache::DataSlot, 1, c.data(), Image(1).data(), 64, Plenty);
  cache.Invalidate();
  EXPECT_FALSE(Has(cache, TSharedPageCache::DataSlot, 1, c, 1));
}

TEST(SharedPageCache, TheProcessBudgetHoldsAndRecentImagesStay) {
  const Int64 before = TSharedPageCache::ProcessBytes();
  const TStamp a = Stamp(1);
  const Integer size = 1000;
  // Room for about ten images beside whatever the process holds already.
  const Int64 budget = before + 10 * (size + 100);
  {
    TSharedPageCache one, two;
    for (UInt64 key = 0; key < 40; ++key) {
      one.Store(TSharedPageCache::DataSlot, key, a.data(), Image(Byte(key), size).data(), size, budget);
      // The first image is used all along: the clock passes over it.
      EXPECT_TRUE(Has(one, TSharedPageCache::DataSlot, 0, a, 0, size)) << key;
      EXPECT_LE(TSharedPageCache::ProcessBytes(), budget);
    }
    EXPECT_GT(one.GetCount(), 5);
    EXPECT_LT(one.GetCount(), 11);
    EXPECT_TRUE(Has(one, TSharedPageCache::DataSlot, 39, a, 39, size));
    // Another table over the budget with nothing of its own to give up keeps nothing.
    two.Store(TSharedPageCache::DataSlot, 0, a.data(), Image(1, size).data(), size, budget);
    EXPECT_EQ(two.GetCount(), 0);
    EXPECT_EQ(TSharedPageCache::ProcessBytes(), before + one.GetBytes());
  }
  EXPECT_EQ(TSharedPageCache::ProcessBytes(), before);
}

}  // namespace

namespace {

// Random lookups over a table larger than the budget: records share what the pages leave.
TEST(SharedPageCache, RecordsNeverPushOutPages) {
  const Int64 before = TSharedPageCache::ProcessBytes();
  const TStamp a = Stamp(1);
  const Integer size = 1000;
  const Int64 budget = before + 8 * (size + 100);
  TSharedPageCache cache;
  for (UInt64 key = 0; key < 4; ++key)
    cache.Store(TSharedPageCache::PageSlot, key, a.data(), Image(Byte(key), size).data(), size, budget);
  for (UInt64 key = 0; key < 40; ++key)
    cache.Store(TSharedPageCache::DataSlot, key, a.data(), Image(Byte(key), size).data(), size, budget);
  for (UInt64 key = 0; key < 4; ++key)
    EXPECT_TRUE(Has(cache, TSharedPageCache::PageSlot, key, a, Byte(key), size)) << key;
  EXPECT_TRUE(Has(cache, TSharedPageCache::DataSlot, 39, a, 39, size));
  // Pages take the records' room, then each other's.
  for (UInt64 key = 4; key < 20; ++key)
    cache.Store(TSharedPageCache::PageSlot, key, a.data(), Image(Byte(key), size).data(), size, budget);
  EXPECT_TRUE(Has(cache, TSharedPageCache::PageSlot, 19, a, 19, size));
  Integer records = 0;
  for (UInt64 key = 0; key < 40; ++key) records += Has(cache, TSharedPageCache::DataSlot, key, a, Byte(key), size);
  EXPECT_EQ(records, 0);
  EXPECT_LE(TSharedPageCache::ProcessBytes(), budget);
  // With only pages kept, a record finds no room.
  cache.Store(TSharedPageCache::DataSlot, 99, a.data(), Image(9, size).data(), size, budget);
  EXPECT_FALSE(Has(cache, TSharedPageCache::DataSlot, 99, a, 9, size));
}

// While the budget has room every miss is taken in; once it is spent a page still is, and a record
// now and then only, so that runs missed often still come in.
TEST(SharedPageCache, AFullBudgetTakesInFewRecords) {
  const Int64 before = TSharedPageCache::ProcessBytes();
  const Integer size = 1000;
  TSharedPageCache cache;
  const auto admitted = [&](Byte slot, Int64 budget) {
    Integer count = 0;
    for (int i = 0; i < 64; ++i) count += cache.Admits(slot, size, budget);
    return count;
  };
  const Int64 roomy = before + 2 * (size + 100);
  const Int64 spent = before + size / 2;
  for (const Byte slot : {TSharedPageCache::DataSlot, TSharedPageCache::BlobSlot, TSharedPageCache::PageSlot})
    EXPECT_EQ(admitted(slot, roomy), 64) << int(slot);
  EXPECT_EQ(admitted(TSharedPageCache::PageSlot, spent), 64);
  for (const Byte slot : {TSharedPageCache::DataSlot, TSharedPageCache::BlobSlot}) {
    const Integer records = admitted(slot, spent);
    EXPECT_GT(records, 0) << int(slot);
    EXPECT_LE(records, 8) << int(slot);
  }
}

// Readers copy outside the shard's lock: an image replaced or pushed out meanwhile stays whole for
// the reader that has it (the sanitizer tells a freed one), however many read at once.
TEST(SharedPageCache, AnImageGoneWhileAReaderCopiesItStaysWholeForThatReader) {
  TSharedPageCache cache;
  const TStamp a = Stamp(1);
  constexpr Integer size = 4096;
  const Int64 budget = 3 * (size + 256);  // room for about three: keys push each other out
  cache.Store(TSharedPageCache::PageSlot, 0, a.data(), Image(0, size).data(), size, budget);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread writer([&] {
    for (int i = 1; i < 20000; ++i)
      cache.Store(TSharedPageCache::PageSlot, UInt64(i % 4), a.data(), Image(Byte(i), size).data(), size, budget);
    done = true;
  });
  // Several readers: look-ups share the shard's lock with each other.
  const auto read = [&] {
    std::vector<Byte> into(size);
    while (!done)
      for (UInt64 key = 0; key < 4; ++key)
        if (cache.Visit(TSharedPageCache::PageSlot, key, a.data(), [&](const Byte* image, Integer kept) {
              std::copy(image, image + kept, into.begin());
              return true;
            }) &&
            std::count(into.begin(), into.end(), into[0]) != size)
          ++torn;
  };
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) readers.emplace_back(read);
  read();
  writer.join();
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
}

// The stamp changes while readers look up keys of every shard: a reader asking under one state
// never gets an image kept under another.
TEST(SharedPageCache, ReadersNeverGetAnImageOfAnotherStateWhileTheStampChanges) {
  TSharedPageCache cache;
  const TStamp states[2] = {Stamp(1), Stamp(2)};
  constexpr UInt64 keys = 64;  // over every shard
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::atomic<long> found{0};
  std::thread writer([&] {
    // Until the readers have found images a while, however late they start.
    for (int round = 0; round < 60 || (found < 200 && round < 200000); ++round) {
      const int s = round % 2;
      for (UInt64 key = 0; key < keys; ++key)
        cache.Store(TSharedPageCache::IndexSlot, key, states[s].data(), Image(Byte(0x10 + s)).data(), 64, Plenty);
      if (round % 7 == 0) cache.Invalidate();
    }
    done = true;
  });
  const auto read = [&](int s) {
    std::vector<Byte> into(64);
    while (!done) {
      for (UInt64 key = 0; key < keys; ++key)
        if (cache.Find(TSharedPageCache::IndexSlot, key, states[s].data(), into.data(), 64)) {
          ++found;
          if (into != Image(Byte(0x10 + s))) ++wrong;
        }
      // A lock that favours readers would otherwise keep the writer's stores waiting.
      std::this_thread::yield();
    }
  };
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) readers.emplace_back(read, r % 2);
  writer.join();
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(found.load(), 0);
}

}  // namespace
