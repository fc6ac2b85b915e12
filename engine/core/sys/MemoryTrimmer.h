#pragma once
// Hands memory back to the system once a release asked for is due (FreedMemory.h): work blocks
// waiting in their cache, then the heap's free pages. The engine runs one while it is active.
#include "engine/core/sys/ThreadTimer.h"

class TMemoryTrimmer {
 public:
  TMemoryTrimmer();
  // Returns once a release that is running has ended.
  ~TMemoryTrimmer() = default;
  TMemoryTrimmer(const TMemoryTrimmer&) = delete;
  TMemoryTrimmer& operator=(const TMemoryTrimmer&) = delete;

 private:
  TThreadTimer FTimer;
};
