#include "platform/rtl/Sync.h"

#include <chrono>

#include "platform/os/OsSystem.h"

Cardinal GetCurrentThreadID() { return OsGetThreadId(); }

#ifndef _WIN32
void Sleep(Cardinal Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }
#endif

// ---------------------------------------------------------------- TEvent

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FSignaled = true;
  }
  if (FManualReset)
    FCondition.notify_all();
  else
    FCondition.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> lock(FMutex);
  FSignaled = false;
}

TWaitResult TEvent::WaitFor(Cardinal Timeout) {
  std::unique_lock<std::mutex> lock(FMutex);
  auto signaled = [this] { return FSignaled; };
  if (Timeout == TimeoutInfinite)
    FCondition.wait(lock, signaled);
  else if (!FCondition.wait_for(lock, std::chrono::milliseconds(Timeout), signaled))
    return wrTimeout;
  if (!FManualReset) FSignaled = false;
  return wrSignaled;
}

// ---------------------------------------------------------------- TThread

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
  if (FThread.joinable()) {
    Terminate();
    FThread.join();
  }
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended) Start();
}

void TThread::Start() {
  std::unique_lock<std::mutex> lock(FMutex);
  if (FStarted) return;
  FStarted = true;
  FThread = std::thread(&TThread::Run, this);
  // ThreadID is known once Start returns.
  FStartedCondition.wait(lock, [this] { return FThreadID != 0; });
}

void TThread::Run() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FThreadID = GetCurrentThreadID();
  }
  FStartedCondition.notify_all();
  try {
    Execute();
  } catch (...) {
    // An exception ends the thread, never the process.
  }
  try {
    DoTerminate();
  } catch (...) {
  }
  bool freeSelf = FreeOnTerminate;
  FFinished = true;
  if (freeSelf) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FThread.detach();
    }
    delete this;
  }
}

void TThread::DoTerminate() {
  if (OnTerminate) OnTerminate(this);
}

Integer TThread::WaitFor() {
  if (FThreadID == GetCurrentThreadID() && FStarted) throw EThread("Thread cannot wait for itself");
  if (FreeOnTerminate) throw EThread("Cannot wait for a thread that frees itself");
  if (!FStarted) throw EThread("Cannot wait for a thread that was not started");
  if (FThread.joinable()) FThread.join();
  return FReturnValue;
}
