#pragma once
// A bit set over 1-based physical record numbers: filter results, visible sets, record locks.
// No lock of its own; the owner serialises access.
#include <vector>

#include "platform/rtl/Types.h"

class TRecordsBitmap {
 public:
  TRecordsBitmap() = default;
  explicit TRecordsBitmap(Cardinal count) { SetCount(count); }

  Cardinal GetCount() const { return FCount; }
  // Growth exposes zero bits; shrinking clears the bits above the new count.
  void SetCount(Cardinal n);

  // r in 1..Count (the caller keeps it there).
  bool IsSet(Cardinal r) const { return (FWords[(r - 1) / 32] >> ((r - 1) % 32)) & 1u; }
  void Include(Cardinal r) { FWords[(r - 1) / 32] |= 1u << ((r - 1) % 32); }
  void Exclude(Cardinal r) { FWords[(r - 1) / 32] &= ~(1u << ((r - 1) % 32)); }

  Cardinal CountSet() const;
  // The n-th set record after (before) position; position is updated only on success.
  bool FindNext(Cardinal& position, Cardinal n = 1) const;
  bool FindPrior(Cardinal& position, Cardinal n = 1) const;

  // Other bitmap of the same count.
  void AndWith(const TRecordsBitmap& other);
  void OrWith(const TRecordsBitmap& other);
  void Invert();
  void ClearAll();
  void SetAll();
  void Assign(const TRecordsBitmap& other);

  Cardinal GetCapacityBits() const { return FCapacityBits; }
  Cardinal GetRemainder() const { return FRemainder; }
  Cardinal GetWordCount() const { return FWordCount; }
  // Allocated size in bytes; never shrinks.
  size_t GetAllocatedBytes() const { return FWords.size() * 4; }
  const Cardinal* GetWords() const { return FWords.data(); }

 private:
  void SetCapacity(size_t bytes);
  Cardinal LastWordMask() const { return FRemainder == 0 ? ~0u : (1u << FRemainder) - 1; }

  std::vector<Cardinal> FWords;
  Cardinal FCount = 0;
  Cardinal FCapacityBits = 0;
  Cardinal FRemainder = 0;
  Cardinal FWordCount = 0;
};
