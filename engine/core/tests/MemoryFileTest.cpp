// In-memory files: pages, positions, the size limit, truncation and range locks.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/file/MemoryFile.h"
#include "engine/core/testsupport/FileResultChecks.h"

namespace {

// Consecutive values make a shifted or swapped byte show up in a comparison, which a constant fill
// would hide.
std::vector<Byte> Bytes(size_t count, Byte first) {
  std::vector<Byte> bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

}  // namespace

TEST(MemoryFile, WriteAcrossAPageBoundaryReadsBack) {
  TMemoryFile file(Engine(), "m.dat");
  const Integer h = ValueOf(file.CreateFile());
  ASSERT_GT(h, 0);
  const std::vector<Byte> data = Bytes(10, 1);
  // With 65536-byte pages, 6 of the 10 bytes land at 65530..65535 in the first page and 4 in the
  // second. The size becomes 65540, while the allocation counts two whole pages.
  EXPECT_EQ(ValueOf(file.Seek(h, 0, 65530)), 65530);
  EXPECT_EQ(ValueOf(file.Write(h, data.data(), 10)), 10);
  EXPECT_EQ(ValueOf(file.GetSize()), 65540);
  EXPECT_EQ(file.GetAllocated(), 2 * 65536);

  // The buffer is larger than what is left, so the read has to stop at the file size and report
  // 10, though the second page goes on.
  std::vector<Byte> back(16, 0xEE);
  ValueOf(file.Seek(h, 0, 65530));
  EXPECT_EQ(ValueOf(file.Read(h, back.data(), 16)), 10);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));

  // The bytes before the write read as zeros; past the end nothing arrives.
  std::vector<Byte> head(4, 0xEE);
  ValueOf(file.Seek(h, 0, 100));
  EXPECT_EQ(ValueOf(file.Read(h, head.data(), 4)), 4);
  EXPECT_EQ(head, std::vector<Byte>(4, 0));
  ValueOf(file.Seek(h, 0, 70000));
  EXPECT_EQ(ValueOf(file.Read(h, back.data(), 4)), 0);
}

TEST(MemoryFile, SeekOriginsAndUnknownHandles) {
  TMemoryFile file(Engine(), "m.dat");
  const Integer h = ValueOf(file.CreateFile());
  const std::vector<Byte> data = Bytes(100, 0);
  ValueOf(file.Write(h, data.data(), 100));
  // Origin 2 counts from the end (100 - 4 = 96), origin 1 from the current position (96 - 6 = 90)
  // and origin 0 from the start. Each expectation builds on the position left by the one before.
  EXPECT_EQ(ValueOf(file.Seek(h, 2, -4)), 96);
  EXPECT_EQ(ValueOf(file.Seek(h, 1, -6)), 90);
  EXPECT_EQ(ValueOf(file.Seek(h, 0, 7)), 7);
  Byte b = 0;
  // 7 - 8 gives -1, which the seek reports and keeps as the position; it is the following read and
  // write that transfer nothing.
  EXPECT_EQ(ValueOf(file.Seek(h, 1, -8)), -1);
  EXPECT_EQ(ValueOf(file.Read(h, &b, 1)), 0);  // negative position
  EXPECT_EQ(ValueOf(file.Write(h, &b, 1)), 0);
  // h is the only handle open, so h + 1 is unknown: calls on it return 0 and leave the size at
  // 100.
  EXPECT_EQ(ValueOf(file.Seek(h + 1, 0, 5)), 0);
  EXPECT_EQ(ValueOf(file.Read(h + 1, &b, 1)), 0);
  EXPECT_EQ(ValueOf(file.Write(h + 1, &b, 1)), 0);
  EXPECT_EQ(ValueOf(file.GetSize()), 100);
}

TEST(MemoryFile, HandlesKeepTheirOwnPositionsAndIdsAreNotReused) {
  TMemoryFile file(Engine(), "m.dat");
  const Integer a = ValueOf(file.CreateFile());
  const Integer b = ValueOf(file.OpenFile());
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  const std::vector<Byte> data = Bytes(8, 10);
  ValueOf(file.Write(a, data.data(), 8));
  Byte first = 0;
  // The write through a moved only a's position to 8; b still stands at 0 and reads the first
  // byte, 10.
  EXPECT_EQ(ValueOf(file.Read(b, &first, 1)), 1);
  EXPECT_EQ(first, 10);
  file.Close(a);
  file.Close(a);  // unknown id: ignored
  EXPECT_EQ(file.GetHandleCount(), 1);
  // Handle 1 is closed by now, yet the next id is 3, so a stale id can't come to mean a newer
  // handle.
  EXPECT_EQ(ValueOf(file.OpenFile()), 3);
}

