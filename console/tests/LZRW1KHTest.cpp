#include "console/LZRW1KH.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<Byte>;

// An independent LZRW1-KH compressor: greedy matches of 3..18 bytes within
// 4,095 bytes back, runs of 16 or more equal bytes as run items.
Bytes Compress(const Bytes& in) {
  Bytes out{0, 0, 0};
  size_t control = 1;
  int bits = 0;
  uint16_t word = 0;
  auto flush = [&](bool last) {
    if (bits == 16 || (last && bits > 0)) {
      word = static_cast<uint16_t>(word << (16 - bits));
      out[control] = static_cast<Byte>(word >> 8);
      out[control + 1] = static_cast<Byte>(word);
      if (!last) {
        control = out.size();
        out.push_back(0);
        out.push_back(0);
      }
      bits = 0;
      word = 0;
    }
  };
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && in[i + run] == in[i] && run < 16 + 0xFFFF) ++run;
    if (run >= 16) {
      word = static_cast<uint16_t>((word << 1) | 1);
      size_t n = run - 16;
      out.insert(out.end(), {0, static_cast<Byte>(n >> 8), static_cast<Byte>(n), in[i]});
      i += run;
    } else {
      size_t best = 0, bestOff = 0;
      for (size_t off = 1; off <= std::min<size_t>(i, 4095); ++off) {
        size_t len = 0;
        while (len < 18 && i + len < in.size() && in[i + len] == in[i + len - off]) ++len;
        if (len > best) best = len, bestOff = off;
      }
      if (best >= 3) {
        word = static_cast<uint16_t>((word << 1) | 1);
        out.push_back(static_cast<Byte>(bestOff >> 4));
        out.push_back(static_cast<Byte>(((bestOff & 15) << 4) | (best - 3)));
        i += best;
      } else {
        word = static_cast<uint16_t>(word << 1);
        out.push_back(in[i++]);
      }
    }
    ++bits;
    if (i < in.size()) flush(false);
  }
  flush(true);
  return out;
}

TEST(LZRW1KH, ExpandsWhatAnIndependentCompressorMade) {
  std::mt19937 rng(11);
  Bytes text;
  const char* words[] = {"alpha ", "beta ", "gamma ", "delta "};
  while (text.size() < 20000) {
    const char* w = words[rng() % 4];
    text.insert(text.end(), w, w + std::char_traits<char>::length(w));
    if (rng() % 50 == 0) text.insert(text.end(), 40 + rng() % 300, static_cast<Byte>(rng()));
  }
  Bytes packed = Compress(text);
  ASSERT_LT(packed.size(), text.size());
  Bytes out(32768);
  Integer n = Lzrw1KhDecompress(packed.data(), out.data(), static_cast<Integer>(packed.size()), 32768);
  ASSERT_EQ(n, static_cast<Integer>(text.size()));
  out.resize(static_cast<size_t>(n));
  EXPECT_EQ(out, text);

  Bytes raw{128, 'a', 'b', 'c'};
  EXPECT_EQ(Lzrw1KhDecompress(raw.data(), out.data(), 4, 32768), 3);
}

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
  Bytes big = Compress(Bytes(40000, 'z'));
  EXPECT_EQ(Lzrw1KhDecompress(big.data(), out.data(), static_cast<Integer>(big.size()), 32768), -1);
}

// Mutated blocks never read or write outside their buffers (the sanitizers
// watch); every result is -1 or within the output's room.
TEST(LZRW1KH, FuzzedBlocksStayInBounds) {
  std::mt19937 rng(47);
  Bytes seed;
  for (int i = 0; i < 3000; ++i) seed.push_back(static_cast<Byte>("abcabcabd"[i % 9] + (i % 200 == 0)));
  Bytes packed = Compress(seed);
  for (int round = 0; round < 3000; ++round) {
    Bytes block = packed;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) block[rng() % block.size()] = static_cast<Byte>(rng());
    if (rng() % 4 == 0) block.resize(1 + rng() % block.size());
    Integer cap = rng() % 2 ? 32768 : static_cast<Integer>(rng() % 4096);
    Bytes out(static_cast<size_t>(cap));
    Integer n = Lzrw1KhDecompress(block.data(), out.data(), static_cast<Integer>(block.size()), cap);
    ASSERT_TRUE(n == -1 || (n >= 0 && n <= cap)) << round;
  }
}

}  // namespace
