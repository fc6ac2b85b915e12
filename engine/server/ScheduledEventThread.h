#pragma once
// Runs one scheduled event on a thread of its own: marks it running, asks the engine's hook to
// do the work, moves its last run forward when the hook reports it completed, and logs each step.
#include <atomic>
#include <thread>

#include "platform/rtl/Types.h"

class TDataServer;

// Log event type of the scheduled-event entries.
inline constexpr Byte ServerEventScheduled = 15;

class TScheduledEventThread {
 public:
  TScheduledEventThread(TDataServer* server, const String& eventName);
  // Joins the thread.
  ~TScheduledEventThread();
  TScheduledEventThread(const TScheduledEventThread&) = delete;
  TScheduledEventThread& operator=(const TScheduledEventThread&) = delete;

  TDataServer* const Server;
  const String EventName;

  void Start();
  bool IsFinished() const { return FFinished; }
  // The run itself, on whatever thread calls it.
  void Execute();

 private:
  std::thread FThread;
  std::atomic<bool> FFinished{false};
};
