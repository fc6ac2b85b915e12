/*
 * Counts operating-system calls by kind, for file work across the whole process and for sockets
 * per thread. CountCall raises one atomic counter, and the getters return copies of the totals.
 * Nothing here sets a total back to zero, so a stretch of work is measured by subtracting an
 * earlier copy from a later one.
 */
#include "platform/os/OsCallCounts.h"

namespace detail {

std::atomic<bool> callCounting{false};
thread_local OsSocketCalls threadSocketCalls;

namespace {
std::atomic<uint64_t> readCalls{0}, writeCalls{0}, lockCalls{0}, syncCalls{0}, sizeCalls{0}, listingCalls{0}, lookupCalls{0};
}

// Does not look at callCounting itself. A new kind of call needs its own case, since counter
// starts out null.
void CountCall(OsCall call) {
  std::atomic<uint64_t>* counter = nullptr;
  switch (call) {
    case OsCall::Read:
      counter = &readCalls;
      break;
    case OsCall::Write:
      counter = &writeCalls;
      break;
    case OsCall::Lock:
      counter = &lockCalls;
      break;
    case OsCall::Sync:
      counter = &syncCalls;
      break;
    case OsCall::Size:
      counter = &sizeCalls;
      break;
    case OsCall::Listing:
      counter = &listingCalls;
      break;
    case OsCall::Lookup:
      counter = &lookupCalls;
      break;
  }
  counter->fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail

OsCallCounts operator-(const OsCallCounts& a, const OsCallCounts& b) {
  return {a.Reads - b.Reads, a.Writes - b.Writes, a.Locks - b.Locks, a.Syncs - b.Syncs, a.Sizes - b.Sizes,
          a.Listings - b.Listings, a.Lookups - b.Lookups};
}

void OsSetCallCounting(bool on) { detail::callCounting.store(on, std::memory_order_relaxed); }

OsCallCounts OsGetCallCounts() {
  using namespace detail;
  const auto r = std::memory_order_relaxed;
  // The counters are loaded one after another, so calls made meanwhile by other threads may show
  // in some and not in others.
  return {readCalls.load(r), writeCalls.load(r), lockCalls.load(r), syncCalls.load(r), sizeCalls.load(r),
          listingCalls.load(r), lookupCalls.load(r)};
}

OsSocketCalls operator-(const OsSocketCalls& a, const OsSocketCalls& b) {
  return {a.Receives - b.Receives, a.Sends - b.Sends, a.Waits - b.Waits, a.Settings - b.Settings};
}

OsSocketCalls OsGetThreadSocketCalls() { return detail::threadSocketCalls; }
