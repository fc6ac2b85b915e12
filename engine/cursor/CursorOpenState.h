#pragma once
// What the cursor keeps about its open table: whether it is open and lock free, the change
// counters it last saw and the read locks it holds.
#include <array>

#include "platform/rtl/Types.h"

struct TCursorOpenState {
  bool Active = false;
  bool LockFree = false;
  // Whether the open table counts this cursor as a user: not for an uncounted open.
  bool TableCounted = true;
  std::array<Integer, 3> ChangeSnapshot{};
  // The read lock a cache miss took, held until the read from disk is done.
  bool MissReadLock = false;
  Integer ReadLocks = 0;
  Integer ReadSnapshots = 0;
};
