#include "engine/core/sys/ThreadTimer.h"

#include <algorithm>

TTimerThread::TTimerThread(TThreadTimer* timer, Cardinal interval, std::shared_ptr<detail::TTimerThreads> threads)
    : Timer(timer), Interval(interval), Event(CreateManualEvent()), FThreads(std::move(threads)) {}

TTimerThread::~TTimerThread() { CloseHandleAndNil(Event); }

void TTimerThread::Resume() {
  std::lock_guard<std::mutex> lock(FStartLock);
  if (FStarted) return;
  FStarted = true;
  {
    std::lock_guard<std::mutex> count(FThreads->Lock);
    ++FThreads->Running;
  }
  FThread = std::thread([this] {
    { std::lock_guard<std::mutex> started(FStartLock); }
    Execute();
  });
  // The thread frees itself when it ends; nobody joins it.
  FThread.detach();
}

void TTimerThread::Stop() {
  bool started;
  {
    // Held while the flag and the event change: the thread frees itself only after taking it.
    std::lock_guard<std::mutex> lock(FStartLock);
    started = FStarted;
    FTerminated = true;
    if (started) SignalEvent(Event);
  }
  if (!started) delete this;
}

void TTimerThread::Execute() {
  // The terminated flag, not the event alone, decides: a stop between a time-out and the next
  // wait must not be lost.
  while (!FTerminated) {
    if (WaitForEvent(Event, Interval) != WAIT_EVENT_TIMEOUT || FTerminated) break;
    {
      std::lock_guard<std::mutex> lock(FThreads->Lock);
      FThreads->Ticking.push_back(std::this_thread::get_id());
    }
    Timer->Tick();
    std::lock_guard<std::mutex> lock(FThreads->Lock);
    std::erase(FThreads->Ticking, std::this_thread::get_id());
  }
  // The shared count outlives the timer, which may be gone by now (destroyed from our tick).
  std::shared_ptr<detail::TTimerThreads> threads = std::move(FThreads);
  { std::lock_guard<std::mutex> stopped(FStartLock); }
  delete this;
  std::lock_guard<std::mutex> lock(threads->Lock);
  --threads->Running;
  threads->Ended.notify_all();
}

TThreadTimer::~TThreadTimer() {
  {
    std::lock_guard<std::recursive_mutex> state(FStateLock);
    FEnabled = false;
    Update();
  }
  std::unique_lock<std::mutex> lock(FThreads->Lock);
  // Destroyed from inside a tick: that thread is ours and ends after the tick, without the timer.
  const auto& ticking = FThreads->Ticking;
  const Integer self = std::find(ticking.begin(), ticking.end(), std::this_thread::get_id()) != ticking.end() ? 1 : 0;
  FThreads->Ended.wait(lock, [&] { return FThreads->Running <= self; });
}

void TThreadTimer::SetInterval(Cardinal value) {
  std::lock_guard<std::recursive_mutex> state(FStateLock);
  if (value == FInterval) return;
  FInterval = value;
  Update();
}

void TThreadTimer::SetEnabled(bool value) {
  std::lock_guard<std::recursive_mutex> state(FStateLock);
  if (value == FEnabled) return;
  FEnabled = value;
  Update();
}

void TThreadTimer::SetOnTimer(TTimerEvent handler) {
  {
    std::lock_guard<std::mutex> lock(FHandlerLock);
    FOnTimer = std::move(handler);
  }
  std::lock_guard<std::recursive_mutex> state(FStateLock);
  Update();
}

void TThreadTimer::Tick() {
  TTimerEvent handler;
  {
    std::lock_guard<std::mutex> lock(FHandlerLock);
    handler = FOnTimer;
  }
  // The handler may stop, change or destroy this timer: nothing of it is touched afterwards.
  if (handler) handler(this);
}

void TThreadTimer::StopThread() {
  TTimerThread* thread = FThread.exchange(nullptr);
  if (thread != nullptr) thread->Stop();
}

void TThreadTimer::Update() {
  bool hasHandler;
  {
    std::lock_guard<std::mutex> lock(FHandlerLock);
    hasHandler = static_cast<bool>(FOnTimer);
  }
  StopThread();
  if (FInterval != 0 && FEnabled && hasHandler) {
    auto* thread = new TTimerThread(this, FInterval, FThreads);
    FThread = thread;
    thread->Resume();
  }
}
