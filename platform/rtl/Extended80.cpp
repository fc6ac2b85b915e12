#include "platform/rtl/Extended80.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

uint64_t DoubleBits(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

double BitsDouble(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void Put(Byte* dest, uint64_t mantissa, uint16_t signExponent) {
  for (int i = 0; i < 8; ++i) dest[i] = static_cast<Byte>(mantissa >> (8 * i));
  dest[8] = static_cast<Byte>(signExponent);
  dest[9] = static_cast<Byte>(signExponent >> 8);
}

// Shifts right by Shift bits, rounding to nearest with ties to even.
uint64_t ShiftRound(uint64_t m, int shift) {
  if (shift <= 0) return m;
  if (shift > 64) return 0;
  const uint64_t kept = shift == 64 ? 0 : m >> shift;
  const uint64_t rest = shift == 64 ? m : m & ((uint64_t{1} << shift) - 1);
  const uint64_t half = uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1))) return kept + 1;
  return kept;
}

}  // namespace

void DoubleToExtended80(double Value, Byte* Dest) {
  const uint64_t bits = DoubleBits(Value);
  const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0x7FF) {
    // Infinity keeps only the integer bit; a NaN keeps its payload and stays quiet.
    const uint64_t m = fraction == 0 ? uint64_t{1} << 63 : (uint64_t{3} << 62) | (fraction << 11);
    Put(Dest, m, static_cast<uint16_t>(sign | 0x7FFF));
    return;
  }
  if (exponent == 0) {
    if (fraction == 0) {
      Put(Dest, 0, sign);
      return;
    }
    // A subnormal double is a normal extended.
    const int shift = std::countl_zero(fraction);
    const int e = -1074 - shift + 63 + 16383;
    Put(Dest, fraction << shift, static_cast<uint16_t>(sign | e));
    return;
  }
  const uint64_t m = (uint64_t{1} << 63) | (fraction << 11);
  Put(Dest, m, static_cast<uint16_t>(sign | (exponent - 1023 + 16383)));
}

double Extended80ToDouble(const Byte* Source) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= uint64_t{Source[i]} << (8 * i);
  const uint16_t se = static_cast<uint16_t>(Source[8] | (Source[9] << 8));
  const uint64_t sign = (se & 0x8000) ? uint64_t{1} << 63 : 0;
  const int exponent = se & 0x7FFF;
  if (exponent == 0x7FFF) {
    const uint64_t payload = m & ((uint64_t{1} << 63) - 1);
    if (payload == 0) return BitsDouble(sign | (uint64_t{0x7FF} << 52));
    return BitsDouble(sign | (uint64_t{0x7FF} << 52) | (uint64_t{1} << 51) | (payload >> 11));
  }
  if (m == 0) return BitsDouble(sign);
  // Normalise (unnormals and denormals alike): value = m * 2^(e2 - 63).
  const int lead = std::countl_zero(m);
  m <<= lead;
  int e2 = (exponent == 0 ? 1 : exponent) - 16383 - lead;
  if (e2 > 1023) return BitsDouble(sign | (uint64_t{0x7FF} << 52));
  if (e2 >= -1022) {
    uint64_t r = ShiftRound(m, 11);  // 53 bits, the top one implicit
    if (r >> 53) {
      r >>= 1;
      if (++e2 > 1023) return BitsDouble(sign | (uint64_t{0x7FF} << 52));
    }
    return BitsDouble(sign | (uint64_t(e2 + 1023) << 52) | (r & ((uint64_t{1} << 52) - 1)));
  }
  // Subnormal: the fraction counts units of 2^-1074; a carry into bit 52
  // makes the smallest normal, which the same bit pattern already encodes.
  const uint64_t r = ShiftRound(m, 11 + (-1022 - e2));
  return BitsDouble(sign | r);
}
