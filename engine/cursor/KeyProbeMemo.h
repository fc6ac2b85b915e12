#pragma once
// Where a run of key probes of one index last started, with the index's change counter then: a
// probe for the same key or a higher one starts from that leaf, or the next, instead of the root.
#include <array>

#include "engine/cursor/Keys.h"

struct TKeyProbeMemo {
  Integer Index = NoIndexSelected, Changes = 0, Page = 0;  // Page 0: none
  std::array<Byte, KeyBufferSize> Key{};  // the probe's key, padded as searched
};
