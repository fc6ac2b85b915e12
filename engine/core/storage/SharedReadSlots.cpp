#include "engine/core/storage/SharedReadSlots.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/SharedMutex.h"

namespace detail {
namespace {

// A reader that joins a hold in progress, or leaves one others still hold, changes a counter and
// nothing else: with many sessions reading one table, a mutex here put them to sleep in turn.
// The hold begins and ends through Busy, which stands for the system's call in flight: readers
// that come meanwhile wait for it all at once and all join, where a mutex across the call woke
// them one after another, each behind the last one's turn on a busy core.
constexpr Integer Busy = -1;

struct TSharedSlot {
  // Guards the writers' gate.
  std::mutex Lock;
  // Busy, or the readers of the process in the region.
  std::atomic<Integer> Holders{0};
  Word Byte = 0;
  std::atomic<Integer> WaitingWriters{0};
  Integer WaitingReaders = 0;
  // Numbers the holds: a new one each time the byte is taken; it stays while Holders > 0.
  std::atomic<UInt64> Hold{0};
  // Signalled when the last waiting writer is through.
  std::condition_variable WritersGone;
  // Threads between finding the entry and done with it: it stays while any is.
  std::atomic<Integer> Users{0};
  // Threads asleep (or about to be) until a Busy spell ends.
  std::atomic<Integer> Sleepers{0};

  bool Idle() const { return Users.load() == 0 && Holders.load() == 0 && WaitingWriters.load() == 0; }
  // Ends a Busy spell. The kernel is called only for threads that went to sleep: most spells end
  // while the few that came meanwhile still look (with many sessions a wake-up call at every spell
  // was most of the server's futex calls). Both sides order their two steps fully: a sleeper is
  // either counted here or sees the new value before it sleeps.
  void Settle(Integer holders) {
    Holders.store(holders, std::memory_order_seq_cst);
    if (Sleepers.load(std::memory_order_seq_cst) > 0) Holders.notify_all();
  }
  // Waits out another thread's system call on the byte: a few microseconds.
  void WaitWhileBusy() {
    for (int look = 0; look < BusyLooks; ++look) {
      if (Holders.load(std::memory_order_acquire) != Busy) return;
      Relax();
    }
    Sleepers.fetch_add(1, std::memory_order_seq_cst);
    Holders.wait(Busy, std::memory_order_seq_cst);
    Sleepers.fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  static constexpr int BusyLooks = 32;
  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }
};

using TSlotKey = std::pair<const void*, Int64>;

constexpr size_t KeptIdleSlots = 64;

struct TSlotTable {
  TSharedMutex Lock;
  std::map<TSlotKey, std::unique_ptr<TSharedSlot>> Slots;

