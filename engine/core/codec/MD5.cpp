#include "engine/core/codec/MD5.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace detail {
namespace {

constexpr uint32_t kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

template <int I>
[[gnu::always_inline]] inline void Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x) {
  constexpr int round = I / 16;
  constexpr int g = round == 0 ? I : round == 1 ? (5 * I + 1) % 16 : round == 2 ? (3 * I + 5) % 16 : (7 * I) % 16;
  uint32_t f;
  if constexpr (round == 0)
    f = (b & c) | (~b & d);
  else if constexpr (round == 1)
    f = (b & d) | (c & ~d);
  else if constexpr (round == 2)
    f = b ^ c ^ d;
  else
    f = c ^ (b | ~d);
  const uint32_t next = b + Rotl(a + f + kSine[I] + x[g], kShift[round][I % 4]);
  a = d;
  d = c;
  c = b;
  b = next;
}

template <size_t... I>
[[gnu::always_inline]] inline void Steps(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t* x,
                                         std::index_sequence<I...>) {
  (Step<int(I)>(a, b, c, d, x), ...);
}

struct TMD5State {
  uint32_t State[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  uint64_t BitCount = 0;
  Byte Buffer[64] = {};
  size_t Used = 0;

  void Transform(const Byte* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
      x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
             uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
    // Unrolled at compile time: each record's digest goes through here on every write.
    Steps(a, b, c, d, x, std::make_index_sequence<64>());
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
  }

  void Update(const Byte* data, size_t count) {
    BitCount += uint64_t(count) * 8;
    if (Used > 0) {
      size_t take = std::min(count, sizeof(Buffer) - Used);
      std::memcpy(Buffer + Used, data, take);
      Used += take;
      data += take;
      count -= take;
      if (Used < sizeof(Buffer)) return;
      Transform(Buffer);
      Used = 0;
    }
    for (; count >= 64; data += 64, count -= 64) Transform(data);
    std::memcpy(Buffer, data, count);
    Used = count;
  }

  TMD5Digest Finish() {
    const uint64_t bits = BitCount;
    Byte pad[72] = {0x80};
    size_t padLen = (Used < 56) ? 56 - Used : 120 - Used;
    for (int i = 0; i < 8; ++i) pad[padLen + i] = Byte(bits >> (8 * i));
    Update(pad, padLen + 8);
    TMD5Digest digest;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) digest[i * 4 + j] = Byte(State[i] >> (8 * j));
    return digest;
  }
};

}  // namespace
}  // namespace detail

TMD5Digest MD5DigestOfBuffer(const void* data, size_t count) {
  detail::TMD5State state;
  if (count > 0) state.Update(static_cast<const Byte*>(data), count);
  return state.Finish();
}

TMD5Digest MD5DigestOfString(const String& text) { return MD5DigestOfBuffer(text.data(), text.size()); }

bool SameDigest(const TMD5Digest& a, const TMD5Digest& b) { return a == b; }

String DigestToHex(const TMD5Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  String text;
  for (Byte b : digest) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}
