#pragma once
// Stored images of scattered records, read straight from a data file in as few reads as their
// places allow: records a walk in key order reaches one by one would each cost a read of their own.
#include <vector>

#include "platform/rtl/Types.h"

class TDataTable;

class TRecordImageBatch {
 public:
  // Reads the images of the records numbered (ascending, distinct, within the file), past the
  // cache; false when nothing could be read. Records close together share a read.
  bool Load(TDataTable& table, const std::vector<Integer>& numbers);
  // Record n's image as the batch read it, or nullptr when it must come through the cache: not in
  // the batch, held by the cache (it may be newer), or the table changed since (an edit counts).
  const Byte* Find(Integer n) const;
  // Whether the batch read record n, served or not, and still stands.
  bool Holds(Integer n) const;
  void Clear();
  Integer GetCount() const { return Integer(FNumbers.size()); }

 private:
  TDataTable* FTable = nullptr;
  std::vector<Integer> FNumbers;
  std::vector<Byte> FImages;
  // Per record: 0 where the cache held it as the batch was read.
  std::vector<Byte> FServable;
  std::vector<Byte> FBlock;
  Integer FDiskSize = 0;
  Integer FChangeCount = 0;
  UInt64 FCacheAdmissions = 0;
};
