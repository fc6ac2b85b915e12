/*
 * Drives the memory, bytes and string streams through the read, write, seek and copy calls they
 * share. The plain Read and Write report a short transfer by their count, while the buffer calls
 * and CopyFrom raise. Position carries over from one step to the next, so the expected numbers
 * depend on the order of the calls.
 */
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

TEST(Streams, MemoryStreamReadWriteSeekAndSize) {
  TMemoryStream m;
  EXPECT_EQ(m.Write("hello", 5), 5);
  EXPECT_EQ(m.GetPosition(), 5);
  EXPECT_EQ(m.GetSize(), 5);
  EXPECT_EQ(m.Seek(-2, soEnd), 3);
  char buf[8] = {};
  EXPECT_EQ(m.Read(buf, 8), 2);  // short read at the end
  EXPECT_EQ(String(buf, 2), "lo");
  EXPECT_EQ(m.Read(buf, 1), 0);

  // Writing past the end fills the gap with zeros.
  m.SetPosition(7);
  m.WriteBuffer("!", 1);
  EXPECT_EQ(m.GetSize(), 8);
  EXPECT_EQ(m.Memory()[5], 0);
  EXPECT_EQ(m.Memory()[7], '!');

  // Shrinking below the position pulls it back, here from 8 to 2.
  m.SetSize(2);
  EXPECT_EQ(m.GetPosition(), 2);
  m.Seek(-5, soCurrent);  // before the start: nothing is read or written
  EXPECT_EQ(m.Read(buf, 1), 0);
  EXPECT_EQ(m.Write("x", 1), 0);
}

TEST(Streams, BufferCallsRaiseOnShortTransfers) {
  TMemoryStream m;
  m.WriteBuffer("abc", 3);
  m.SetPosition(1);
  char buf[4];
  // From position 1 just two of the three bytes asked for are left.
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  try {
    m.SetPosition(0);
    m.ReadBuffer(buf, 4);
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  m.SetPosition(-1);
  EXPECT_THROW(m.WriteBuffer("x", 1), EWriteError);
}

TEST(Streams, CopyFromAndTextStreams) {
  TStringStream src("0123456789");
  TBytesStream dst;
  src.SetPosition(4);
  EXPECT_EQ(dst.CopyFrom(&src, 3), 3);
  EXPECT_EQ(String(dst.Bytes().begin(), dst.Bytes().end()), "456");
  EXPECT_EQ(dst.CopyFrom(&src, 0), 10);  // 0: all of the source from its start
  EXPECT_EQ(dst.GetSize(), 13);
  src.SetPosition(8);
  // From position 8 of 10 only two bytes remain, fewer than the five asked for.
  EXPECT_THROW(dst.CopyFrom(&src, 5), EReadError);

  TStringStream s;
  s.WriteString("abc");
  s.SetPosition(1);
  EXPECT_EQ(s.ReadString(10), "bc");
  EXPECT_EQ(s.DataString(), "abc");

  TMemoryStream loaded;
  // The source is no longer at its start, yet all ten bytes arrive, so loading rewinds it first.
  loaded.LoadFromStream(&src);
  EXPECT_EQ(loaded.GetSize(), 10);
  EXPECT_EQ(loaded.GetPosition(), 0);
}
