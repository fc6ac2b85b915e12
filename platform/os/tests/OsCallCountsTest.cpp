#include <gtest/gtest.h>

#include "platform/os/OsCallCounts.h"
#include "platform/os/OsFile.h"
#include "platform/os/testsupport/TestFolder.h"

namespace {

// Counting left as it was found, whatever the test does.
struct TCounting {
  TCounting() { OsSetCallCounting(true); }
  ~TCounting() { OsSetCallCounting(false); }
};

}  // namespace

TEST(OsCallCounts, EachSystemCallOfAFileCountsOnceAndMappedReadsNone) {
  TestFolder dir;
  OsFile f, other;
  ASSERT_TRUE(f.Open(dir / "a.dat", OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone));
  ASSERT_TRUE(other.Open(dir / "a.dat", OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  char buffer[8] = {};
  {
    TCounting counting;
    const OsCallCounts before = OsGetCallCounts();
    ASSERT_EQ(f.WriteAt(0, "12345678", 8), 8);
    ASSERT_EQ(f.ReadAt(0, buffer, 8), 8);
    ASSERT_EQ(f.ReadAt(8, buffer, 8), 0);  // at the end: still one call
    ASSERT_TRUE(f.Lock(100, 1));
    EXPECT_FALSE(other.Lock(100, 1));  // refused: an attempt all the same
    ASSERT_TRUE(f.Unlock(100, 1));
    ASSERT_TRUE(f.Flush());
    ASSERT_EQ(f.GetSize(), 8);
    ASSERT_TRUE(f.Map(8));
    ASSERT_EQ(f.ReadAt(0, buffer, 8), 8);
    const OsCallCounts used = OsGetCallCounts() - before;
    EXPECT_EQ(used.Writes, 1u);
    EXPECT_EQ(used.Reads, 2u);
    EXPECT_EQ(used.Locks, 3u);
    EXPECT_EQ(used.Syncs, 1u);
    EXPECT_EQ(used.Sizes, 1u);
  }
  const OsCallCounts off = OsGetCallCounts();
  f.Unmap();
  ASSERT_EQ(f.ReadAt(0, buffer, 8), 8);
  ASSERT_TRUE(f.Lock(100, 1));
  const OsCallCounts after = OsGetCallCounts() - off;
  EXPECT_EQ(after.Reads + after.Locks, 0u);
}
