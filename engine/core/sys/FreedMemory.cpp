#include "engine/core/sys/FreedMemory.h"

#include <atomic>
#include <chrono>

#include "engine/core/sys/DeferredRelease.h"
#include "engine/core/sys/WorkMemory.h"
#include "platform/os/OsSystem.h"

namespace {

std::atomic<Int64> freedSinceRelease{0};

// Never destroyed: a release may be pending while the process ends.
TDeferredRelease& Releaser() {
  static TDeferredRelease* releaser =
      new TDeferredRelease(std::chrono::milliseconds(FreedMemoryReleaseDelayMs), [] {
        ReleaseWorkMemoryCache();
        OsReleaseFreeMemory();
      });
  return *releaser;
}

}  // namespace

void RetainFreedMemory() { OsRetainFreeMemory(RetainedFreeBytes); }

void NoteFreedMemory(Int64 bytes) {
  if (bytes > 0) freedSinceRelease.fetch_add(bytes, std::memory_order_relaxed);
}

void ReleaseFreedMemory() {
  if (freedSinceRelease.load(std::memory_order_relaxed) < FreedMemoryReleaseBytes) return;
  // One request for what all threads freed.
  if (freedSinceRelease.exchange(0, std::memory_order_relaxed) >= FreedMemoryReleaseBytes) ReleaseFreedMemorySoon();
}

void ReleaseFreedMemorySoon() { Releaser().Request(); }
