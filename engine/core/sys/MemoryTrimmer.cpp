#include "engine/core/sys/MemoryTrimmer.h"

#include "engine/core/sys/FreedMemory.h"
#include "engine/core/sys/WorkMemory.h"
#include "platform/os/OsSystem.h"

TMemoryTrimmer::TMemoryTrimmer() {
  FTimer.SetOnTimer([](TThreadTimer*) {
    if (!TakeFreedMemoryRelease(std::chrono::steady_clock::now())) return;
    ReleaseWorkMemoryCache();
    OsReleaseFreeMemory();
  });
  // A release comes at most a quarter of its delay late.
  FTimer.SetInterval(Cardinal(FreedMemoryReleaseDelayMs / 4));
  FTimer.SetEnabled(true);
}
