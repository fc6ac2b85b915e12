/*
 * Fixes the packed bitmap format byte by byte and checks that damaged input raises EReadError. A
 * version 2 body starts with the block size and the number of raw prefix bytes, followed by
 * packets. A packet's count byte with the high bit set precedes that many literal blocks; without
 * it, the one block that follows is repeated. The stream form puts a ten-byte header before the
 * body.
 */
#include <gtest/gtest.h>

#include <random>

#include "platform/rtl/Exceptions.h"
#include "uiBitmapPacking.h"

namespace {

std::vector<Byte> unpack(const std::vector<Byte>& body, Word version = 2) {
  return UnpackBitmapBlocks(body.data(), body.size(), version);
}

TEST(BitmapPacking, RoundTripsArbitraryDataForEveryBlockSize) {
  // A fixed seed keeps the data the same in each run.
  std::mt19937 random(7);
  for (Byte blockSize = 1; blockSize <= 4; ++blockSize) {
    // Includes empty input and sizes that are no multiple of the block size.
    for (size_t size : {0u, 1u, 2u, 3u, 5u, 17u, 1000u, 4099u}) {
      std::vector<Byte> data(size);
      // Mixed runs and noise, so both packet kinds and the run limit occur.
      for (size_t i = 0; i < size; ++i) data[i] = (i / 37) % 2 ? Byte(random() % 3) : Byte(i / 300);
      std::vector<Byte> packed = PackBitmapBlocks(data.data(), data.size(), blockSize);
      EXPECT_EQ(unpack(packed), data) << int(blockSize) << " " << size;
    }
  }
}

TEST(BitmapPacking, RunsSplitAtTheLimitAndLiteralsGiveBackTheirLastBlock) {
  std::vector<Byte> same(300 * 4);
  for (size_t i = 0; i < same.size(); ++i) same[i] = Byte(0x10 + i % 4);
  std::vector<Byte> packed = PackBitmapBlocks(same.data(), same.size(), 4);
  std::vector<Byte> expected = {4, 0};
  // 300 equal blocks split into 125 + 125 + 50, each packet holding its count and the four-byte
  // block.
  for (Byte count : {125, 125, 50}) expected.insert(expected.end(), {count, 0x10, 0x11, 0x12, 0x13});
  EXPECT_EQ(packed, expected);

  // X Y Z Z: a literal of X Y, then Z repeated twice.
  std::vector<Byte> xyzz = {'X', 'Y', 'Z', 'Z'};
  EXPECT_EQ(PackBitmapBlocks(xyzz.data(), 4, 1), (std::vector<Byte>{1, 0, 0x82, 'X', 'Y', 2, 'Z'}));
  // A lone last block is a literal of one.
  std::vector<Byte> aab = {'A', 'A', 'B'};
  EXPECT_EQ(PackBitmapBlocks(aab.data(), 3, 1), (std::vector<Byte>{1, 0, 2, 'A', 0x81, 'B'}));
}

TEST(BitmapPacking, SizeNotAMultipleOfTheBlockKeepsItsRawPrefix) {
  std::vector<Byte> data = {9, 8, 1, 2, 3, 1, 2, 3};
  std::vector<Byte> packed = PackBitmapBlocks(data.data(), data.size(), 3);
  // 8 bytes in blocks of 3 leave 2 over; these go first, unpacked, and the block 1 2 3 follows
  // with count 2.
  EXPECT_EQ(packed, (std::vector<Byte>{3, 2, 9, 8, 2, 1, 2, 3}));
  EXPECT_EQ(unpack(packed), data);
}

TEST(BitmapPacking, VersionOneIsSingleBytePacketsAndOtherVersionsGiveNothing) {
  // Version 1 has no block size or prefix count; the first byte is already a packet.
  EXPECT_EQ(unpack({0x82, 'a', 'b', 3, 'c'}, 1), (std::vector<Byte>{'a', 'b', 'c', 'c', 'c'}));
  EXPECT_TRUE(unpack({0x82, 'a', 'b'}, 3).empty());
}

TEST(BitmapPacking, CorruptBodiesFailCleanly) {
  const std::vector<std::vector<Byte>> bodies = {
      {4},                          // no R byte
      {0, 0},                       // block size 0
      {4, 3, 1, 2},                 // raw prefix past the end
      {2, 0, 0x83, 1, 2, 3, 4},     // literal of 3 blocks, 2 there
      {4, 0, 5, 1, 2},              // repeat without its whole block
  };
  for (const auto& body : bodies) EXPECT_THROW(unpack(body), EReadError);
  // A literal of five bytes with only one present.
  EXPECT_THROW(unpack({0x85, 'a'}, 1), EReadError);
}

TEST(BitmapPacking, StreamHeaderAndTruncation) {
  std::vector<Byte> data(50, 7);
  TMemoryStream stream;
  WritePackedBitmapData(&stream, data.data(), data.size(), 2);
  const Byte* raw = stream.Memory();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw + 4), 4), "XDBM");
  EXPECT_EQ(raw[8] | raw[9] << 8, 2);
  // The size field counts the body without the header. Here 25 equal two-byte blocks pack into 5
  // bytes (2, 0, 25, 7, 7), so the stream is 15 long.
  EXPECT_EQ(Int64(raw[0] | raw[1] << 8), stream.GetSize() - 10);

  stream.SetPosition(0);
  TMemoryStream unpacked;
  ASSERT_TRUE(ReadPackedBitmapData(&stream, unpacked));
  EXPECT_EQ(std::vector<Byte>(unpacked.Memory(), unpacked.Memory() + unpacked.GetSize()), data);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());

  // Every cut of the stream past the header fails cleanly.
  for (Int64 cut = 10; cut < stream.GetSize(); ++cut) {
    TBytesStream shorter(std::vector<Byte>(stream.Memory(), stream.Memory() + cut));
    EXPECT_THROW(ReadPackedBitmapData(&shorter, unpacked), EReadError) << cut;
  }
  // A size that claims more than there is, or a negative one.
  TBytesStream huge(std::vector<Byte>{0xFF, 0xFF, 0xFF, 0x7F, 'X', 'D', 'B', 'M', 2, 0, 1, 0});
  EXPECT_THROW(ReadPackedBitmapData(&huge, unpacked), EReadError);
  // The size field is signed: four 0xFF bytes are -1.
  TBytesStream negative(std::vector<Byte>{0xFF, 0xFF, 0xFF, 0xFF, 'X', 'D', 'B', 'M', 2, 0});
  EXPECT_THROW(ReadPackedBitmapData(&negative, unpacked), EReadError);
}

TEST(BitmapPacking, OtherDataIsLeftWhereItWas) {
  // One input is shorter than the header, the other long enough but without the mark.
  for (std::vector<Byte> bytes : {std::vector<Byte>{0, 0, 0, 0}, std::vector<Byte>(20, 'B')}) {
    TBytesStream stream(bytes);
    TMemoryStream unpacked;
    EXPECT_FALSE(ReadPackedBitmapData(&stream, unpacked));
    EXPECT_EQ(stream.GetPosition(), 0);
  }
}

}  // namespace
