#pragma once
// Large work buffers (a join's hash, the rows a result holds back for sorting) live in mappings of
// their own and, once freed, wait in a cache for the next statement until the engine's trimmer
// hands them back: fresh pages cost a fault each, which on some systems is most of what a
// statement over a big table spends.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "platform/os/OsSystem.h"

// Smaller blocks come from the ordinary heap, whose freed pages are reused: a large page is
// zeroed whole when first touched.
inline constexpr size_t WorkBlockMinBytes = OsLargePageBytes;
// Blocks from this size on, mapped or from the heap, have their pages faulted in ahead of the
// writes: the heap hands a statement's first run fresh pages as a mapping does.
inline constexpr size_t PrefaultedBlockMinBytes = size_t(256) << 10;
// The most the cache keeps.
inline constexpr size_t WorkCacheMaxBytes = size_t(64) << 20;
// Blocks are mapped and cached; the address sanitizer watches the heap's blocks only, so under it
// every block comes from the heap.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool WorkBlocksCached = false;
#else
inline constexpr bool WorkBlocksCached = true;
#endif
// What a block holds once cached, in debug builds: a read of a reused block before a write shows.
inline constexpr unsigned char WorkBlockPoison = 0xDB;

// resident, when given, receives how many bytes from the block's start already have their pages in
// memory (a cached block keeps what its last user faulted in): those need no PrepareWorkMemory.
void* AllocateWorkMemory(size_t bytes, size_t* resident = nullptr);
// resident: how many bytes from the start the block's user wrote or had faulted in.
void FreeWorkMemory(void* block, size_t bytes, size_t resident = 0);
// Bytes [from, to) of a block of `bytes` from AllocateWorkMemory are about to be written: a block
// of PrefaultedBlockMinBytes or more has those pages faulted in at once, which costs far less than
// a fault at each page.
void PrepareWorkMemory(void* block, size_t bytes, size_t from, size_t to);
// How far ahead of what a growing work vector writes its pages are faulted in, a call at a time.
inline constexpr size_t WorkPrefaultStepBytes = size_t(1) << 20;
// Hands the cached blocks back to the system.
void ReleaseWorkMemoryCache();
// What the cache holds.
size_t CachedWorkMemoryBytes();

// Work memory taken and not yet given back, the cache left out: now, and the most since the last
// reset of the peak. Process-wide, as the cache is.
struct TWorkMemoryUse {
  size_t Current = 0;
  size_t Peak = 0;
};
TWorkMemoryUse WorkMemoryUse();
// The peak starts again from what is taken now.
void ResetWorkMemoryPeak();
