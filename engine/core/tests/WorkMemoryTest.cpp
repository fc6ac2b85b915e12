#include "engine/core/sys/WorkMemory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(WorkMemory, BlocksHoldTheirBytesAndBigOnesComeBackFromTheCache) {
  ReleaseWorkMemoryCache();
  for (size_t bytes : {size_t(100), WorkBlockMinBytes - 1, WorkBlockMinBytes, (size_t(3) << 20) + 5}) {
    auto* block = static_cast<unsigned char*>(AllocateWorkMemory(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    FreeWorkMemory(block, bytes);
  }
  // Where blocks are mapped (not under the sanitizers), the last one waits in the cache at its
  // size class (a power of two large pages) and serves the next request of that class only.
  ReleaseWorkMemoryCache();
  void* last = AllocateWorkMemory((size_t(3) << 20) + 5);
  FreeWorkMemory(last, (size_t(3) << 20) + 5);
  if (CachedWorkMemoryBytes() == 0) return;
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

TEST(WorkMemory, VectorsGrowAndCopyThroughIt) {
  TWorkVector<int> v;
  for (int i = 0; i < 1 << 20; ++i) v.push_back(i);  // crosses into mapped blocks
  EXPECT_EQ(v[123456], 123456);
  EXPECT_EQ(v.back(), (1 << 20) - 1);
  TWorkVector<int> copy = v;
  EXPECT_EQ(copy, v);
}
