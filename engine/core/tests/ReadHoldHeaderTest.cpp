// Sessions compare their header with the one noted under a read hold while another session notes
// the next hold's: a compare never takes one hold's header for another's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/storage/ReadHoldHeader.h"

TEST(ReadHoldHeader, ACompareDuringANoteNeverMatchesAMixOfTwoHolds) {
  TReadHoldHeader noted;
  const std::vector<Byte> a(TableHeaderSize, 0x11), b(TableHeaderSize, 0x22);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop.load()) {
      noted.Note(1, a.data());
      noted.Note(2, b.data());
    }
  });
  int wrong = 0;
  for (int i = 0; i < 100000; ++i)
    if (noted.Matches(1, b.data()) || noted.Matches(2, a.data())) ++wrong;
  stop = true;
  writer.join();
  EXPECT_EQ(wrong, 0);
  noted.Note(3, a.data());
  EXPECT_TRUE(noted.Matches(3, a.data()));
  EXPECT_FALSE(noted.Matches(3, b.data()));
  EXPECT_FALSE(noted.Matches(2, a.data()));
}
