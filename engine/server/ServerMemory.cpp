#include "engine/server/ServerMemory.h"

#include <cstdlib>  // defines __GLIBC__ with the C library of Linux
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <thread>

#include "engine/core/codec/RemotePacket.h"

void KeepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
  // A fixed threshold: the library's own one climbs with every large block freed, and packet
  // buffers then stay in the heaps of the threads that used them.
  mallopt(M_MMAP_THRESHOLD, int(RemoteBufferKeep));
  // And the library's own trimming, which the engine's retention of work buffers put off.
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  // One heap per core at most: a thousand connection threads would otherwise spread over eight
  // times as many heaps, each keeping its own free pages.
  mallopt(M_ARENA_MAX, int(std::max(std::thread::hardware_concurrency(), 1u)));
#endif
}

void ReturnFreeMemoryToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
