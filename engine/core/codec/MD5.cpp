#include "engine/core/codec/MD5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Compiler.h"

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

// W is a word, or a vector of words that runs several digests side by side.
template <int I, class W>
[[gnu::always_inline]] inline void Step(W& a, W& b, W& c, W& d, const W* x) {
  constexpr int round = I / 16;
  constexpr int g = round == 0 ? I : round == 1 ? (5 * I + 1) % 16 : round == 2 ? (3 * I + 5) % 16 : (7 * I) % 16;
  constexpr int shift = kShift[round][I % 4];
  // The selections in their three-operation forms: the same bits as (b & c) | (~b & d) and
  // (b & d) | (c & ~d).
  W f;
  if constexpr (round == 0)
    f = d ^ (b & (c ^ d));
  else if constexpr (round == 1)
    f = c ^ (d & (b ^ c));
  else if constexpr (round == 2)
    f = b ^ c ^ d;
  else
    f = c ^ (b | ~d);
  const W sum = a + f + kSine[I] + x[g];
  const W next = b + ((sum << shift) | (sum >> (32 - shift)));
  a = d;
  d = c;
  c = b;
  b = next;
}

template <class W, size_t... I>
[[gnu::always_inline]] inline void Steps(W& a, W& b, W& c, W& d, const W* x, std::index_sequence<I...>) {
  (Step<int(I)>(a, b, c, d, x), ...);
}

void Transform(uint32_t* state, const Byte* block) {
  uint32_t x[16];
  // Byte by byte, the compiler shuffles the words into place with vector code that costs more
  // than the rounds' own loads.
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(x, block, sizeof x);
  else
    for (int i = 0; i < 16; ++i) x[i] = LoadU32(block + i * 4);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Unrolled at compile time: each record's digest goes through here on every write.
  Steps(a, b, c, d, x, std::make_index_sequence<64>());
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// Several messages at a time, one in each lane of a vector: the rounds of their digests run side
// by side in the same instructions.
typedef uint32_t TLanes __attribute__((vector_size(16)));

template <class TL>
[[gnu::always_inline]] inline void LaneRounds(TL* state, const TL* x) {
  TL a = state[0], b = state[1], c = state[2], d = state[3];
  Steps(a, b, c, d, x, std::make_index_sequence<64>());
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// blocks[lane] points at each lane's 64-byte block.
template <class TL, size_t Lanes>
[[gnu::always_inline]] inline void LaneTransform(TL* state, const Byte* const* blocks) {
  TL x[16];
  for (int w = 0; w < 16; ++w)
    for (size_t lane = 0; lane < Lanes; ++lane) x[w][lane] = LoadU32(blocks[lane] + w * 4);
  LaneRounds(state, x);
}

template <class TL, size_t Lanes>
[[gnu::always_inline]] inline void DigestsInLanes(const Byte* const* buffers, size_t count, size_t length,
                                                  TMD5Digest* digests) {
  const size_t whole = length / 64 * 64;
  const size_t rest = length - whole;
  const size_t last = rest < 56 ? 64 : 128;
  // The tail's bytes past the message (the end mark, zeros, the bit count) are the same in every
  // lane: their words are taken from here once, and only the message's words are gathered.
  Byte shared[128] = {};
  shared[rest] = 0x80;
  StoreU64(shared + last - 8, uint64_t(length) * 8);
  for (size_t first = 0; first < count; first += Lanes) {
    const size_t lanes = std::min(Lanes, count - first);
    // Lanes past the last buffer repeat the first; their digests are dropped.
    const Byte* in[Lanes];
    for (size_t lane = 0; lane < Lanes; ++lane) in[lane] = buffers[first + (lane < lanes ? lane : 0)];
    TL state[4] = {TL{} + 0x67452301u, TL{} + 0xEFCDAB89u, TL{} + 0x98BADCFEu, TL{} + 0x10325476u};
    const Byte* blocks[Lanes];
    for (size_t at = 0; at < whole; at += 64) {
      for (size_t lane = 0; lane < Lanes; ++lane) blocks[lane] = in[lane] + at;
      LaneTransform<TL, Lanes>(state, blocks);
    }
    for (size_t at = 0; at < last; at += 64) {
      TL x[16];
      for (size_t w = 0; w < 16; ++w) {
        const size_t from = at + w * 4;
        if (from >= rest) {
          x[w] = TL{} + LoadU32(shared + from);
        } else if (from + 4 <= rest) {
          for (size_t lane = 0; lane < Lanes; ++lane) x[w][lane] = LoadU32(in[lane] + whole + from);
        } else {
          // The word the message ends in: its last bytes, then the end mark.
          for (size_t lane = 0; lane < Lanes; ++lane) {
            Byte word[4];
            std::memcpy(word, shared + from, 4);
            for (size_t i = 0; from + i < rest; ++i) word[i] = in[lane][whole + from + i];
            x[w][lane] = LoadU32(word);
          }
        }
      }
      LaneRounds(state, x);
    }
    for (size_t lane = 0; lane < lanes; ++lane)
      for (size_t i = 0; i < 4; ++i) StoreU32(digests[first + lane].data() + i * 4, state[i][lane]);
  }
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
// Eight lanes where the processor has 256-bit integer vectors. Not on Windows: the compiler there
// cannot align the stack for 256-bit spills.
typedef uint32_t TWideLanes __attribute__((vector_size(32)));

ZDB_TARGET_AVX2 void DigestsInWideLanes(const Byte* const* buffers, size_t count, size_t length,
                                        TMD5Digest* digests) {
  DigestsInLanes<TWideLanes, 8>(buffers, count, length, digests);
}

bool HasWideLanes() {
  static const bool has = CpuHasAvx2();
  return has;
}
#endif

}  // namespace
}  // namespace detail

TMD5Digest MD5DigestOfBuffer(const void* data, size_t count) {
  uint32_t state[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  const Byte* bytes = static_cast<const Byte*>(data);
  const size_t whole = count / 64 * 64;
  for (size_t at = 0; at < whole; at += 64) detail::Transform(state, bytes + at);
  // The rest, the end mark and the bit count in one or two last blocks, built in place: a
  // record's digest is mostly these blocks alone.
  const size_t rest = count - whole;
  Byte tail[128] = {};
  if (rest > 0) std::memcpy(tail, bytes + whole, rest);
  tail[rest] = 0x80;
  const size_t last = rest < 56 ? 64 : 128;
  StoreU64(tail + last - 8, uint64_t(count) * 8);
  detail::Transform(state, tail);
  if (last == 128) detail::Transform(state, tail + 64);
  TMD5Digest digest;
  for (size_t i = 0; i < 4; ++i) StoreU32(digest.data() + i * 4, state[i]);
  return digest;
}

void MD5DigestsOfBuffers(const Byte* const* buffers, size_t count, size_t length, TMD5Digest* digests) {
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
  if (count > 4 && detail::HasWideLanes()) {
    detail::DigestsInWideLanes(buffers, count, length, digests);
    return;
  }
#endif
  detail::DigestsInLanes<detail::TLanes, 4>(buffers, count, length, digests);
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