TEST(MemoryFile, SizeLimitRefusesTheWriteAndKeepsTheFile) {
  TMemoryFile file(Engine(), "m.dat");
  const Integer h = ValueOf(file.CreateFile());
  const std::vector<Byte> data = Bytes(10, 0);
  ValueOf(file.Write(h, data.data(), 10));
  // Ten bytes from MaxSize - 5 would end 5 past the limit. The write is refused whole, not cut to
  // the 5 that fit, and neither size nor allocation changes.
  ValueOf(file.Seek(h, 0, TMemoryFile::MaxSize - 5));
  EXPECT_EQ(ValueOf(file.Write(h, data.data(), 10)), 0);
  EXPECT_EQ(ValueOf(file.GetSize()), 10);
  EXPECT_EQ(file.GetAllocated(), 65536);
}

TEST(MemoryFile, TruncationThenGrowthReadsZeros) {
  TMemoryFile file(Engine(), "m.dat");
  const Integer h = ValueOf(file.CreateFile());
  const std::vector<Byte> data(100, 0xAB);
  ValueOf(file.Write(h, data.data(), 100));
  ValueOf(file.Seek(h, 0, 50));
  // A write of zero bytes sets the end of the file to the handle's position, here 50, and needs no
  // buffer.
  EXPECT_EQ(ValueOf(file.Write(h, nullptr, 0)), 0);
  EXPECT_EQ(ValueOf(file.GetSize()), 50);
  EXPECT_EQ(file.GetAllocated(), 65536);  // pages are kept
  // Writing at 99 makes the size 100 again. Bytes 50..98 lie in a page that once held 0xAB there,
  // so the old content must not come back; the last byte read is the new 0x11 and is left out of
  // the comparison.
  Byte tail = 0x11;
  ValueOf(file.Seek(h, 0, 99));
  ValueOf(file.Write(h, &tail, 1));
  std::vector<Byte> back(50, 0xEE);
  ValueOf(file.Seek(h, 0, 50));
  EXPECT_EQ(ValueOf(file.Read(h, back.data(), 50)), 50);
  EXPECT_EQ(std::vector<Byte>(back.begin(), back.end() - 1), std::vector<Byte>(49, 0));

  // Ending the file beyond its size grows it with zeros; at 0 the pages go.
  ValueOf(file.Seek(h, 0, 200000));
  EXPECT_EQ(ValueOf(file.Write(h, nullptr, 0)), 0);
  EXPECT_EQ(ValueOf(file.GetSize()), 200000);
  ValueOf(file.Seek(h, 0, 199990));
  EXPECT_EQ(ValueOf(file.Read(h, back.data(), 50)), 10);
  ValueOf(file.Seek(h, 0, 0));
  ValueOf(file.Write(h, nullptr, 0));
  EXPECT_EQ(ValueOf(file.GetSize()), 0);
  EXPECT_EQ(file.GetAllocated(), 0);
}

TEST(MemoryFile, RangeLocks) {
  TMemoryFile file(Engine(), "m.dat");
  struct Step {
    bool lock;
    Int64 offset, length;
    bool expected;
  };
  // Ranges exclude their end: 95 with length 6 reaches byte 100 and collides, while 90 with length
  // 10 stops at 99 and fits. An unlock goes by the start offset alone: 105 fails inside a held
  // range, but 100 succeeds even with length 999.
  const Step steps[] = {
      {true, 100, 10, true},   {true, 100, 10, false}, {true, 105, 10, false}, {true, 95, 6, false},
      {true, 110, 1, true},    {true, 90, 10, true},   {false, 105, 1, false}, {false, 100, 999, true},
      {true, 105, 5, true},    {false, 100, 10, false},
  };
  for (const Step& s : steps) {
    // Both calls take the length before the offset, the reverse of the order in Step.
    const bool got = (s.lock ? file.LockRegion(s.length, s.offset) : file.UnlockRegion(s.length, s.offset)).Ok();
    EXPECT_EQ(got, s.expected) << (s.lock ? "lock " : "unlock ") << s.offset << "," << s.length;
  }
}
