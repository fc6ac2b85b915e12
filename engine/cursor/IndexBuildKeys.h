#pragma once
// The keys of an index build, gathered in file order with their records and put into the index's
// order: the tree then takes each at its right edge, with no descent, and leaves each page behind
// finished.
#include <cstdint>

#include "engine/core/sys/WorkVector.h"
#include "platform/rtl/Types.h"

class TDataCursorKeys;

// The most the keys of a build may take to be sorted first; a larger build inserts them in file order.
inline constexpr Int64 IndexSortMaxBytes = Int64(64) << 20;

class TIndexBuildKeys {
 public:
  // keys has the index being built selected; expected is the number of keys to make room for.
  TIndexBuildKeys(const TDataCursorKeys& keys, Integer expected);
  TIndexBuildKeys(const TIndexBuildKeys&) = delete;
  TIndexBuildKeys& operator=(const TIndexBuildKeys&) = delete;

  // What count keys of keySize bytes take here, sorted.
  static Int64 BytesFor(Int64 count, Integer keySize);
  // Room for the key of record recordNumber, to be written before the next Add.
  Byte* Add(Integer recordNumber);
  // Puts the keys into the index's order; keys that compare equal keep their file order.
  void Sort();
  Integer GetCount() const { return Integer(FRecords.size()); }
  // The i-th key (0-based) in the order Sort made, and its record.
  const Byte* Key(Integer i) const {
    ZDB_ASSERT(i >= 0 && i < GetCount());
    return FBytes.data() + size_t(FOrder[size_t(i)].Index) * size_t(FKeySize);
  }
  Integer Record(Integer i) const {
    ZDB_ASSERT(i >= 0 && i < GetCount());
    return FRecords[FOrder[size_t(i)].Index];
  }
  // Whether the i-th key compares equal to the one before it: in a unique index its record is a
  // violator, the first record of each run of equal keys having come before it in the file.
  bool RepeatsPrevious(Integer i) const;

 private:
  struct TEntry {
    uint64_t Head;  // the key's first eight bytes as a number, when the keys compare as bytes
    uint32_t Index;
  };

  const TDataCursorKeys& FKeys;
  const Integer FKeySize;
  TWorkVector<Byte> FBytes;
  TWorkVector<Integer> FRecords;
  TWorkVector<TEntry> FOrder;
};
