#include "platform/rtl/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include "platform/os/testsupport/WaitUntil.h"

namespace {
using Clock = std::chrono::steady_clock;
long long ElapsedMs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

class TWorker : public TThread {
 public:
  explicit TWorker(bool Suspended) : TThread(Suspended) {}
  ~TWorker() override {
    Terminate();
    if (!GetSuspended() && !FreeOnTerminate) WaitFor();
  }
  std::atomic<int> Loops{0};
  std::atomic<Cardinal> SeenID{0};

 protected:
  void Execute() override {
    SeenID = GetCurrentThreadID();
    while (!Terminated()) {
      ++Loops;
      Sleep(1);
    }
    SetReturnValue(42);
  }
};
}  // namespace

TEST(Sync, EventTimedWaits) {
  TEvent manual(true, false);
  auto start = Clock::now();
  EXPECT_EQ(manual.WaitFor(50), wrTimeout);
  EXPECT_GE(ElapsedMs(start), 45);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);  // stays set
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);

  TEvent autoReset(false, true);
  EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
  EXPECT_EQ(autoReset.WaitFor(10), wrTimeout);  // consumed by the first wait

  // Another thread's signal ends an infinite wait.
  TEvent ready;
  std::thread signaller([&] {
    Sleep(20);
    ready.SetEvent();
  });
  EXPECT_EQ(ready.WaitFor(), wrSignaled);
  signaller.join();
}

TEST(Sync, CriticalSectionIsReentrant) {
  TCriticalSection cs;
  TCriticalSectionLock outer(cs);
  EXPECT_TRUE(cs.TryEnter());
  cs.Leave();
  std::atomic<bool> otherGot{true};
  std::thread other([&] {
    otherGot = cs.TryEnter();
    if (otherGot) cs.Leave();
  });
  other.join();
  EXPECT_FALSE(otherGot);
}

TEST(Sync, ThreadStartsTerminatesAndIsWaitedFor) {
  TWorker suspended(true);
  Sleep(20);
  EXPECT_EQ(suspended.Loops, 0);
  EXPECT_THROW(suspended.WaitFor(), EThread);
  suspended.Start();
  EXPECT_NE(suspended.GetThreadID(), 0u);
  while (suspended.Loops == 0) Sleep(1);
  EXPECT_EQ(suspended.SeenID.load(), suspended.GetThreadID());
  EXPECT_NE(suspended.GetThreadID(), GetCurrentThreadID());
  suspended.Terminate();
  EXPECT_EQ(suspended.WaitFor(), 42);
  EXPECT_TRUE(suspended.GetFinished());

  std::unique_ptr<TWorker> running(NewThread<TWorker>(false));
  while (running->Loops == 0) Sleep(1);
  running.reset();  // terminate and wait in the destructor

  TEvent done;
  auto* selfFreeing = new TWorker(true);
  selfFreeing->FreeOnTerminate = true;
  selfFreeing->OnTerminate = [&](TObject*) { done.SetEvent(); };
  selfFreeing->Start();
  selfFreeing->Terminate();
  EXPECT_EQ(done.WaitFor(GenerousWaitMs), wrSignaled);
  // Anything left running or leaked shows under the sanitizers.
}

namespace {
// Asks the main thread to run calls and records where they ran.
class TSyncer : public TThread {
 public:
  TSyncer() : TThread(true) {}
  std::atomic<Cardinal> RanOn{0};
  std::atomic<bool> Raised{false};

 protected:
  void Execute() override {
    Synchronize([this] { RanOn = GetCurrentThreadID(); });
    try {
      Synchronize([] { throw EThread("from the main thread"); });
    } catch (const EThread&) {
      Raised = true;
    }
  }
};
}  // namespace

TEST(Sync, SynchronizedCallsRunOnTheMainThreadWhileItWaits) {
  ASSERT_EQ(MainThreadID(), GetCurrentThreadID());
  // On the main thread a call runs at once.
  bool direct = false;
  TThread::Synchronize(nullptr, [&] { direct = true; });
  EXPECT_TRUE(direct);
  EXPECT_FALSE(CheckSynchronize());

  // The main thread's wait serves the thread's calls, so the thread ends.
  TSyncer syncer;
  syncer.Start();
  syncer.WaitFor();
  EXPECT_EQ(syncer.RanOn.load(), GetCurrentThreadID());
  EXPECT_TRUE(syncer.Raised);

  // Without a wait, the main thread's loop serves them.
  TSyncer looped;
  looped.Start();
  while (looped.RanOn == 0) {
    CheckSynchronize();
    Sleep(1);
  }
  looped.WaitFor();
  EXPECT_TRUE(looped.Raised);
}
