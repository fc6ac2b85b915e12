#pragma once
// The run-time library's process-wide slots, filled by a program (its log, its dialogs, its
// message loop) and replaced by tests: one object, read and changed under one lock, so a hook
// replaced on one thread is never half-seen on another.
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/rtl/Types.h"

class TDataSet;
class TObject;
struct IDBSession;

struct TRtlHooks {
  // Wakes the main thread when a thread queues a call for it.
  std::function<void()> WakeMainThread;
  // Where failures that cannot be thrown and log lines go.
  std::function<void(const String& Text)> Unthrowable;
  // A dataset's failure inside its own event handling.
  std::function<void(TDataSet* Sender)> DataSetException;
  // A destructor's failure.
  std::function<void(TObject* Sender)> DestroyError;
  std::function<bool(const String& DatabaseName, String& UserName, String& Password)> RemoteLoginDialog;
  std::function<bool(IDBSession* Session)> PasswordDialog;
};

namespace detail {
TRtlHooks& RtlHookSlots();
std::mutex& RtlHookLock();
}  // namespace detail

// A copy of one slot: the caller runs it without the lock.
template <class F>
F RtlHook(F TRtlHooks::*slot) {
  std::lock_guard<std::mutex> lock(detail::RtlHookLock());
  return detail::RtlHookSlots().*slot;
}

// Fills one slot (empty: none) and answers what it held.
template <class F>
F SetRtlHook(F TRtlHooks::*slot, std::type_identity_t<F> hook) {
  std::lock_guard<std::mutex> lock(detail::RtlHookLock());
  std::swap(detail::RtlHookSlots().*slot, hook);
  return hook;
}

// One slot replaced for the life of the object; what it held comes back after.
template <class F>
class TRtlHookScope {
 public:
  TRtlHookScope(F TRtlHooks::*slot, std::type_identity_t<F> hook)
      : FSlot(slot), FSaved(SetRtlHook(slot, std::move(hook))) {}
  ~TRtlHookScope() { SetRtlHook(FSlot, std::move(FSaved)); }
  TRtlHookScope(const TRtlHookScope&) = delete;
  TRtlHookScope& operator=(const TRtlHookScope&) = delete;

 private:
  F TRtlHooks::*FSlot;
  F FSaved;
};
