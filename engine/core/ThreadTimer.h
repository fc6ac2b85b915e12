#pragma once
// A timer that ticks on a thread of its own. Sessions ping with it; the server runs its periodic work.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/SysSync.h"
#include "platform/rtl/Types.h"

class TThreadTimer;

using TTimerEvent = std::function<void(TThreadTimer* timer)>;

// Drives one timer: after each interval without a stop signal it ticks, measured from the end
// of the previous tick.
class TTimerThread {
 public:
  // Created suspended; Resume starts it.
  TTimerThread(TThreadTimer* timer, Cardinal interval);
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  void Resume();
  // Ends the thread and frees this object. From another thread it waits for a running tick to
  // finish; from inside a tick the thread ends and frees itself once the tick returns.
  void Stop();

  TThreadTimer* const Timer;
  const Cardinal Interval;
  TEventHandle Event;

 private:
  ~TTimerThread();
  void Execute();

  std::mutex FStartLock;  // the thread starts only once FThread is assigned
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  bool FFreeOnTerminate = false;
};

// Setters are called by the timer's owner, or by its own tick handler on the timer thread.
class TThreadTimer {
 public:
  TThreadTimer() = default;
  ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  Cardinal GetInterval() const { return FInterval; }
  void SetInterval(Cardinal value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  void SetOnTimer(TTimerEvent handler);
  // The running thread, or nullptr when stopped.
  TTimerThread* GetThread() const { return FThread; }

  // Calls the handler with this timer (on the timer thread).
  void Tick();

 private:
  void Update();
  void StopThread();

  Cardinal FInterval = 1000;
  bool FEnabled = false;
  TTimerThread* FThread = nullptr;
  std::mutex FHandlerLock;
  TTimerEvent FOnTimer;
};
