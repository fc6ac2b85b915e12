// The server's part of scheduled events: the minute check and the runs it starts.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/server/DataServer.h"
#include "engine/server/ScheduledEventRules.h"
#include "platform/os/OsSystem.h"

// Works on a list of names and reads each event afresh, so a change made during the check is seen
// when that event's turn comes.
void TDataServer::CheckScheduledEvents() {
  // The configuration's lock is taken per call, never for the whole check.
  TStringList names;
  FConfiguration->GetEventNames(&names);
  for (Integer i = 0; i < names.GetCount(); ++i) {
    const String name = names.Get(i);
    TConfigEventData data;
    TDateTime lastRun = 0;
    bool running = false;
    // A name that can no longer be read is passed over, and so is an event still running, which
    // keeps two runs of it from overlapping.
    if (!FConfiguration->GetEvent(name, data, lastRun, running) || running) continue;
    if (IsScheduledEventDue(data, lastRun, GetNow())) StartScheduledEvent(name);
  }
}

void TDataServer::StartScheduledEvent(const String& eventName) {
  // Clears away finished runs first, so the list does not grow with each start.
  ReapEventThreads(false);
  auto thread = std::make_unique<TScheduledEventThread>(this, eventName);
  TScheduledEventThread* raw = thread.get();
  {
    std::lock_guard<std::mutex> lock(FEventThreadsLock);
    FEventThreads.push_back(std::move(thread));
  }
  // Marked running before the next check can look at it.
  FConfiguration->SetEventRunning(eventName, true);
  // Started last: a short run clears the running flag when it ends, and setting the flag after
  // that would leave the event marked as running and skipped by each later check.
  raw->Start();
}

void TDataServer::LogScheduledEvent(Byte category, const String& message) {
  LogServer(category, ServerEventScheduled, message);
}

void TDataServer::ReapEventThreads(bool all) {
  std::vector<std::unique_ptr<TScheduledEventThread>> ended;
  {
    std::lock_guard<std::mutex> lock(FEventThreadsLock);
    // The predicate picks what stays. With A running, B finished and C running, A and C stay in
    // order and B is taken; with all set, the three are taken and the call waits for A and C to
    // end.
    auto keep = std::stable_partition(FEventThreads.begin(), FEventThreads.end(),
                                      [all](const auto& t) { return !all && !t->IsFinished(); });
    std::move(keep, FEventThreads.end(), std::back_inserter(ended));
    FEventThreads.erase(keep, FEventThreads.end());
  }
  // Joining can last as long as a run, and holding the lock meanwhile would block new starts and
  // WaitForScheduledEvents.
  ended.clear();  // joins outside the lock
}

// Polls until each listed run has finished; an empty list counts as finished. The threads stay
// listed until they are reaped.
bool TDataServer::WaitForScheduledEvents(Integer timeoutMs) {
  const uint64_t start = OsGetTickCount64();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(FEventThreadsLock);
      if (std::all_of(FEventThreads.begin(), FEventThreads.end(), [](const auto& t) { return t->IsFinished(); }))
        return true;
    }
    // Tested after the look at the list, so a timeout of 0 still gives one check.
    if (OsGetTickCount64() - start >= uint64_t(timeoutMs)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
