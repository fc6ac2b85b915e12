#pragma once
// A cursor's position as the index tree gave it, with the index's change counter of that moment:
// while both still hold, the current entry and ordinal need no new descent.
#include "engine/cursor/Keys.h"

struct TPositionMark {
  Integer Page = 0, Entry = 0, Ordinal = 0, Index = NoIndexSelected, Changes = 0;
  // The index file's change epoch when the place and its record were read from the leaf itself
  // (0: they were not, or the current key changed since): while it stands and the cache holds the
  // leaf, the leaf says the same again.
  UInt64 Epoch = 0;
  Integer Record = 0;
};
