/*
 * Keeps one set of login bounds for the whole program behind a mutex; callers get a copy, which
 * later changes do not reach.
 */
#include "engine/server/LoginBounds.h"

#include <mutex>

namespace {

std::mutex BoundsLock;
TLoginBounds Bounds;

}  // namespace

TLoginBounds GetLoginBounds() {
  std::lock_guard<std::mutex> lock(BoundsLock);
  return Bounds;
}

void SetLoginBounds(const TLoginBounds& bounds) {
  std::lock_guard<std::mutex> lock(BoundsLock);
  Bounds.TimeoutMs = bounds.TimeoutMs >= 1 ? bounds.TimeoutMs : DefaultLoginTimeoutMs;
  Bounds.MaxPending = bounds.MaxPending >= 1 ? bounds.MaxPending : DefaultMaxPendingLogins;
}
