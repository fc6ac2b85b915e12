/*
 * Holds the program-wide server bounds behind a mutex, and gives out copies that later changes do
 * not reach.
 */
#include "engine/server/ServerBounds.h"

#include <mutex>

namespace {

std::mutex BoundsLock;
TServerBounds Bounds;

// Each bound is judged on its own: 0 or a negative value brings back the default, not the value
// set before.
Integer OrDefault(Integer value, Integer fallback) { return value >= 1 ? value : fallback; }

}  // namespace

TServerBounds GetServerBounds() {
  std::lock_guard<std::mutex> lock(BoundsLock);
  return Bounds;
}

void SetServerBounds(const TServerBounds& bounds) {
  std::lock_guard<std::mutex> lock(BoundsLock);
  Bounds.LoginTimeoutMs = OrDefault(bounds.LoginTimeoutMs, DefaultLoginTimeoutMs);
  Bounds.MaxPendingLogins = OrDefault(bounds.MaxPendingLogins, DefaultMaxPendingLogins);
  Bounds.SendTimeoutMs = OrDefault(bounds.SendTimeoutMs, DefaultSendTimeoutMs);
  Bounds.MaxStatementTables = OrDefault(bounds.MaxStatementTables, DefaultMaxStatementTables);
}
