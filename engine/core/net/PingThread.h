#pragma once
// The worker that pings the server of an idle remote session: the link's ping timer wakes
// it, and it sends one ping under the link's lock.
#include <atomic>

#include "platform/rtl/Sync.h"

class TRemoteLink;

class TPingThread : public TThread {
 public:
  // Starts at once; create it with NewThread<TPingThread>(link).
  explicit TPingThread(TRemoteLink* link);
  // Ends the loop and waits for it.
  ~TPingThread() override;

  void Wake() { FEvent.SetEvent(); }
  // Ping threads alive in the process.
  static Integer LiveCount() { return FLiveCount; }

 protected:
  void Execute() override;

 private:
  TRemoteLink* FLink;
  TEvent FEvent{true, false};
  static std::atomic<Integer> FLiveCount;
};
