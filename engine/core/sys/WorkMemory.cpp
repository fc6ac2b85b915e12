#include "engine/core/sys/WorkMemory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/core/sys/FreedMemory.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Assert.h"

namespace {

// Blocks come in sizes of a power of two large pages, so that a statement run again finds each of
// its blocks in the cache at its own size.
size_t MappedSize(size_t bytes) {
  size_t size = OsLargePageBytes;
  while (size < bytes) size *= 2;
  return size;
}

struct TCachedBlock {
  void* Block;
  size_t Size;      // mapped
  size_t Resident;  // bytes from the start whose pages its last user had in memory
};

struct TWorkCache {
  std::mutex Lock;
  std::vector<TCachedBlock> Blocks;
  size_t Bytes = 0;
};

// Never destroyed: blocks may be freed by objects that outlive static destruction.
TWorkCache& Cache() {
  static TWorkCache* cache = new TWorkCache();
  return *cache;
}

std::atomic<size_t> UsedBytes{0};
std::atomic<size_t> PeakBytes{0};

void NoteTaken(size_t bytes) {
  const size_t now = UsedBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  size_t peak = PeakBytes.load(std::memory_order_relaxed);
  while (now > peak && !PeakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void NoteGiven(size_t bytes) { UsedBytes.fetch_sub(bytes, std::memory_order_relaxed); }

void* TakeWorkBlock(size_t bytes, size_t& resident) {
  resident = 0;
  if (!WorkBlocksCached || bytes < WorkBlockMinBytes) return ::operator new(bytes);
  const size_t size = MappedSize(bytes);
  {
    TWorkCache& c = Cache();
    std::lock_guard lock(c.Lock);
    for (auto b = c.Blocks.begin(); b != c.Blocks.end(); ++b)
      if (b->Size == size) {
        void* block = b->Block;
        resident = std::min(b->Resident, bytes);
        c.Blocks.erase(b);
        c.Bytes -= size;
        return block;
      }
  }
  void* block = OsMapLargePages(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// A block's bytes as counted: a mapped block holds its whole mapping.
size_t HeldBytes(size_t bytes) { return !WorkBlocksCached || bytes < WorkBlockMinBytes ? bytes : MappedSize(bytes); }

}  // namespace

void* AllocateWorkMemory(size_t bytes, size_t* resident) {
  size_t known = 0;
  void* block = TakeWorkBlock(bytes, known);
  NoteTaken(HeldBytes(bytes));
  if (resident != nullptr) *resident = known;
  return block;
}

void FreeWorkMemory(void* block, size_t bytes, size_t resident) {
  ZDB_ASSERT(resident <= bytes);
  if (block == nullptr) return;
  NoteGiven(HeldBytes(bytes));
  if (!WorkBlocksCached || bytes < WorkBlockMinBytes) {
    ::operator delete(block);
    return;
  }
  const size_t size = MappedSize(bytes);
  {
    TWorkCache& c = Cache();
    std::lock_guard lock(c.Lock);
    if (c.Bytes + size <= WorkCacheMaxBytes) {
#if !defined(NDEBUG)
      std::memset(block, WorkBlockPoison, size);
      resident = size;
#endif
      c.Blocks.push_back({block, size, resident});
      c.Bytes += size;
      block = nullptr;
    }
  }
  if (block != nullptr) OsUnmapLargePages(block, size);
  else ReleaseFreedMemorySoon();
}

void PrepareWorkMemory(void* block, size_t bytes, size_t from, size_t to) {
  ZDB_ASSERT(from <= to && to <= bytes);
  if (block == nullptr || !WorkBlocksCached || bytes < PrefaultedBlockMinBytes || from == to) return;
  // A heap block's end pages hold other blocks too: faulting them in changes nothing of theirs.
  OsPrefaultPages(static_cast<unsigned char*>(block) + from, to - from);
}

void ReleaseWorkMemoryCache() {
  std::vector<TCachedBlock> blocks;
  {
    TWorkCache& c = Cache();
    std::lock_guard lock(c.Lock);
    blocks.swap(c.Blocks);
    c.Bytes = 0;
  }
  for (const TCachedBlock& b : blocks) OsUnmapLargePages(b.Block, b.Size);
}

size_t CachedWorkMemoryBytes() {
  TWorkCache& c = Cache();
  std::lock_guard lock(c.Lock);
  return c.Bytes;
}

TWorkMemoryUse WorkMemoryUse() {
  return {UsedBytes.load(std::memory_order_relaxed), PeakBytes.load(std::memory_order_relaxed)};
}

void ResetWorkMemoryPeak() { PeakBytes.store(UsedBytes.load(std::memory_order_relaxed), std::memory_order_relaxed); }
