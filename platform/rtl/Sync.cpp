/*
 * Gives threads a waitable event, a controlled start and end, and a way to run a call on the main
 * thread. A worker's Synchronize puts a request on a shared queue, wakes the main thread and
 * sleeps until CheckSynchronize has run it there and marked it done. A TThread goes from Start
 * through Run to Execute and DoTerminate, and WaitFor joins it. The main thread has to keep
 * calling CheckSynchronize, or workers inside Synchronize stay blocked.
 */
#include "platform/rtl/Sync.h"

#include <chrono>
#include <deque>
#include <exception>

#include "platform/os/OsSystem.h"
#include "platform/rtl/RtlHooks.h"
#include "platform/rtl/Unthrowable.h"

#ifdef _WIN32
#include <windows.h>
#endif

Cardinal GetCurrentThreadID() { return OsGetThreadId(); }

#ifndef _WIN32
void Sleep(Cardinal Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }
#endif

// ---------------------------------------------------------------- TEvent

void TEvent::SetEvent() {
  // Notified under the lock: a waiter that wakes on the flag may free the event at once.
  std::lock_guard<std::mutex> lock(FMutex);
  FSignaled = true;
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
  // The waiter consumes the signal while it still holds the lock, so no second waiter can pass on
  // the same one.
  if (!FManualReset) FSignaled = false;
  return wrSignaled;
}

// ---------------------------------------------------------------- synchronised calls

namespace {

// Taken during static initialisation, so it is the id of the thread that runs the program's
// initialisers.
const Cardinal gMainThreadID = GetCurrentThreadID();

// Lives on the stack of the thread blocked in Synchronize; the queue holds only a pointer to it.
struct TSyncRequest {
  const std::function<void()>* Method;
  std::exception_ptr Error;
  bool Done = false;
};

std::mutex gSyncMutex;
std::condition_variable gSyncDone;
std::condition_variable gSyncQueued;
std::deque<TSyncRequest*> gSyncQueue;

}  // namespace

namespace {

// One slice of the main thread's wait for a thread.
void waitSlice() {
#ifdef _WIN32
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
  MSG msg;
  // Peeking delivers messages sent by other threads; PM_NOREMOVE leaves the queue as it is.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
#else
  std::unique_lock<std::mutex> lock(gSyncMutex);
  // The wait is bounded because a finishing thread does not notify this condition; WaitFor has to
  // poll FFinished.
  gSyncQueued.wait_for(lock, std::chrono::milliseconds(5), [] { return !gSyncQueue.empty(); });
#endif
}

}  // namespace

void SetWakeMainThread(std::function<void()> Wake) { SetRtlHook(&TRtlHooks::WakeMainThread, std::move(Wake)); }

Cardinal MainThreadID() { return gMainThreadID; }

bool CheckSynchronize() {
  if (GetCurrentThreadID() != gMainThreadID) return false;
  bool ran = false;
  for (;;) {
    TSyncRequest* request;
    {
      // Held only to take the request: the method runs unlocked, so other threads can queue calls
      // meanwhile.
      std::lock_guard<std::mutex> lock(gSyncMutex);
      if (gSyncQueue.empty()) return ran;
      request = gSyncQueue.front();
      gSyncQueue.pop_front();
    }
    try {
      (*request->Method)();
    } catch (...) {
      request->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(gSyncMutex);
      // The last access to the request: once the waiter sees the flag it may return and the
      // request is gone.
      request->Done = true;
    }
    gSyncDone.notify_all();
    ran = true;
  }
}

void TThread::Synchronize(TThread*, const std::function<void()>& Method) {
  // Queueing here would make the main thread wait for itself.
  if (GetCurrentThreadID() == gMainThreadID) {
    Method();
    return;
  }
  TSyncRequest request{&Method, nullptr, false};
  {
    std::lock_guard<std::mutex> lock(gSyncMutex);
    gSyncQueue.push_back(&request);
  }
  gSyncQueued.notify_all();
  if (const auto wake = RtlHook(&TRtlHooks::WakeMainThread)) wake();
  std::unique_lock<std::mutex> lock(gSyncMutex);
  // All waiting threads share this condition, so each checks the flag of its own request.
  gSyncDone.wait(lock, [&request] { return request.Done; });
  if (request.Error) std::rethrow_exception(request.Error);
}

// ---------------------------------------------------------------- TThread

TThread::TThread(bool CreateSuspended) : FCreateSuspended(CreateSuspended) {}

TThread::~TThread() {
  // Destroying a std::thread that is still joinable would end the process.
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
  // Run needs FMutex first, so the new thread cannot go on until the wait below releases it, with
  // FThread already assigned.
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
    ReportUnthrowable("Internal error in a thread");
  }
  try {
    DoTerminate();
  } catch (...) {
    ReportUnthrowable("Internal error ending a thread");
  }
  bool freeSelf = FreeOnTerminate;
  FFinished = true;
  if (freeSelf) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      // The object is deleted on its own thread, which cannot join itself, so the handle must be
      // detached before its destructor runs.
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
  if (GetCurrentThreadID() == gMainThreadID) {
    // The thread may need the main thread before it can end.
    while (!FFinished) {
      CheckSynchronize();
      waitSlice();
    }
    CheckSynchronize();
  }
  // A repeated WaitFor finds nothing to join and just returns the value again.
  if (FThread.joinable()) FThread.join();
  return FReturnValue;
}
