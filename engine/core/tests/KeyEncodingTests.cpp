/*
 * Checks that numbers are encoded into byte keys whose memcmp order equals their numeric order,
 * and that the helpers for shared prefixes and zero runs count correctly. Fixed byte patterns pin
 * the encodings, and CheckOrder then compares edge values and random ones pairwise through the
 * same encoders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/storage/KeyEncoding.h"

namespace {

// The encoder is not told the width, so width must match what it writes: 2, 4 or 8 bytes here.
template <class T>
std::vector<Byte> Key(void (*encode)(T, Byte*), T value, size_t width) {
  std::vector<Byte> key(width);
  encode(value, key.data());
  return key;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// memcmp of the keys must agree with the values' order, for random pairs and edges.
template <class T>
void CheckOrder(void (*encode)(T, Byte*), size_t width, std::vector<T> values) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 4000; ++i) {
    const uint64_t bits = rng();
    T v;
    std::memcpy(&v, &bits, sizeof v);
    if constexpr (std::is_floating_point_v<T>) {
      // NaN is neither below nor above any number, so the expected result would wrongly come out
      // as 0.
      if (std::isnan(v)) continue;
    }
    values.push_back(v);
  }
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    // Each value meets its successor, which keeps the listed edges side by side, and its mirror
    // image from the other end of the list, which pairs edges with random values.
    for (size_t j : {i + 1, values.size() - 1 - i % values.size()}) {
      const T a = values[i], b = values[j];
      const int expected = a < b ? -1 : (b < a ? 1 : 0);
      const auto ka = Key(encode, a, width), kb = Key(encode, b, width);
      ASSERT_EQ(Sign(std::memcmp(ka.data(), kb.data(), width)), expected) << +a << " vs " << +b;
    }
  }
}

// Signed integers are stored high byte first with the sign bit flipped, so -1 (FFFFFFFF) becomes
// 7FFFFFFF and sorts below 0 (80000000). Doubles at or above zero get the sign bit set, 3FF0... to
// BFF0..., while negative ones have all bits inverted, BFF0... to 400F.... Both zeros must share
// one key because they compare equal.
TEST(KeyEncoding, FixedBytes) {
  EXPECT_EQ(Key(IntegerToKey, -1, 4), (std::vector<Byte>{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Key(IntegerToKey, 0, 4), (std::vector<Byte>{0x80, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Key(IntegerToKey, 0x01020304, 4), (std::vector<Byte>{0x81, 0x02, 0x03, 0x04}));
  // T is spelled out because an int literal would deduce a different type from the encoder's
  // parameter.
  EXPECT_EQ(Key<SmallInt>(SmallIntToKey, -32768, 2), (std::vector<Byte>{0x00, 0x00}));
  EXPECT_EQ(Key<Word>(WordToKey, 0x1234, 2), (std::vector<Byte>{0x12, 0x34}));
  EXPECT_EQ(Key<Int64>(LargeIntToKey, 1, 8), (std::vector<Byte>{0x80, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Key<Double>(FloatToKey, 1.0, 8), (std::vector<Byte>{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Key<Double>(FloatToKey, -1.0, 8), (std::vector<Byte>{0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Key<Double>(FloatToKey, -0.0, 8), Key<Double>(FloatToKey, 0.0, 8));
  EXPECT_EQ(Key<Currency>(CurrencyToKey, Currency::FromScaled(-1), 8), Key<Int64>(LargeIntToKey, -1, 8));
}

TEST(KeyEncoding, KeysSortAsTheNumbers) {
  CheckOrder<Integer>(IntegerToKey, 4, {INT32_MIN, -1, 0, 1, INT32_MAX});
  CheckOrder<SmallInt>(SmallIntToKey, 2, {-32768, -1, 0, 1, 32767});
  CheckOrder<Word>(WordToKey, 2, {0, 1, 255, 256, 65535});
  CheckOrder<Int64>(LargeIntToKey, 8, {INT64_MIN, -1, 0, 1, INT64_MAX});
  const double inf = std::numeric_limits<double>::infinity();
  CheckOrder<Double>(FloatToKey, 8, {-inf, -1e308, -1.0, -4.9e-324, -0.0, 0.0, 4.9e-324, 1.0, 1e308, inf});
}

TEST(KeyEncoding, PrefixAndZeroRuns) {
  std::vector<Byte> a(300, 7), b(300, 7);
  // The run is capped at 254 even though all 300 bytes match; a smaller limit passed by the caller
  // wins.
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 254);
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 10), 10);
  b[3] = 8;
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 3);
  std::vector<Byte> z(300, 0);
  z[0] = 1;
  // The pointer names the last byte and the scan goes backwards. From z[5] it counts indexes 5 to
  // 1 and stops at the nonzero z[0], giving 5; from z[299] the 299 zeros are capped at 254.
  EXPECT_EQ(TrailingZeroLength(&z[299], 300), 254);
  EXPECT_EQ(TrailingZeroLength(&z[5], 300), 5);
  EXPECT_EQ(TrailingZeroLength(&z[5], 2), 2);
  EXPECT_EQ(TrailingZeroLength(&z[0], 5), 0);
  std::vector<Byte> buf(10, 9);
  ZeroBytes(buf.data(), 4);
  EXPECT_EQ(buf, (std::vector<Byte>{0, 0, 0, 0, 9, 9, 9, 9, 9, 9}));
}

}  // namespace
