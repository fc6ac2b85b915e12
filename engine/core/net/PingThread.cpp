#include "engine/core/net/PingThread.h"

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/RemoteLink.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Exceptions.h"

std::atomic<Integer> TPingThread::FLiveCount{0};

TPingThread::TPingThread(TRemoteLink* link) : TThread(false), FLink(link) { ++FLiveCount; }

TPingThread::~TPingThread() {
  Terminate();
  Wake();
  if (!GetSuspended() && !GetFinished()) WaitFor();
  --FLiveCount;
}

void TPingThread::Execute() {
  OsLowerCurrentThreadPriority();  // pings are background work
  while (!Terminated()) {
    if (FEvent.WaitFor() != wrSignaled) break;
    FEvent.ResetEvent();
    if (Terminated()) break;
    TSessionLock lock(*FLink);
    try {
      FLink->EnsureConnected();
      FLink->SetRequestCode(REQUEST_PING);
      FLink->ClearRequest();
      FLink->FinishRequest();
      // The server does not answer a ping.
      try {
        FLink->PostRequest();
      } catch (const Exception&) {
        FLink->Reconnect();
        FLink->PostRequest();
      }
    } catch (...) {
      // A lost connection shows at the session's next request.
    }
    FLink->PingPending = false;
  }
}

// --- the link's side -------------------------------------------------------------------------

void TRemoteLink::StartPing() {
  if (!LoggedIn || !FRemotePing) return;
  // At most one ping thread per session: a new start replaces the running one.
  StopPing();
  {
    std::lock_guard<std::mutex> lock(FPingThreadLock);
    FPingThread.reset(NewThread<TPingThread>(this));
  }
  PingTimer.SetOnTimer([this](TThreadTimer*) { OnPingTimer(); });
  PingTimer.SetInterval(Cardinal(FRemotePingInterval) * 1000);
  PingTimer.SetEnabled(true);
}

void TRemoteLink::StopPing() {
  PingTimer.SetEnabled(false);
  std::unique_ptr<TPingThread> thread;
  {
    std::lock_guard<std::mutex> lock(FPingThreadLock);
    thread = std::move(FPingThread);
  }
  thread.reset();  // waits for the thread, which takes the session lock: not under ours
  PingPending = false;
}

void TRemoteLink::OnPingTimer() {
  bool expected = false;
  if (!PingPending.compare_exchange_strong(expected, true)) return;
  std::lock_guard<std::mutex> lock(FPingThreadLock);
  if (TPingThread* thread = FPingThread.get()) thread->Wake();
}

void TRemoteLink::SetRemotePing(bool value) {
  if (value == FRemotePing) return;
  FRemotePing = value;
  if (value)
    StartPing();
  else
    StopPing();
}

void TRemoteLink::SetRemotePingInterval(Word value) {
  if (value == FRemotePingInterval) return;
  FRemotePingInterval = value;
  StartPing();
}
