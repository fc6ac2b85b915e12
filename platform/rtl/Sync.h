#pragma once
// Thread synchronisation and threads with the system's semantics.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

// Wait without a time limit.
inline constexpr Cardinal TimeoutInfinite = 0xFFFFFFFFu;

// The calling thread's operating-system id.
Cardinal GetCurrentThreadID();

#ifdef _WIN32
// The system's own function, declared identically.
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long dwMilliseconds);
#else
void Sleep(Cardinal Milliseconds);
#endif

// A re-entrant lock.
class TCriticalSection : public TObject {
 public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }

 private:
  std::recursive_mutex FMutex;
};

// Holds a critical section for its scope.
class TCriticalSectionLock {
 public:
  explicit TCriticalSectionLock(TCriticalSection& Section) : FSection(Section) { FSection.Enter(); }
  ~TCriticalSectionLock() { FSection.Leave(); }
  TCriticalSectionLock(const TCriticalSectionLock&) = delete;
  TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

 private:
  TCriticalSection& FSection;
};

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A manual-reset event stays signalled until ResetEvent; an auto-reset one
// releases one waiter and resets itself.
class TEvent : public TObject {
 public:
  explicit TEvent(bool ManualReset = true, bool InitialState = false)
      : FManualReset(ManualReset), FSignaled(InitialState) {}
  void SetEvent();
  void ResetEvent();
  TWaitResult WaitFor(Cardinal Timeout = TimeoutInfinite);

 private:
  std::mutex FMutex;
  std::condition_variable FCondition;
  const bool FManualReset;
  bool FSignaled;
};

// A thread running Execute. It starts when created not suspended (see
// AfterConstruction) or on Start/Resume.
//
// C++ constructs the derived class after this one, so a thread created not
// suspended starts in AfterConstruction: create it with NewThread<T>(...),
// or create it suspended and call Start. Derived destructors should call
// Terminate() and WaitFor() first: Execute must not outlive its object.
class TThread : public TObject {
 public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;

  void AfterConstruction() override;
  void Start();
  void Resume() { Start(); }
  // Asks Execute to end: sets Terminated.
  void Terminate() { FTerminated = true; }
  bool GetTerminated() const { return FTerminated; }
  // Waits until Execute has returned; answers ReturnValue. Raises EThread
  // when called from the thread itself or for a thread that frees itself.
  // On the main thread the wait keeps serving synchronised calls and, on
  // Windows, messages sent by other threads, so a thread that needs the
  // main thread still ends.
  Integer WaitFor();
  bool GetFinished() const { return FFinished; }
  bool GetSuspended() const { return !FStarted; }
  Cardinal GetThreadID() const { return FThreadID; }
  Integer GetReturnValue() const { return FReturnValue; }

  // Delete the object when the thread ends.
  bool FreeOnTerminate = false;

  // Runs Method on the main thread, served by its message loop (see
  // CheckSynchronize), and waits for it; on the main thread it runs at
  // once. An exception of Method is raised again here.
  static void Synchronize(TThread* Thread, const std::function<void()>& Method);
  void Synchronize(const std::function<void()>& Method) { Synchronize(this, Method); }
  // Called on the thread after Execute (with its exception, if any, caught).
  TNotifyEvent OnTerminate;

 protected:
  virtual void Execute() = 0;
  virtual void DoTerminate();
  bool Terminated() const { return FTerminated; }
  void SetReturnValue(Integer Value) { FReturnValue = Value; }

 private:
  void Run();

  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FStartedCondition;
  bool FCreateSuspended;
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  std::atomic<Cardinal> FThreadID{0};
  std::atomic<Integer> FReturnValue{0};
};

// The thread that started the program (the GUI thread).
Cardinal MainThreadID();
// Runs the synchronised calls waiting for the main thread; true when one
// ran. The main thread's message loop calls it when woken, and a main
// thread waiting for a thread (TThread::WaitFor) calls it meanwhile.
bool CheckSynchronize();
// Wakes the main thread when a call is queued (the GUI posts itself a
// message); empty: the call waits for the next CheckSynchronize.
void SetWakeMainThread(std::function<void()> Wake);

// Constructs a thread and starts it unless it was created suspended.
template <typename T, typename... Args>
T* NewThread(Args&&... args) {
  T* thread = new T(std::forward<Args>(args)...);
  thread->AfterConstruction();
  return thread;
}
