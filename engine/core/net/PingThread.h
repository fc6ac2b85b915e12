#pragma once
// The worker that pings the server of an idle remote session: the session's ping timer wakes
// it, and it sends one ping under the session lock.
#include <atomic>

#include "platform/rtl/Sync.h"

class TDataSession;

class TPingThread : public TThread {
 public:
  // Starts at once; create it with NewThread<TPingThread>(session).
  explicit TPingThread(TDataSession* session);
  // Ends the loop and waits for it.
  ~TPingThread() override;

  void Wake() { FEvent.SetEvent(); }
  // Ping threads alive in the process.
  static Integer LiveCount() { return FLiveCount; }

 protected:
  void Execute() override;

 private:
  TDataSession* FSession;
  TEvent FEvent{true, false};
  static std::atomic<Integer> FLiveCount;
};
