#pragma once
// How the C library's heap keeps and hands back what is freed. Process-wide, so a program's main
// chooses it once, before any work; libraries never do.
#include <cstddef>

struct TMemoryPolicy {
  // Blocks of this size and more get a mapping of their own, which a free hands straight back;
  // 0 leaves the library's own threshold, which climbs with every large block freed.
  size_t OwnMappingBytes = 0;
  // Free bytes at a heap's top beyond which a free hands them back; 0: the library's default.
  size_t TrimBytes = 0;
  // The most heaps the library keeps for its threads; 0: its default of eight per core.
  unsigned HeapCount = 0;
};

// Where the system's heap takes no such settings, nothing happens.
void OsApplyMemoryPolicy(const TMemoryPolicy& policy);
