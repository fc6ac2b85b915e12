#pragma once
// The block a sequential read serves forward steps from: file images of Count records from
// First, deciphered, good while the data file's change count is ChangeCount.
#include <vector>

#include "platform/rtl/Types.h"
#include "platform/rtl/UnclearedBytes.h"

struct TSequentialReadBlock {
  bool On = false;
  TUnclearedBytes Images;
  // Per record: 1 when its image may be served, 0 when it was deleted or the cache held it when
  // the block was read.
  std::vector<Byte> Servable;
  Integer First = 0;
  Integer Count = 0;
  Integer ChangeCount = 0;
  // The data file's cache admissions when the block was read: while they are the same, no
  // record of the block has come into the cache since.
  UInt64 CacheAdmissions = 0;
  Integer DiskSize = 0;
  // A filtered view found too sparse for a block before this record: its steps there go through
  // the cache without looking again.
  Integer SparseUntil = 0;
};
