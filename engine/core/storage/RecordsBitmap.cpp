#include "engine/core/storage/RecordsBitmap.h"

#include <algorithm>
#include <bit>

void TRecordsBitmap::SetCapacity(size_t bytes) {
  const size_t words = (bytes + 3) / 4;
  if (words > FWords.size()) FWords.resize(words, 0);
}

void TRecordsBitmap::SetCount(Cardinal n) {
  if (n == FCount) return;
  const Cardinal oldCount = FCount;
  FCount = n;
  FRemainder = n % 32;
  FCapacityBits = n / 32 * 32 + (FRemainder != 0 ? 32 : 0);
  FWordCount = FCapacityBits / 32;
  SetCapacity(size_t(FWordCount) * 4);
  if (n < oldCount) {
    // Clear everything from bit n up to the old count, so that a later growth shows zeros.
    const Cardinal first = n / 32;
    const Cardinal last = (oldCount - 1) / 32;
    for (Cardinal w = first; w <= last; ++w) {
      if (w == first && FRemainder != 0)
        FWords[w] &= (1u << FRemainder) - 1;
      else if (w >= FWordCount || w > first || FRemainder == 0)
        FWords[w] = 0;
    }
  }
}

Cardinal TRecordsBitmap::CountSet() const {
  Cardinal total = 0;
  for (Cardinal w = 0; w < FWordCount; ++w) {
    const Cardinal word = FWords[w];
    if (word == 0) continue;
    total += word == ~0u ? 32 : Cardinal(std::popcount(word));
  }
  return total;
}

bool TRecordsBitmap::FindNext(Cardinal& position, Cardinal n) const {
  if (n == 0 || position >= FCount) return false;
  Cardinal found = 0;
  Cardinal bit = position;  // 0-based index of record position + 1
  // The rest of the first word, bit by bit.
  while (bit < FCount && bit % 32 != 0) {
    if ((FWords[bit / 32] >> (bit % 32)) & 1u) {
      if (++found == n) {
        position = bit + 1;
        return true;
      }
    }
    ++bit;
  }
  // Stopped inside the last word by the count: that word was the whole rest.
  if (bit % 32 != 0) return false;
  for (Cardinal w = bit / 32; w < FWordCount; ++w) {
    const Cardinal word = FWords[w];
    if (word == 0) continue;
    if (word == ~0u) {
      if (n - found <= 32) {
        position = w * 32 + (n - found);
        return true;
      }
      found += 32;
      continue;
    }
    for (Cardinal b = 0; b < 32; ++b) {
      if ((word >> b) & 1u) {
        if (++found == n) {
          position = w * 32 + b + 1;
          return true;
        }
      }
    }
  }
  return false;
}

bool TRecordsBitmap::FindPrior(Cardinal& position, Cardinal n) const {
  if (n == 0 || position < 2 || FCount == 0) return false;
  Cardinal found = 0;
  // 0-based index of the record just before position, clipped to the last record.
  Int64 bit = Int64(std::min(position - 1, FCount)) - 1;
  while (bit >= 0 && bit % 32 != 31) {
    if ((FWords[bit / 32] >> (bit % 32)) & 1u) {
      if (++found == n) {
        position = Cardinal(bit) + 1;
        return true;
      }
    }
    --bit;
  }
  for (Int64 w = bit / 32; bit >= 0 && w >= 0; --w) {
    const Cardinal word = FWords[w];
    if (word == 0) continue;
    if (word == ~0u) {
      if (n - found <= 32) {
        position = Cardinal(w * 32 + 32 - (n - found) + 1);
        return true;
      }
      found += 32;
      continue;
    }
    for (int b = 31; b >= 0; --b) {
      if ((word >> b) & 1u) {
        if (++found == n) {
          position = Cardinal(w * 32 + b + 1);
          return true;
        }
      }
    }
  }
  return false;
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  const Cardinal words = std::min(FWordCount, other.FWordCount);
  for (Cardinal w = 0; w < words; ++w) FWords[w] &= other.FWords[w];
  if (FRemainder != 0 && words == FWordCount && words > 0) FWords[words - 1] &= LastWordMask();
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  const Cardinal words = std::min(FWordCount, other.FWordCount);
  for (Cardinal w = 0; w < words; ++w) FWords[w] |= other.FWords[w];
  if (FRemainder != 0 && words == FWordCount && words > 0) FWords[words - 1] &= LastWordMask();
}

void TRecordsBitmap::Invert() {
  for (Cardinal w = 0; w < FWordCount; ++w) FWords[w] = ~FWords[w];
  if (FWordCount > 0) FWords[FWordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::ClearAll() { std::fill(FWords.begin(), FWords.end(), 0u); }

void TRecordsBitmap::SetAll() {
  for (Cardinal w = 0; w < FWordCount; ++w) FWords[w] = ~0u;
  if (FWordCount > 0) FWords[FWordCount - 1] &= LastWordMask();
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  SetCount(other.FCount);
  const size_t words = std::min(FWords.size(), other.FWords.size());
  std::copy(other.FWords.begin(), other.FWords.begin() + words, FWords.begin());
}
