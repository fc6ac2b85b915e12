#pragma once
// How many system calls the process's files have made, for audits of what a piece of work costs
// (a scan that asks the system once per record instead of once per page shows here). Off until
// switched on; while off a call pays one relaxed load.
#include <atomic>
#include <cstdint>

struct OsCallCounts {
  uint64_t Reads = 0;  // reads that reached the system (copies from a mapped view don't)
  uint64_t Writes = 0;
  uint64_t Locks = 0;  // byte-range lock and unlock attempts, refused ones included
  uint64_t Syncs = 0;  // flushes of files and folders to the device
  uint64_t Sizes = 0;  // size queries and changes
  uint64_t Listings = 0;  // folder listings, the case-insensitive search for a missing name included
  uint64_t Lookups = 0;   // status queries of a name or a handle (exists, attributes, open's checks)
};

OsCallCounts operator-(const OsCallCounts& a, const OsCallCounts& b);

// Counting is process-wide; switching it on or off keeps the counts.
void OsSetCallCounting(bool on);
OsCallCounts OsGetCallCounts();

namespace detail {
enum class OsCall { Read, Write, Lock, Sync, Size, Listing, Lookup };
extern std::atomic<bool> callCounting;
void CountCall(OsCall call);
}  // namespace detail

inline void OsCountCall(detail::OsCall call) {
  if (detail::callCounting.load(std::memory_order_relaxed)) detail::CountCall(call);
}

// The socket calls of the calling thread, always counted: a client's exchange is audited apart
// from a server that runs in the same process.
struct OsSocketCalls {
  uint64_t Receives = 0;
  uint64_t Sends = 0;
  uint64_t Waits = 0;     // readiness waits (poll, select)
  uint64_t Settings = 0;  // option changes on the handle (a receive time-out)
};

OsSocketCalls operator-(const OsSocketCalls& a, const OsSocketCalls& b);
OsSocketCalls OsGetThreadSocketCalls();

namespace detail {
extern thread_local OsSocketCalls threadSocketCalls;
}  // namespace detail
