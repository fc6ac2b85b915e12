#pragma once
// Where a cursor's last key walk into a bitmap met its first few keys, in key order, with the
// index's change counter then: positioning on one of them needs no descent of its own. The keys
// and records go further than the places: a filter's key list is taken from them.
#include <array>
#include <vector>

#include "engine/cursor/Keys.h"

struct TWalkMemo {
  Integer Index = NoIndexSelected, Changes = 0, KeySize = 0;
  std::vector<Byte> Keys;
  std::vector<std::array<Integer, 3>> Places;  // page, entry, ordinal
  // The physical record of each key; Whole: the walk took no other key.
  std::vector<Integer> Records;
  bool Whole = false;
};
