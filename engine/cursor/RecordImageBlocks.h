#pragma once
// A pass over every record of a data file in order, read from the file in large blocks instead
// of a cache look-up and a copy per record. A record the cache holds comes through the cache: it
// may be newer than the file.
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/rtl/UnclearedBytes.h"

class TDataTable;

class TRecordImageBlocks {
 public:
  explicit TRecordImageBlocks(TDataTable& table);
  // Record n's stored image (its link field aside), or nullptr when it must be read through the
  // cache: held there, beyond what the file holds, or a block read that failed.
  const Byte* Find(Integer n);
  // Whether the block read record n, served or not, and still stands: Find reads nothing then.
  bool Holds(Integer n) const;
  bool IsFor(const TDataTable& table) const { return &FTable == &table; }

 private:
  bool Read(Integer n);

  TDataTable& FTable;
  TUnclearedBytes FImages;
  // Per record of the block: 0 when the cache held it as the block was read.
  std::vector<Byte> FServable;
  Integer FFirst = 0;
  Integer FCount = 0;
  Integer FDiskSize = 0;
  Integer FChangeCount = 0;
  UInt64 FCacheAdmissions = 0;
  bool FUsable = false;
};
