#include "engine/core/sys/WorkMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/sys/WorkVector.h"

TEST(WorkMemory, BlocksHoldTheirBytes) {
  ReleaseWorkMemoryCache();
  for (size_t bytes : {size_t(100), WorkBlockMinBytes - 1, WorkBlockMinBytes, (size_t(3) << 20) + 5}) {
    auto* block = static_cast<unsigned char*>(AllocateWorkMemory(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    FreeWorkMemory(block, bytes);
  }
}

// A freed block waits in the cache at its size class (a power of two large pages) and serves the
// next request of that class only.
TEST(WorkMemory, BigBlocksComeBackFromTheCache) {
  if (!WorkBlocksCached) GTEST_SKIP() << "blocks come from the heap under the address sanitizer";
  ReleaseWorkMemoryCache();
  void* last = AllocateWorkMemory((size_t(3) << 20) + 5);
  FreeWorkMemory(last, (size_t(3) << 20) + 5);
  EXPECT_EQ(CachedWorkMemoryBytes(), size_t(4) << 20);
  void* small = AllocateWorkMemory(size_t(2) << 20);
  EXPECT_NE(small, last);
  EXPECT_EQ(CachedWorkMemoryBytes(), size_t(4) << 20);
  void* again = AllocateWorkMemory(size_t(4) << 20);
  EXPECT_EQ(again, last);
  EXPECT_EQ(CachedWorkMemoryBytes(), 0u);
  FreeWorkMemory(again, size_t(4) << 20);
  FreeWorkMemory(small, size_t(2) << 20);
  EXPECT_EQ(CachedWorkMemoryBytes(), size_t(6) << 20);
  ReleaseWorkMemoryCache();
  EXPECT_EQ(CachedWorkMemoryBytes(), 0u);
}

// A cached block tells its next user how much of it is already in memory, so that those pages are
// not walked again; a fresh one tells nothing.
TEST(WorkMemory, ACachedBlockKnowsItsResidentPages) {
  if (!WorkBlocksCached) GTEST_SKIP() << "blocks come from the heap under the address sanitizer";
  ReleaseWorkMemoryCache();
  const size_t bytes = (size_t(3) << 20) + 5;
  size_t resident = 99;
  void* block = AllocateWorkMemory(bytes, &resident);
  EXPECT_EQ(resident, 0u);
  FreeWorkMemory(block, bytes, size_t(1) << 20);
  void* again = AllocateWorkMemory(size_t(3) << 20, &resident);
  EXPECT_EQ(again, block);
#if defined(NDEBUG)
  EXPECT_EQ(resident, size_t(1) << 20);
#else
  EXPECT_EQ(resident, size_t(3) << 20);  // the poison wrote it whole
#endif
  FreeWorkMemory(again, size_t(3) << 20);
  void* small = AllocateWorkMemory(1000, &resident);
  EXPECT_EQ(resident, 0u);
  FreeWorkMemory(small, 1000, 1000);
  ReleaseWorkMemoryCache();
}

TEST(WorkMemory, VectorsGrowInsertAndCopyThroughIt) {
  TWorkVector<int> v;
  for (int i = 0; i < 1 << 20; ++i) v.push_back(i);  // crosses into mapped blocks
  EXPECT_EQ(v[123456], 123456);
  EXPECT_EQ(v.back(), (1 << 20) - 1);
  TWorkVector<int> copy = v;
  EXPECT_EQ(copy, v);
  const int head[] = {-2, -1};
  copy.insert(copy.begin(), std::begin(head), std::end(head));
  copy.insert(copy.end(), std::begin(head), std::end(head));
  EXPECT_EQ(copy.size(), v.size() + 4);
  EXPECT_EQ(copy[0], -2);
  EXPECT_EQ(copy[2], 0);
  EXPECT_EQ(copy.back(), -1);
  TWorkVector<int> moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved[3], 1);
}

// New elements read as zeros as with std::vector, also in a block a vector left dirty in the cache.
TEST(WorkMemory, VectorsReadZerosAfterResize) {
  const size_t count = (size_t(4) << 20) / sizeof(uint64_t);
  {
    TWorkVector<uint64_t> dirty;
    dirty.ResizeUninitialised(count);
    std::fill(dirty.begin(), dirty.end(), ~uint64_t(0));
  }
  TWorkVector<uint64_t> made(count);
  EXPECT_EQ(size_t(std::count(made.begin(), made.end(), 0u)), count);
  TWorkVector<uint64_t> grown;
  grown.push_back(7);
  grown.resize(count);
  EXPECT_EQ(grown[0], 7u);
  EXPECT_EQ(size_t(std::count(grown.begin() + 1, grown.end(), 0u)), count - 1);
  grown[5] = 9;
  grown.resize(3);
  grown.resize(10);
  EXPECT_EQ(grown[5], 0u);
  grown.assign(4, 3);
  EXPECT_EQ(grown.size(), 4u);
  EXPECT_EQ(std::count(grown.begin(), grown.end(), 3u), 4);
}
