#pragma once
// A timer that ticks on a thread of its own. Sessions ping with it; the server runs its periodic work.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/sys/SysSync.h"
#include "platform/rtl/Types.h"

class TThreadTimer;

namespace detail {
// What a timer and its threads share, and outlives both: the count of threads still running.
struct TTimerThreads {
  std::mutex Lock;
  std::condition_variable Ended;
  Integer Running = 0;
  std::vector<std::thread::id> Ticking;  // threads in the middle of a tick of this timer
};
}  // namespace detail

using TTimerEvent = std::function<void(TThreadTimer* timer)>;

// Drives one timer: after each interval without a stop signal it ticks, measured from the end
// of the previous tick.
class TTimerThread {
 public:
  // Created suspended; Resume starts it.
  TTimerThread(TThreadTimer* timer, Cardinal interval, std::shared_ptr<detail::TTimerThreads> threads);
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  void Resume();
  // Signals the thread to end and returns at once; a tick that is running completes, then the
  // thread ends and frees itself. A thread never resumed is freed here.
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
  bool FStarted = false;
  std::shared_ptr<detail::TTimerThreads> FThreads;
};

// Setters are called by the timer's owner, or by its own tick handler on the timer thread.
class TThreadTimer {
 public:
  TThreadTimer() = default;
  // Stops ticking and waits until every thread it started has ended (a tick running on another
  // thread completes first); from inside its own tick, waits for the others only.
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

  // The owner and a tick handler may both change the timer: the settings and the thread change
  // under FStateLock, and are read without it.
  std::recursive_mutex FStateLock;
  std::atomic<Cardinal> FInterval = 1000;
  std::atomic<bool> FEnabled = false;
  std::atomic<TTimerThread*> FThread = nullptr;
  std::mutex FHandlerLock;
  TTimerEvent FOnTimer;
  std::shared_ptr<detail::TTimerThreads> FThreads = std::make_shared<detail::TTimerThreads>();
};
