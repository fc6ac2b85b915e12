#include "engine/server/ServerMemory.h"

#include <cstdlib>  // defines __GLIBC__ with the C library of Linux
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/net/RemotePacket.h"

void KeepLargeBlocksOutOfTheHeap() {
#if defined(__GLIBC__)
  // A fixed threshold: the library's own one climbs with every large block freed, and packet
  // buffers then stay in the heaps of the threads that used them.
  mallopt(M_MMAP_THRESHOLD, int(RemoteBufferKeep));
#endif
}

void ReturnFreeMemoryToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
