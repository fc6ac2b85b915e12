#include "engine/core/sys/DeferredRelease.h"

#include <thread>

#include "platform/os/OsSystem.h"

TDeferredRelease::TDeferredRelease(std::chrono::milliseconds delay, std::function<void()> release)
    : FDelay(delay), FRelease(std::move(release)) {}

TDeferredRelease::~TDeferredRelease() {
  std::unique_lock lock(FLock);
  FStopping = true;
  FChanged.notify_all();
  FChanged.wait(lock, [this] { return !FThreadRunning || FThreadProcess != OsGetProcessId(); });
}

void TDeferredRelease::Request() {
  std::lock_guard lock(FLock);
  FDue = std::chrono::steady_clock::now() + FDelay;
  FPending = true;
  const uint32_t process = OsGetProcessId();
  if (FThreadRunning && FThreadProcess == process) {
    FChanged.notify_all();
    return;
  }
  // Detached: a process may end with a release pending; the thread then dies with it.
  FThreadProcess = process;
  FThreadRunning = true;
  std::thread([this] { Run(); }).detach();
}

int64_t TDeferredRelease::Count() const {
  std::lock_guard lock(FLock);
  return FCount;
}

void TDeferredRelease::Run() {
  std::unique_lock lock(FLock);
  while (!FStopping && FPending) {
    // A request meanwhile moves the moment on.
    if (FChanged.wait_until(lock, FDue) == std::cv_status::no_timeout || std::chrono::steady_clock::now() < FDue)
      continue;
    FPending = false;
    lock.unlock();
    FRelease();
    lock.lock();
    ++FCount;
  }
  // Ends when nothing is pending: the next request starts a thread again.
  FThreadRunning = false;
  FChanged.notify_all();
}
