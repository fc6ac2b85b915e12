#include "engine/core/storage/DatabaseRegionTurn.h"

#include <cstdint>
#include <functional>

namespace {

// Striped, so that nothing grows with the folders a process has opened; two folders that share a
// stripe only take turns on holds this short.
constexpr size_t kStripes = 64;

std::mutex& Stripe(const void* file) {
  static std::mutex stripes[kStripes];
  return stripes[std::hash<const void*>{}(file) % kStripes];
}

}  // namespace

TDatabaseRegionTurn::TDatabaseRegionTurn(const void* file) : FLock(Stripe(file)) { FLock.lock(); }
