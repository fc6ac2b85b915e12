#pragma once
// Runs a release once it has been asked for and then nobody asked again for a while: a burst
// of requests ends in one release, after the burst.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TDeferredRelease {
 public:
  TDeferredRelease(std::chrono::milliseconds delay, std::function<void()> release);
  // Waits for the thread; a release still pending is dropped.
  ~TDeferredRelease();
  TDeferredRelease(const TDeferredRelease&) = delete;
  TDeferredRelease& operator=(const TDeferredRelease&) = delete;

  // The release runs on a thread of its own, the delay after the last request.
  void Request();
  // Releases done so far.
  int64_t Count() const;

 private:
  void Run();

  const std::chrono::milliseconds FDelay;
  const std::function<void()> FRelease;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  std::chrono::steady_clock::time_point FDue;
  bool FPending = false;
  bool FStopping = false;
  // The process that started the thread: a forked child has none and starts its own.
  uint32_t FThreadProcess = 0;
  bool FThreadRunning = false;
  int64_t FCount = 0;
};
