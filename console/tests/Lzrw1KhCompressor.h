/*
 * Packs bytes into one block: a flag byte of 0, then groups of a 16-bit control word and up to 16
 * items. A set control bit marks a copy or run item, a clear one a literal byte. Items go straight
 * to the output, while their bits gather in word until flush stores them in the slot reserved
 * ahead of the group.
 */
#pragma once
// An independent LZRW1-KH compressor for the tests of the legacy archive
// format: greedy matches of 3..18 bytes within 4,095 bytes back, and runs of
// 16 or more equal bytes as run items.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/rtl/Types.h"

inline std::vector<Byte> Lzrw1KhCompress(const std::vector<Byte>& in) {
  std::vector<Byte> out{0, 0, 0};
  size_t control = 1;
  int bits = 0;
  uint16_t word = 0;
  auto flush = [&](bool last) {
    if (bits == 16 || (last && bits > 0)) {
      // A short last group is moved to the top bits: 5 items shift left by 11.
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
      // Nearer offsets win ties. A match may run on past i, as with offset 3 and length 18, so it
      // has to be expanded byte by byte.
      for (size_t off = 1; off <= std::min<size_t>(i, 4095); ++off) {
        size_t len = 0;
        while (len < 18 && i + len < in.size() && in[i + len] == in[i + len - off]) ++len;
        if (len > best) best = len, bestOff = off;
      }
      if (best >= 3) {
        word = static_cast<uint16_t>((word << 1) | 1);
        // Offset 300 and length 10 give 0x12 and 0xC7.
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