  TSharedSlot& Enter(const TSlotKey& key) {
    {
      std::shared_lock<TSharedMutex> guard(Lock);
      const auto found = Slots.find(key);
      if (found != Slots.end()) {
        found->second->Users.fetch_add(1);
        return *found->second;
      }
    }
    std::unique_lock<TSharedMutex> guard(Lock);
    std::unique_ptr<TSharedSlot>& slot = Slots[key];
    if (!slot) slot = std::make_unique<TSharedSlot>();
    slot->Users.fetch_add(1);
    return *slot;
  }
  // Idle entries stay for the next hold (a table read now and then would make and free one each
  // time) until there are many of them.
  void Leave(const TSlotKey& key, TSharedSlot& slot) {
    (void)key;
    if (slot.Users.fetch_sub(1) != 1 || slot.Holders.load() != 0) return;
    {
      std::shared_lock<TSharedMutex> guard(Lock);
      if (Slots.size() <= KeptIdleSlots) return;
    }
    // Entries are found only under the shared lock: nobody comes in while this one looks.
    std::unique_lock<TSharedMutex> guard(Lock);
    for (auto at = Slots.begin(); at != Slots.end();)
      at = at->second->Idle() ? Slots.erase(at) : std::next(at);
  }
};

std::atomic<UInt64> lastHold{0};

TSlotTable& Table() {
  static TSlotTable table;
  return table;
}

// Adds a holder to a hold in progress; false when there is none.
bool Join(TSharedSlot& slot) {
  Integer n = slot.Holders.load(std::memory_order_acquire);
  while (n > 0)
    if (slot.Holders.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  return false;
}

// Joins the hold, or begins one with take; waits while another thread's call is in flight.
bool JoinOrTake(TSharedSlot& slot, const std::function<bool(Word&)>& take) {
  for (;;) {
    Integer n = slot.Holders.load(std::memory_order_acquire);
    if (n == Busy) {
      slot.WaitWhileBusy();
      continue;
    }
    if (n > 0) {
      if (slot.Holders.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
      continue;
    }
    if (!slot.Holders.compare_exchange_strong(n, Busy, std::memory_order_acq_rel)) continue;
    // A take that fails or throws leaves the region free for the next reader.
    TScopeExit nothingTaken([&] { slot.Settle(0); });
    if (!take(slot.Byte)) return false;
    nothingTaken.Dismiss();
    slot.Hold.store(++lastHold, std::memory_order_relaxed);
    slot.Settle(1);
    return true;
  }
}

}  // namespace
}  // namespace detail

bool TSharedReadSlots::Acquire(const void* file, Int64 regionBase, const std::function<bool(Word&)>& take,
                               Cardinal gateWaitMs, UInt64* hold) {
  detail::TSlotTable& table = detail::Table();
  const detail::TSlotKey key{file, regionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  TScopeExit leave([&] { table.Leave(key, slot); });
  // A reader that comes while a writer waits goes behind it (below).
  if (slot.WaitingWriters.load() == 0 && detail::Join(slot)) {
    if (hold != nullptr) *hold = slot.Hold.load(std::memory_order_relaxed);
    return true;
  }
  if (slot.WaitingWriters.load() > 0 && gateWaitMs > 0) {
    std::unique_lock<std::mutex> guard(slot.Lock);
    ++slot.WaitingReaders;
    slot.WritersGone.wait_for(guard, std::chrono::milliseconds(gateWaitMs),
                              [&] { return slot.WaitingWriters.load() == 0; });
    --slot.WaitingReaders;
  }
  if (!detail::JoinOrTake(slot, take)) return false;
  if (hold != nullptr) *hold = slot.Hold.load(std::memory_order_relaxed);
  return true;
}

bool TSharedReadSlots::Release(const void* file, Int64 regionBase, const std::function<bool(Word)>& drop) {
  detail::TSlotTable& table = detail::Table();
  const detail::TSlotKey key{file, regionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  TScopeExit leave([&] { table.Leave(key, slot); });
  for (;;) {
    Integer n = slot.Holders.load(std::memory_order_acquire);
    // Only a holder releases: the entry's flags say it holds.
    ZDB_ASSERT(n > 0);
    if (n > 1) {
      if (slot.Holders.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return true;
      continue;
    }
    // Another reader joined meanwhile: it keeps the hold.
    if (!slot.Holders.compare_exchange_strong(n, detail::Busy, std::memory_order_acq_rel)) continue;
    // A drop that fails or throws keeps the hold.
    TScopeExit kept([&] { slot.Settle(1); });
    if (!drop(slot.Byte)) return false;
    kept.Dismiss();
    slot.Settle(0);
    return true;
  }
}

Integer TSharedReadSlots::WaitingWriters(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<TSharedMutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  return found == table.Slots.end() ? 0 : found->second->WaitingWriters.load();
}

Integer TSharedReadSlots::WaitingReaders(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<TSharedMutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  if (found == table.Slots.end()) return 0;
  std::lock_guard<std::mutex> slotGuard(found->second->Lock);
  return found->second->WaitingReaders;
}

TSharedReadSlots::TWriterTurn::TWriterTurn(const void* file, Int64 regionBase) : FFile(file), FRegionBase(regionBase) {
  detail::TSlotTable& table = detail::Table();
  detail::TSharedSlot& slot = table.Enter({file, regionBase});
  std::lock_guard<std::mutex> guard(slot.Lock);
  slot.WaitingWriters.fetch_add(1);
}

TSharedReadSlots::TWriterTurn::~TWriterTurn() {
  detail::TSlotTable& table = detail::Table();
  const detail::TSlotKey key{FFile, FRegionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  {
    std::lock_guard<std::mutex> guard(slot.Lock);
    if (slot.WaitingWriters.fetch_sub(1) == 1) slot.WritersGone.notify_all();
  }
  // Once for this call, once for the constructor's.
  table.Leave(key, slot);
  table.Leave(key, slot);
}

Integer TSharedReadSlots::Holders(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<TSharedMutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  return found == table.Slots.end() ? 0 : std::max<Integer>(found->second->Holders.load(), 0);
}
