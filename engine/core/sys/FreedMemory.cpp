#include "engine/core/sys/FreedMemory.h"

#include <algorithm>
#include <atomic>

namespace {

using TClock = std::chrono::steady_clock;

std::atomic<Int64> freedSinceRelease{0};
// The clock's count at which the release asked for is due; 0 while none is.
std::atomic<TClock::rep> releaseDue{0};
std::atomic<int> releaseHolds{0};

}  // namespace

void NoteFreedMemory(Int64 bytes) {
  if (bytes > 0) freedSinceRelease.fetch_add(bytes, std::memory_order_relaxed);
}

void ReleaseFreedMemory() {
  if (freedSinceRelease.load(std::memory_order_relaxed) < FreedMemoryReleaseBytes) return;
  // One request for what all threads freed.
  if (freedSinceRelease.exchange(0, std::memory_order_relaxed) >= FreedMemoryReleaseBytes) ReleaseFreedMemorySoon();
}

void ReleaseFreedMemorySoon() {
  const TClock::time_point due = TClock::now() + std::chrono::milliseconds(FreedMemoryReleaseDelayMs);
  releaseDue.store(std::max<TClock::rep>(due.time_since_epoch().count(), 1), std::memory_order_relaxed);
}

bool TakeFreedMemoryRelease(TClock::time_point now) {
  if (releaseHolds.load(std::memory_order_acquire) > 0) return false;
  TClock::rep due = releaseDue.load(std::memory_order_relaxed);
  if (due == 0 || now.time_since_epoch().count() < due) return false;
  // A request meanwhile moved the moment on: not yet.
  return releaseDue.compare_exchange_strong(due, 0, std::memory_order_relaxed);
}

TFreedMemoryReleaseHold::TFreedMemoryReleaseHold() { releaseHolds.fetch_add(1, std::memory_order_acq_rel); }

TFreedMemoryReleaseHold::~TFreedMemoryReleaseHold() { releaseHolds.fetch_sub(1, std::memory_order_acq_rel); }
