/*
 * Gathers keys and record numbers in file order, then sorts small entries that point at them, so
 * the key bytes never move. Key, Record and RepeatsPrevious read through that order, so Sort must
 * run after the last Add.
 */
#include "engine/cursor/IndexBuildKeys.h"

#include <algorithm>
#include <cstring>

#include "engine/cursor/Keys.h"

TIndexBuildKeys::TIndexBuildKeys(const TDataCursorKeys& keys, Integer expected)
    : FKeys(keys), FKeySize(keys.GetKeySize()) {
  ZDB_ASSERT(FKeySize > 0 && expected >= 0);
  FBytes.reserve(size_t(expected) * size_t(FKeySize));
  FRecords.reserve(size_t(expected));
}

Int64 TIndexBuildKeys::BytesFor(Int64 count, Integer keySize) {
  // Widened before multiplying. A 12-byte key with a four-byte Integer and a 16-byte padded entry
  // takes 32 bytes.
  return count * (Int64(keySize) + Int64(sizeof(Integer)) + Int64(sizeof(TEntry)));
}

Byte* TIndexBuildKeys::Add(Integer recordNumber) {
  FRecords.push_back(recordNumber);
  const size_t at = FBytes.size();
  FBytes.ResizeUninitialised(at + size_t(FKeySize));
  return FBytes.data() + at;
}

void TIndexBuildKeys::Sort() {
  const size_t count = FRecords.size();
  const size_t size = size_t(FKeySize);
  FOrder.ResizeUninitialised(count);
  const Byte* bytes = FBytes.data();
  const size_t headBytes = std::min<size_t>(size, 8);
  for (size_t i = 0; i < count; ++i) {
    uint64_t head = 0;
    std::memcpy(&head, bytes + i * size, headBytes);
    // The byte swap puts the first key byte highest, so numbers order as bytes do: key 01 02
    // becomes 0x0102000000000000, its missing bytes zero.
    FOrder[i] = TEntry{__builtin_bswap64(head), uint32_t(i)};
  }
  if (FKeys.ComparesAsBytes()) {
    // Most keys differ in their first eight bytes: one number compare decides.
    const Integer tail = FKeySize - Integer(headBytes);
    std::sort(FOrder.begin(), FOrder.end(), [&](const TEntry& a, const TEntry& b) {
      if (a.Head != b.Head) return a.Head < b.Head;
      if (tail > 0) {
        const int c = detail::CompareKeyBytes(bytes + a.Index * size + 8, bytes + b.Index * size + 8, tail);
        if (c != 0) return c < 0;
      }
      // std::sort is not stable; the file position breaks ties.
      return a.Index < b.Index;
    });
    return;
  }
  std::sort(FOrder.begin(), FOrder.end(), [&](const TEntry& a, const TEntry& b) {
    const int c = FKeys.CompareKeys(bytes + a.Index * size, bytes + b.Index * size, FKeySize);
    return c != 0 ? c < 0 : a.Index < b.Index;
  });
}

bool TIndexBuildKeys::RepeatsPrevious(Integer i) const {
  // Equal keys are neighbours only once sorted; the first has no predecessor.
  return i > 0 && FKeys.CompareKeys(Key(i - 1), Key(i), FKeySize) == 0;
}
