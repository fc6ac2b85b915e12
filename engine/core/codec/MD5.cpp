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

// n bytes, n under 64, without a call: whole words, then the last word again where they overlap.
[[gnu::always_inline]] inline void CopyFew(Byte* to, const Byte* from, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 <= n; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// The words of one row of lanes, a vector's worth.
template <class TL>
constexpr size_t RowWords = sizeof(TL) / 4;

// rows[lane] holds RowWords consecutive words of that lane's message; out[w] gets word w of every
// lane.
template <class TL, size_t Lanes>
[[gnu::always_inline]] inline void TransposeRows(const TL* rows, TL* out) {
#if defined(__GNUC__) && !defined(__clang__)
  if constexpr (Lanes == 8 && RowWords<TL> == 8) {
    // Pairs of words, then pairs of pairs, then halves: three rounds of shuffles.
    TL t[8], u[8];
    for (size_t i = 0; i < 8; i += 2) {
      t[i] = __builtin_shuffle(rows[i], rows[i + 1], TL{0, 8, 1, 9, 4, 12, 5, 13});
      t[i + 1] = __builtin_shuffle(rows[i], rows[i + 1], TL{2, 10, 3, 11, 6, 14, 7, 15});
    }
    for (size_t i = 0; i < 8; i += 4)
      for (size_t j = 0; j < 2; ++j) {
        u[i + j * 2] = __builtin_shuffle(t[i + j], t[i + j + 2], TL{0, 1, 8, 9, 4, 5, 12, 13});
        u[i + j * 2 + 1] = __builtin_shuffle(t[i + j], t[i + j + 2], TL{2, 3, 10, 11, 6, 7, 14, 15});
      }
    for (size_t w = 0; w < 4; ++w) {
      out[w] = __builtin_shuffle(u[w], u[w + 4], TL{0, 1, 2, 3, 8, 9, 10, 11});
      out[w + 4] = __builtin_shuffle(u[w], u[w + 4], TL{4, 5, 6, 7, 12, 13, 14, 15});
    }
    return;
  } else if constexpr (Lanes == 16 && RowWords<TL> == 16) {
    // Four rounds of interleaving row i with row i + 8 make the transpose.
    TL from[16], to[16];
    for (size_t i = 0; i < 16; ++i) from[i] = rows[i];
    for (int round = 0; round < 4; ++round) {
      for (size_t i = 0; i < 8; ++i) {
        to[2 * i] = __builtin_shuffle(from[i], from[i + 8], TL{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23});
        to[2 * i + 1] =
            __builtin_shuffle(from[i], from[i + 8], TL{8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31});
      }
      for (size_t i = 0; i < 16; ++i) from[i] = to[i];
    }
    for (size_t w = 0; w < 16; ++w) out[w] = from[w];
    return;
  }
#endif
  for (size_t w = 0; w < RowWords<TL>; ++w)
    for (size_t lane = 0; lane < Lanes; ++lane) out[w][lane] = rows[lane][w];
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
    // Each lane's tail in a block of its own, its message bytes over the shared end: its words
    // are then read whole, not put together byte by byte.
    alignas(sizeof(TL) > 16 ? 64 : 16) Byte tails[Lanes][128];
    for (size_t lane = 0; lane < Lanes; ++lane) {
      std::memcpy(tails[lane], shared, 64);
      if (last == 128) std::memcpy(tails[lane] + 64, shared + 64, 64);
      CopyFew(tails[lane], in[lane] + whole, rest);
    }
    for (size_t at = 0; at < last; at += 64) {
      TL x[16];
      for (size_t w = 0; w < 16; w += RowWords<TL>) {
        const size_t from = at + w * 4;
        if (from >= rest) {
          for (size_t v = w; v < w + RowWords<TL>; ++v) x[v] = TL{} + LoadU32(shared + at + v * 4);
          continue;
        }
        TL rows[Lanes];
        for (size_t lane = 0; lane < Lanes; ++lane) std::memcpy(&rows[lane], tails[lane] + from, sizeof(TL));
        TransposeRows<TL, Lanes>(rows, x + w);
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

// Sixteen where the processor has 512-bit vectors: more lanes, and a step's rotate and selection
// take one instruction each.
typedef uint32_t TWidestLanes __attribute__((vector_size(64)));

ZDB_TARGET_AVX512 void DigestsInWidestLanes(const Byte* const* buffers, size_t count, size_t length,
                                            TMD5Digest* digests) {
  DigestsInLanes<TWidestLanes, 16>(buffers, count, length, digests);
}

bool HasWidestLanes() {
  static const bool has = CpuHasAvx512();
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
  if (count > 8 && detail::HasWidestLanes()) {
    detail::DigestsInWidestLanes(buffers, count, length, digests);
    return;
  }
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
