#pragma once
// The block a sequential read serves forward steps from: file images of Count records from
// First, deciphered, good while the data file's change count is ChangeCount.
#include <vector>

#include "platform/rtl/Types.h"

struct TSequentialReadBlock {
  bool On = false;
  std::vector<Byte> Images;
  Integer First = 0;
  Integer Count = 0;
  Integer ChangeCount = 0;
};
