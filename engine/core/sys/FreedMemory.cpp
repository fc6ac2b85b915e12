#include "engine/core/sys/FreedMemory.h"

#include <atomic>

#include "platform/os/OsSystem.h"

namespace {
std::atomic<Int64> freedSinceRelease{0};
}  // namespace

void NoteFreedMemory(Int64 bytes) {
  if (bytes > 0) freedSinceRelease.fetch_add(bytes, std::memory_order_relaxed);
}

void ReleaseFreedMemory() {
  if (freedSinceRelease.load(std::memory_order_relaxed) < FreedMemoryReleaseBytes) return;
  // One thread releases what all of them freed.
  if (freedSinceRelease.exchange(0, std::memory_order_relaxed) >= FreedMemoryReleaseBytes) OsReleaseFreeMemory();
}
