#include "engine/core/ThreadTimer.h"

TTimerThread::TTimerThread(TThreadTimer* timer, Cardinal interval)
    : Timer(timer), Interval(interval), Event(CreateManualEvent()) {}

TTimerThread::~TTimerThread() { CloseHandleAndNil(Event); }

void TTimerThread::Resume() {
  std::lock_guard<std::mutex> lock(FStartLock);
  if (!FThread.joinable()) FThread = std::thread([this] {
      { std::lock_guard<std::mutex> started(FStartLock); }
      Execute();
    });
}

void TTimerThread::Stop() {
  FTerminated = true;
  if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id()) {
    // Called from our own tick: the tick is still on the stack, so the loop frees us afterwards.
    FFreeOnTerminate = true;
    FThread.detach();
    SignalEvent(Event);
    return;
  }
  SignalEvent(Event);
  if (FThread.joinable()) FThread.join();
  delete this;
}

void TTimerThread::Execute() {
  // The terminated flag, not the event alone, decides: a stop between a time-out and the next
  // wait must not be lost.
  while (!FTerminated) {
    if (WaitForEvent(Event, Interval) != WAIT_EVENT_TIMEOUT || FTerminated) break;
    Timer->Tick();
  }
  if (FFreeOnTerminate) delete this;
}

TThreadTimer::~TThreadTimer() {
  FEnabled = false;
  Update();
}

void TThreadTimer::SetInterval(Cardinal value) {
  if (value == FInterval) return;
  FInterval = value;
  Update();
}

void TThreadTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Update();
}

void TThreadTimer::SetOnTimer(TTimerEvent handler) {
  {
    std::lock_guard<std::mutex> lock(FHandlerLock);
    FOnTimer = std::move(handler);
  }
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
  TTimerThread* thread = FThread;
  FThread = nullptr;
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
    FThread = new TTimerThread(this, FInterval);
    FThread->Resume();
  }
}
