#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/os/OsSystem.h"

TEST(OsSystem, GuidsAreRandomAndWellFormed) {
  const uint8_t known[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                             0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(OsGuidToText(known), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string text = OsNewGuidText();
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text[0], '{');
    EXPECT_EQ(text[37], '}');
    EXPECT_EQ(text[15], '4');  // random kind
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(OsSystem, ClocksAndFacts) {
  uint64_t before = OsGetTickCount64();
  uint32_t before32 = OsGetTickCount();
  OsSleep(60);
  // Tick counters may advance in coarse steps.
  EXPECT_GE(OsGetTickCount64() - before, 30u);
  EXPECT_LT(OsGetTickCount64() - before, 10000u);
  EXPECT_GE(static_cast<uint32_t>(OsGetTickCount() - before32), 30u);

  OsSystemTime local = OsGetLocalTime(), utc = OsGetUtcTime();
  EXPECT_GE(utc.Year, 2020);
  EXPECT_GE(local.Month, 1);
  EXPECT_LE(local.Month, 12);
  EXPECT_LE(utc.DayOfWeek, 6);
  EXPECT_LE(utc.Milliseconds, 999);

  EXPECT_NE(OsGetProcessId(), 0u);
  uint32_t otherThread = 0;
  std::thread([&] { otherThread = OsGetThreadId(); }).join();
  EXPECT_NE(otherThread, OsGetThreadId());
  EXPECT_FALSE(OsGetComputerName().empty());
  EXPECT_FALSE(OsGetUserName().empty());
  EXPECT_FALSE(OsGetExecutablePath().empty());
}

TEST(OsSystem, ResidentMemoryCountsTouchedPages) {
  const uint64_t before = OsGetResidentMemory();
  EXPECT_GT(before, 0u);
  constexpr size_t block = size_t(64) << 20;
  std::unique_ptr<char[]> memory(new char[block]);
  std::memset(memory.get(), 1, block);
  const uint64_t after = OsGetResidentMemory();
  EXPECT_GE(after, before + block / 2) << before << " -> " << after;
  EXPECT_EQ(memory[block - 1], 1);
}

// A byte touched in each large page of a big mapping brings in a small page each, not the whole
// large page: fresh large pages were zeroed whole and slow to back.
TEST(OsSystem, AMappingFaultsInOnlyWhatIsTouched) {
  constexpr size_t bytes = size_t(64) << 20;
  auto* block = static_cast<volatile char*>(OsMapLargePages(bytes));
  ASSERT_NE(block, nullptr);
  const uint64_t before = OsGetResidentMemory();
  for (size_t at = 0; at < bytes; at += OsLargePageBytes) block[at] = 1;
  const uint64_t after = OsGetResidentMemory();
  OsUnmapLargePages(const_cast<char*>(block), bytes);
  EXPECT_LT(after - before, uint64_t(8) << 20) << before << " -> " << after;
}

// Prefaulting brings in the range asked for, at once, and nothing of the mapping beyond it.
TEST(OsSystem, PrefaultingARangeBringsInThatRangeAlone) {
  constexpr size_t bytes = size_t(64) << 20;
  constexpr size_t from = size_t(8) << 20, count = size_t(16) << 20;
  auto* block = static_cast<char*>(OsMapLargePages(bytes));
  ASSERT_NE(block, nullptr);
  const uint64_t before = OsGetResidentMemory();
  const bool done = OsPrefaultPages(block + from + 1, count - 2);
  const uint64_t after = OsGetResidentMemory();
  OsUnmapLargePages(block, bytes);
  if (!done) GTEST_SKIP() << "this system faults pages in as they are touched";
  EXPECT_GE(after - before, uint64_t(count)) << before << " -> " << after;
  EXPECT_LT(after - before, uint64_t(count) + (uint64_t(4) << 20)) << before << " -> " << after;
}

// A heap block shares its end pages with other blocks: faulting its range in leaves every byte of
// theirs, and of its own, as it was.
TEST(OsSystem, PrefaultingPartOfAHeapBlockChangesNoByte) {
  std::vector<unsigned char> heap(size_t(1) << 20);
  for (size_t i = 0; i < heap.size(); ++i) heap[i] = static_cast<unsigned char>(i * 7 + 3);
  const std::vector<unsigned char> was = heap;
  const bool done = OsPrefaultPages(heap.data() + 1001, (size_t(300) << 10) + 17);
  EXPECT_EQ(heap, was);
  if (!done) GTEST_SKIP() << "this system faults pages in as they are touched";
}

TEST(OsSystem, EnvironmentVariables) {
  std::string value;
  ASSERT_TRUE(OsSetEnvironmentVariable("ZDB_OS_TEST_VALUE", "a b"));
  ASSERT_TRUE(OsGetEnvironmentVariable("ZDB_OS_TEST_VALUE", value));
  EXPECT_EQ(value, "a b");
  ASSERT_TRUE(OsUnsetEnvironmentVariable("ZDB_OS_TEST_VALUE"));
  EXPECT_FALSE(OsGetEnvironmentVariable("ZDB_OS_TEST_VALUE", value));
}

TEST(OsSystem, ABackgroundThreadCanLowerItsPriority) {
  bool lowered = false;
  std::thread worker([&] { lowered = OsLowerCurrentThreadPriority(); });
  worker.join();
  EXPECT_TRUE(lowered);
}
