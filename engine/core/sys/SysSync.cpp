/*
 * Builds two kinds of handle on the standard mutex and condition variable: a re-entrant lock whose
 * mutex is made and dropped separately from its record, and a manual-reset event. An event's flags
 * and waiter count change only under its own lock. Waiters test the flags rather than the wake-up,
 * so a signal sent before the wait still counts and lasts until cleared. Closing an event leaves
 * its deletion to the threads still waiting, if there are any.
 */
#include "engine/core/sys/SysSync.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct TCriticalSectionRecord {
  std::unique_ptr<std::recursive_mutex> Mutex;
};

TCriticalSectionRecord* AllocCriticalSection() { return new TCriticalSectionRecord(); }

// EnterSection and LeaveSection dereference the mutex made here, so this must come first; after
// DoneCriticalSection the record can be initialised again.
void InitCriticalSection(TCriticalSectionRecord* section) { section->Mutex = std::make_unique<std::recursive_mutex>(); }

void EnterSection(TCriticalSectionRecord* section) { section->Mutex->lock(); }

void LeaveSection(TCriticalSectionRecord* section) { section->Mutex->unlock(); }

void DoneCriticalSection(TCriticalSectionRecord* section) { section->Mutex.reset(); }

void FreeCriticalSection(TCriticalSectionRecord*& section) {
  delete section;
  section = nullptr;
}

class TManualEvent {
 public:
  std::mutex Lock;
  std::condition_variable Changed;
  bool Signalled = false;
  bool Closed = false;
  int Waiters = 0;
};

TEventHandle CreateManualEvent() { return new TManualEvent(); }

void SignalEvent(TEventHandle event) {
  if (event == nullptr) return;
  std::lock_guard<std::mutex> lock(event->Lock);
  event->Signalled = true;
  event->Changed.notify_all();
}

void ClearEvent(TEventHandle event) {
  if (event == nullptr) return;
  std::lock_guard<std::mutex> lock(event->Lock);
  event->Signalled = false;
}

Integer WaitForEvent(TEventHandle event, Cardinal milliseconds) {
  if (event == nullptr) return WAIT_EVENT_FAILED;
  std::unique_lock<std::mutex> lock(event->Lock);
  if (event->Closed) return WAIT_EVENT_FAILED;
  ++event->Waiters;
  auto ready = [event] { return event->Signalled || event->Closed; };
  if (milliseconds == INFINITE_WAIT)
    event->Changed.wait(lock, ready);
  else
    event->Changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
  // Signalled is tested first, so a thread already waiting gets the signal even when the event was
  // closed before it woke.
  const Integer result = event->Signalled ? WAIT_EVENT_SIGNALLED
                         : event->Closed  ? WAIT_EVENT_ABANDONED
                                          : WAIT_EVENT_TIMEOUT;
  const bool release = --event->Waiters == 0 && event->Closed;
  // The event owns this mutex, which must not be destroyed while locked, so it is unlocked before
  // the delete.
  lock.unlock();
  if (release) delete event;
  return result;
}

void CloseHandleAndNil(TEventHandle& event) {
  TEventHandle closing = event;
  event = nullptr;
  if (closing == nullptr) return;
  bool release;
  {
    std::lock_guard<std::mutex> lock(closing->Lock);
    closing->Closed = true;
    release = closing->Waiters == 0;
    // Notified while still locked: once the lock is gone, the last waiter may delete the event at
    // any moment.
    closing->Changed.notify_all();
  }
  if (release) delete closing;
}
