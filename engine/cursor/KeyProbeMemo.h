#pragma once
// Where a run of key probes of one index last started, with the index's change counter then: a
// probe for the same key or a higher one starts from that leaf, or the next, instead of the root.
#include <array>

#include "engine/cursor/Keys.h"

struct TKeyProbeMemo {
  Integer Index = NoIndexSelected, Changes = 0, Page = 0;  // Page 0: none
  // Where on Page the last probe's matches ended (or it started): a probe a few keys on steps from
  // there instead of searching the leaf.
  Integer Entry = 0;
  bool Near = true;  // the last probe met its key within a few steps of Entry: the next one tries them
  // The leaf after Page, once read. Probes further apart than a leaf stop trying the next one
  // (a read that may miss the cache) until a descent lands there again.
  Integer Next = 0;
  bool Hops = true;
  std::array<Byte, KeyBufferSize> Key{};  // the probe's key, padded as searched
};
