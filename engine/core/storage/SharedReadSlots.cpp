#include "engine/core/storage/SharedReadSlots.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

// A reader that joins a hold in progress, or leaves one others still hold, changes a counter and
// nothing else: with many sessions reading one table, a mutex here put them to sleep in turn.
// The hold begins and ends (0 -> 1 and 1 -> 0) only under Lock, around the system's calls.
struct TSharedSlot {
  // Serialises the system calls of one region; the first holder may wait in them.
  std::mutex Lock;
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
  // A lingering hold counts as one holder in Holders, so that joining and leaving stay a
  // counter's change; set and cleared under Lock.
  std::atomic<bool> Lingers{false};
  // A reader left since the reaper last looked.
  std::atomic<bool> Used{false};
  TLinger Linger;
  // No new lingering before then: a writer of some process wanted the table.
  std::chrono::steady_clock::time_point QuietUntil{};

  bool Idle() const { return Users.load() == 0 && Holders.load() == 0 && WaitingWriters.load() == 0; }
};

// Under the slot's Lock. The lingering's own count goes; when no reader holds the region the byte
// goes with it, else the last of them gives it back.
void StopLingering(TSharedSlot& slot) {
  if (!slot.Lingers.load()) return;
  slot.Lingers.store(false);
  for (;;) {
    Integer n = slot.Holders.load(std::memory_order_acquire);
    ZDB_ASSERT(n > 0);  // the lingering's count is still in
    if (n == 1) {
      if (!slot.Holders.compare_exchange_strong(n, 0, std::memory_order_acq_rel)) continue;
      if (slot.Linger.Drop(slot.Byte)) break;
      // Nobody else would give it back: it lingers on, and the reaper tries again.
      slot.Holders.store(1, std::memory_order_release);
      slot.Lingers.store(true);
      return;
    }
    if (slot.Holders.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) break;
  }
  slot.Linger = {};
}

using TSlotKey = std::pair<const void*, Int64>;

constexpr size_t KeptIdleSlots = 64;

struct TSlotTable {
  std::shared_mutex Lock;
  std::map<TSlotKey, std::unique_ptr<TSharedSlot>> Slots;

  TSharedSlot& Enter(const TSlotKey& key) {
    {
      std::shared_lock<std::shared_mutex> guard(Lock);
      const auto found = Slots.find(key);
      if (found != Slots.end()) {
        found->second->Users.fetch_add(1);
        return *found->second;
      }
    }
    std::unique_lock<std::shared_mutex> guard(Lock);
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
      std::shared_lock<std::shared_mutex> guard(Lock);
      if (Slots.size() <= KeptIdleSlots) return;
    }
    // Entries are found only under the shared lock: nobody comes in while this one looks.
    std::unique_lock<std::shared_mutex> guard(Lock);
    for (auto at = Slots.begin(); at != Slots.end();)
      at = at->second->Idle() ? Slots.erase(at) : std::next(at);
  }
};

std::atomic<UInt64> lastHold{0};
std::atomic<Cardinal> lingerMs{0};

// Gives back the bytes of holds that lingered a whole tick with no reader, and ends the lingering
// of a table that a writer wants. Sleeps while nothing lingers.
class TReaper {
 public:
  explicit TReaper(TSlotTable& table) : FTable(table) {}
  ~TReaper() {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }
  void Wake() {
    if (FAwake.load()) return;
    std::lock_guard<std::mutex> guard(FLock);
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    FAwake.store(true);
    FWake.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(FLock);
    while (!FStop) {
      if (!FAwake.load()) {
        FWake.wait(guard, [&] { return FStop || FAwake.load(); });
        continue;
      }
      FWake.wait_for(guard, std::chrono::milliseconds(std::max<Cardinal>(1, lingerMs.load())));
      if (FStop) break;
      guard.unlock();
      // Cleared first: a hold that starts lingering meanwhile wakes it again.
      FAwake.store(false);
      if (Sweep()) FAwake.store(true);
      guard.lock();
    }
  }
  // True while some hold still lingers.
  bool Sweep();

  TSlotTable& FTable;
  std::mutex FLock;
  std::condition_variable FWake;
  std::atomic<bool> FAwake{false};
  bool FStop = false;
  std::thread FThread;
};

struct TSlots {
  TSlotTable Table;
  // Stopped before the table goes.
  TReaper Reaper{Table};
};

TSlots& Slots() {
  static TSlots slots;
  return slots;
}

TSlotTable& Table() { return Slots().Table; }

