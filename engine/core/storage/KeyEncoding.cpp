#include "engine/core/storage/KeyEncoding.h"

#include <bit>
#include <cstring>

namespace {

// The bytes as a little-endian number, whatever the machine's order.
uint64_t LoadLittleEndian(uint64_t raw) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(raw);
  return raw;
}

// Every key field of a number passes here: one store, not a byte at a time.
void PutBigEndian(uint64_t value, int width, Byte* key) {
  uint64_t bytes = value << (8 * (8 - width));
  if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
  std::memcpy(key, &bytes, size_t(width));
}

}  // namespace

void IntegerToKey(Integer value, Byte* key) { PutBigEndian(static_cast<uint32_t>(value) ^ 0x80000000u, 4, key); }

void SmallIntToKey(SmallInt value, Byte* key) { PutBigEndian(static_cast<uint16_t>(value) ^ 0x8000u, 2, key); }

void WordToKey(Word value, Byte* key) { PutBigEndian(value, 2, key); }

void LargeIntToKey(Int64 value, Byte* key) {
  PutBigEndian(static_cast<uint64_t>(value) ^ 0x8000000000000000ull, 8, key);
}

void CurrencyToKey(Currency value, Byte* key) { LargeIntToKey(value.Scaled, key); }

void FloatToKey(Double value, Byte* key) {
  if (value == 0.0) value = 0.0;  // folds -0.0 into +0.0
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (value >= 0.0)
    bits |= 0x8000000000000000ull;
  else
    bits = ~bits;
  PutBigEndian(bits, 8, key);
}

// Runs for every entry a leaf page takes or recomputes: eight bytes at a time.
Integer CommonPrefixLength(const Byte* key1, const Byte* key2, Integer count) {
  const Integer limit = count < 254 ? count : 254;
  Integer n = 0;
  for (; n + 8 <= limit; n += 8) {
    uint64_t a, b;
    std::memcpy(&a, key1 + n, 8);
    std::memcpy(&b, key2 + n, 8);
    if (a != b) return n + Integer(std::countr_zero(LoadLittleEndian(a ^ b)) / 8);
  }
  while (n < limit && key1[n] == key2[n]) ++n;
  return n;
}

Integer TrailingZeroLength(const Byte* lastByte, Integer count) {
  const Integer limit = count < 254 ? count : 254;
  Integer n = 0;
  while (n < limit && *(lastByte - n) == 0) ++n;
  return n;
}

void ZeroBytes(void* buffer, Byte count) { std::memset(buffer, 0, count); }
