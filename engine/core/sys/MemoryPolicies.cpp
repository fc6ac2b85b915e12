#include "engine/core/sys/MemoryPolicies.h"

#include <algorithm>
#include <thread>

#include "engine/core/codec/RemotePacket.h"
#include "engine/core/sys/FreedMemory.h"

TMemoryPolicy EngineMemoryPolicy() {
  TMemoryPolicy policy;
  policy.OwnMappingBytes = RetainedFreeBytes;
  // Twice as much free at a heap's top before a free hands it back by itself.
  policy.TrimBytes = 2 * RetainedFreeBytes;
  return policy;
}

TMemoryPolicy ServerMemoryPolicy() {
  TMemoryPolicy policy;
  // A fixed threshold: the library's own one climbs with every large block freed, and packet
  // buffers then stay in the heaps of the threads that used them.
  policy.OwnMappingBytes = RemoteBufferKeep;
  // The library's own trimming goes on between the trimmer's releases.
  policy.TrimBytes = 128 * 1024;
  // One heap per core at most: a thousand connection threads would otherwise spread over eight
  // times as many heaps, each keeping its own free pages.
  policy.HeapCount = std::max(std::thread::hardware_concurrency(), 1u);
  return policy;
}
