#pragma once
// One side of an ordering comparison in index terms; an empty key is an open side.
#include <vector>

#include "platform/rtl/Types.h"

struct TKeyBounds {
  std::vector<Byte> StartKey, EndKey;
  bool StartExclusive = false, EndExclusive = false;
  const Byte* Start() const { return StartKey.empty() ? nullptr : StartKey.data(); }
  const Byte* End() const { return EndKey.empty() ? nullptr : EndKey.data(); }
};