bool TReaper::Sweep() {
  bool lingering = false;
  std::shared_lock<std::shared_mutex> tableGuard(FTable.Lock);
  for (auto& [key, entry] : FTable.Slots) {
    TSharedSlot& slot = *entry;
    if (!slot.Lingers.load()) continue;
    std::lock_guard<std::mutex> guard(slot.Lock);
    if (!slot.Lingers.load()) continue;
    const bool idle = slot.Holders.load() == 1 && !slot.Used.exchange(false);
    const bool wanted = slot.Linger.WriterWaiting && slot.Linger.WriterWaiting();
    // Long enough for a writer that polls for the region to find it free.
    if (wanted) slot.QuietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    if (idle || wanted)
      StopLingering(slot);
    else
      lingering = true;
  }
  return lingering;
}

// Adds a holder to a hold in progress; false when there is none.
bool Join(TSharedSlot& slot) {
  Integer n = slot.Holders.load(std::memory_order_acquire);
  while (n > 0)
    if (slot.Holders.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  return false;
}

}  // namespace
}  // namespace detail

bool TSharedReadSlots::Acquire(const void* file, Int64 regionBase, const std::function<bool(Word&)>& take,
                               Cardinal gateWaitMs, UInt64* hold, const TLinger* linger) {
  detail::TSlotTable& table = detail::Table();
  const detail::TSlotKey key{file, regionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  TScopeExit leave([&] { table.Leave(key, slot); });
  // A reader that comes while a writer waits goes behind it (below).
  if (slot.WaitingWriters.load() == 0 && detail::Join(slot)) {
    if (hold != nullptr) *hold = slot.Hold.load(std::memory_order_relaxed);
    return true;
  }
  std::unique_lock<std::mutex> guard(slot.Lock);
  if (slot.WaitingWriters.load() > 0 && gateWaitMs > 0) {
    ++slot.WaitingReaders;
    slot.WritersGone.wait_for(guard, std::chrono::milliseconds(gateWaitMs),
                              [&] { return slot.WaitingWriters.load() == 0; });
    --slot.WaitingReaders;
  }
  if (!detail::Join(slot)) {
    if (!take(slot.Byte)) return false;
    slot.Hold.store(++detail::lastHold, std::memory_order_relaxed);
    const bool lingers = linger != nullptr && detail::lingerMs.load() > 0 && slot.WaitingWriters.load() == 0 &&
                         std::chrono::steady_clock::now() >= slot.QuietUntil;
    if (lingers) {
      slot.Linger = *linger;
      slot.Used.store(true);
      slot.Lingers.store(true);
    }
    slot.Holders.store(lingers ? 2 : 1, std::memory_order_release);
    if (lingers) detail::Slots().Reaper.Wake();
  }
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
      if (!slot.Holders.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) continue;
      if (n == 2 && !slot.Used.load(std::memory_order_relaxed)) slot.Used.store(true, std::memory_order_relaxed);
      return true;
    }
    std::lock_guard<std::mutex> guard(slot.Lock);
    Integer last = 1;
    // Another reader joined meanwhile: it keeps the hold.
    if (!slot.Holders.compare_exchange_strong(last, 0, std::memory_order_acq_rel)) continue;
    if (drop(slot.Byte)) return true;
    slot.Holders.store(1, std::memory_order_release);
    return false;
  }
}

Integer TSharedReadSlots::WaitingWriters(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<std::shared_mutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  return found == table.Slots.end() ? 0 : found->second->WaitingWriters.load();
}

Integer TSharedReadSlots::WaitingReaders(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<std::shared_mutex> guard(table.Lock);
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
  std::shared_lock<std::shared_mutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  if (found == table.Slots.end()) return 0;
  const detail::TSharedSlot& slot = *found->second;
  return slot.Holders.load() - (slot.Lingers.load() ? 1 : 0);
}

bool TSharedReadSlots::Lingering(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<std::shared_mutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  return found != table.Slots.end() && found->second->Lingers.load();
}

void TSharedReadSlots::EndLinger(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  {
    std::shared_lock<std::shared_mutex> guard(table.Lock);
    auto found = table.Slots.find({file, regionBase});
    if (found == table.Slots.end() || !found->second->Lingers.load()) return;
  }
  const detail::TSlotKey key{file, regionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  TScopeExit leave([&] { table.Leave(key, slot); });
  std::lock_guard<std::mutex> guard(slot.Lock);
  detail::StopLingering(slot);
}

void TSharedReadSlots::EndLingers(const void* file) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<std::shared_mutex> guard(table.Lock);
  for (auto at = table.Slots.lower_bound({file, std::numeric_limits<Int64>::min()});
       at != table.Slots.end() && at->first.first == file; ++at) {
    std::lock_guard<std::mutex> slotGuard(at->second->Lock);
    detail::StopLingering(*at->second);
  }
}

void TSharedReadSlots::SetLingerMs(Cardinal ms) { detail::lingerMs.store(ms); }
