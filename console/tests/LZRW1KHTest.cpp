/*
 * Checks the archive decompressor in three ways: on the output of the separate test compressor, on
 * hand-made blocks that it must refuse, and on randomly damaged blocks. The generators have fixed
 * seeds, so a failing case comes back on the next run.
 */
#include "console/LZRW1KH.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "console/tests/Lzrw1KhCompressor.h"

namespace {

using Bytes = std::vector<Byte>;

TEST(LZRW1KH, ExpandsWhatAnIndependentCompressorMade) {
  std::mt19937 rng(11);
  Bytes text;
  const char* words[] = {"alpha ", "beta ", "gamma ", "delta "};
  // The last pass starts below 20000 and adds at most 6 + 339 bytes, so the text fits the
  // 32768-byte output.
  while (text.size() < 20000) {
    const char* w = words[rng() % 4];
    text.insert(text.end(), w, w + std::char_traits<char>::length(w));
    if (rng() % 50 == 0) text.insert(text.end(), 40 + rng() % 300, static_cast<Byte>(rng()));
  }
  Bytes packed = Lzrw1KhCompress(text);
  ASSERT_LT(packed.size(), text.size());
  Bytes out(32768);
  Integer n = Lzrw1KhDecompress(packed.data(), out.data(), static_cast<Integer>(packed.size()), 32768);
  ASSERT_EQ(n, static_cast<Integer>(text.size()));
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ(out, text);

  // A first byte of 128 marks a stored block: only the three bytes after it count as output, hence
  // 3.
  Bytes raw{128, 'a', 'b', 'c'};
  EXPECT_EQ(Lzrw1KhDecompress(raw.data(), out.data(), 4, 32768), 3);
}

// In the first case 0x00 0x10 is a copy from 1 byte back, 3 bytes long, when nothing has been
// written yet.
TEST(LZRW1KH, RefusesBlocksThatReachOutsideTheOutput) {
  Bytes out(32768);
  struct Case {
    const char* what;
    Bytes block;
  } cases[] = {
      // Byte 0 is the flag, bytes 1 and 2 the control word: one set bit.
      {"copy before the output's start", {0x00, 0x80, 0x00, 0x00, 0x10}},
      {"run past 32,768", {0x00, 0x80, 0x00, 0x00, 0x7F, 0xF1, 'x'}},
      {"copy item cut short", {0x00, 0x80, 0x00, 0x01}},
      {"run item cut short", {0x00, 0x80, 0x00, 0x00, 0x01}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lzrw1KhDecompress(c.block.data(), out.data(), static_cast<Integer>(c.block.size()), 32768), -1)
        << c.what;
  // Runs and copies that add up past 32,768.
  Bytes big = Lzrw1KhCompress(Bytes(40000, 'z'));
  EXPECT_EQ(Lzrw1KhDecompress(big.data(), out.data(), static_cast<Integer>(big.size()), 32768), -1);
}

// Mutated blocks never read or write outside their buffers (the sanitizers
// watch); every result is -1 or within the output's room.
TEST(LZRW1KH, FuzzedBlocksStayInBounds) {
  std::mt19937 rng(47);
  Bytes seed;
  // Every 200th letter is raised by one, which breaks up the period of 9.
  for (int i = 0; i < 3000; ++i) seed.push_back(static_cast<Byte>("abcabcabd"[i % 9] + (i % 200 == 0)));
  Bytes packed = Lzrw1KhCompress(seed);
  for (int round = 0; round < 3000; ++round) {
    Bytes block = packed;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) block[rng() % block.size()] = static_cast<Byte>(rng());
    if (rng() % 4 == 0) block.resize(1 + rng() % block.size());
    Integer cap = rng() % 2 ? 32768 : static_cast<Integer>(rng() % 4096);
    // out has exactly cap bytes, so one byte too many is already outside the buffer; cap may be 0.
    Bytes out(static_cast<size_t>(cap));
    Integer n = Lzrw1KhDecompress(block.data(), out.data(), static_cast<Integer>(block.size()), cap);
    ASSERT_TRUE(n == -1 || (n >= 0 && n <= cap)) << round;
  }
}

}  // namespace
