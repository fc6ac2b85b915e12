#include <gtest/gtest.h>

#include "platform/os/OsCallCounts.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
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

// A missing name is searched for under another spelling (a listing of its folder); a name the
// process made itself is not, and a name that is there as given costs one status query.
TEST(OsCallCounts, MadeNamesAreNeverSearchedFor) {
  TestFolder dir;
  OsFile made;
  ASSERT_TRUE(made.Open(dir / "Made.tmp", OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone));
  TCounting counting;
  const auto cost = [](const auto& step) {
    const OsCallCounts before = OsGetCallCounts();
    step();
    return OsGetCallCounts() - before;
  };
  EXPECT_EQ(cost([&] { EXPECT_FALSE(OsFileExistsExact(dir / "1.tmp")); }).Listings, 0u);
  OsFile created;
  EXPECT_EQ(cost([&] {
              ASSERT_TRUE(created.Open(dir / "2.tmp", OsOpenMode::CreateNew, OsAccess::ReadWrite,
                                       OsShare::Exclusive, OS_FILE_EXACT_NAME));
            }).Listings,
            0u);
  EXPECT_TRUE(OsFileExistsExact(dir / "2.tmp"));
#ifndef _WIN32
  // The system answers the Windows build's queries whatever the case: only this build searches.
  EXPECT_EQ(cost([&] { EXPECT_FALSE(OsFileExists(dir / "3.tmp")); }).Listings, 1u);
  EXPECT_EQ(cost([&] { EXPECT_TRUE(OsFileExists(dir / "Made.tmp")); }).Lookups, 1u);
  EXPECT_EQ(cost([&] { EXPECT_FALSE(OsFileExistsExact(dir / "1.tmp")); }).Lookups, 1u);
  EXPECT_TRUE(OsFileExists(dir / "MADE.TMP"));
  EXPECT_FALSE(OsFileExistsExact(dir / "MADE.TMP"));
#endif
}
