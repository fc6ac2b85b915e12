#include "engine/core/storage/SharedReadSlots.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <optional>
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
// The byte is taken and dropped (0 -> 1 and lingering -> 0) only under Lock, around the system's
// calls; a linger begins and ends on the counter alone.
constexpr Integer Lingering = -1;

using TClock = std::chrono::steady_clock;

Int64 Ticks(TClock::time_point at) { return at.time_since_epoch().count(); }

struct TSharedSlot {
  // Serialises the system calls of one region; the first holder may wait in them.
  std::mutex Lock;
  // The holders, or Lingering: the byte held by nobody for a while.
  std::atomic<Integer> Holders{0};
  Word Byte = 0;
  std::atomic<Integer> WaitingWriters{0};
  Integer WaitingReaders = 0;
  // Numbers the holds: a new one each time the byte is taken; it stays while the byte is held.
  std::atomic<UInt64> Hold{0};
  // Signalled when the last waiting writer is through.
  std::condition_variable WritersGone;
  // Threads between finding the entry and done with it: it stays while any is.
  std::atomic<Integer> Users{0};
  std::atomic<Int64> HoldBegan{0};
  std::atomic<Int64> NoLingerUntil{0};
  std::atomic<Int64> LingersUntil{0};
  // Set by the last holder before it lets the byte linger; read by whoever ends the linger.
  std::function<bool(Word)> LingerDrop;

  bool Idle() const { return Users.load() == 0 && Holders.load() == 0 && WaitingWriters.load() == 0; }
  // Under Lock. Ends a linger (past `until` only, when given) by dropping the byte; false when the
  // drop failed and the byte still lingers.
  bool EndLinger(const Int64* until = nullptr) {
    Integer n = Lingering;
    if (until != nullptr && LingersUntil.load() > *until) return true;
    if (!Holders.compare_exchange_strong(n, 0, std::memory_order_acq_rel)) return true;
    if (LingerDrop(Byte)) {
      LingerDrop = nullptr;
      return true;
    }
    Holders.store(Lingering, std::memory_order_release);
    return false;
  }
};

using TSlotKey = std::pair<const void*, Int64>;

constexpr size_t KeptIdleSlots = 64;

constexpr Int64 TicksOf(std::chrono::milliseconds span) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(span).count();
}

// A hold older than this is let go at its last release, and no byte lingers for a while after:
// another process's writer, which polls every few milliseconds, needs gaps that last.
constexpr Int64 LongestLingeringTicks = TicksOf(std::chrono::milliseconds(50));
constexpr Int64 NoLingerTicks = TicksOf(std::chrono::milliseconds(5));

struct TSlotTable {
  std::shared_mutex Lock;
  std::map<TSlotKey, std::unique_ptr<TSharedSlot>> Slots;

  // Drops lingering bytes once their time is over; started with the first of them.
  std::mutex ReaperLock;
  std::condition_variable ReaperWake;
  bool ReaperStop = false;
  bool ReaperKick = false;
  // The reaper knows of no linger: a new one must wake it.
  std::atomic<bool> ReaperIdle{true};
  std::thread Reaper;

  ~TSlotTable() {
    {
      std::lock_guard<std::mutex> guard(ReaperLock);
      ReaperStop = true;
    }
    ReaperWake.notify_all();
    if (Reaper.joinable()) Reaper.join();
  }

  void Lingers() {
    if (!ReaperIdle.load()) return;
    std::lock_guard<std::mutex> guard(ReaperLock);
    if (!Reaper.joinable()) Reaper = std::thread([this] { Reap(); });
    ReaperKick = true;
    ReaperWake.notify_one();
  }

  // When to look again: the earliest end of a linger, a moment later while a byte is held (it
  // will linger soon, and waking the reaper at each linger would cost every last reader a
  // system call), or never.
  std::optional<Int64> EndLingers() {
    std::optional<Int64> next;
    std::shared_lock<std::shared_mutex> guard(Lock);
    const Int64 now = Ticks(TClock::now());
    const Int64 retry = Ticks(TClock::now() + std::chrono::milliseconds(1));
    for (auto& [key, slot] : Slots) {
      const Integer holders = slot->Holders.load();
      if (holders > 0 && (!next || retry < *next)) next = retry;
      if (holders != Lingering) continue;
      std::lock_guard<std::mutex> slotGuard(slot->Lock);
      // A failed drop is tried again later rather than leaving the byte held for good.
      if (!slot->EndLinger(&now)) {
        if (!next || retry < *next) next = retry;
        continue;
      }
      if (slot->Holders.load() != Lingering) continue;
      const Int64 until = slot->LingersUntil.load();
      if (!next || until < *next) next = until;
    }
    return next;
  }

  void Reap() {
    std::unique_lock<std::mutex> guard(ReaperLock);
    while (!ReaperStop) {
      ReaperKick = false;
      ReaperIdle.store(true);
      guard.unlock();
      const std::optional<Int64> next = EndLingers();
      guard.lock();
      const auto woken = [this] { return ReaperStop || ReaperKick; };
      if (next) {
        ReaperIdle.store(false);
        ReaperWake.wait_until(guard, TClock::time_point(TClock::duration(*next)), woken);
      } else {
        ReaperWake.wait(guard, woken);
      }
    }
  }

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

TSlotTable& Table() {
  static TSlotTable table;
  return table;
}

// Adds a holder to a hold in progress or a lingering byte; false when there is none.
bool Join(TSharedSlot& slot) {
  Integer n = slot.Holders.load(std::memory_order_acquire);
  while (n > 0 || n == Lingering)
    if (slot.Holders.compare_exchange_weak(n, n == Lingering ? 1 : n + 1, std::memory_order_acq_rel)) return true;
  return false;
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
    slot.HoldBegan.store(detail::Ticks(detail::TClock::now()));
    slot.Holders.store(1, std::memory_order_release);
  }
  if (hold != nullptr) *hold = slot.Hold.load(std::memory_order_relaxed);
  return true;
}

bool TSharedReadSlots::Release(const void* file, Int64 regionBase, const std::function<bool(Word)>& drop,
                               Cardinal lingerUs) {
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
    const auto now = detail::TClock::now();
    const Int64 ticks = detail::Ticks(now);
    bool linger = lingerUs > 0 && ticks >= slot.NoLingerUntil.load();
    if (linger && ticks - slot.HoldBegan.load() >= detail::LongestLingeringTicks) {
      slot.NoLingerUntil.store(ticks + detail::NoLingerTicks);
      linger = false;
    }
    // A writer of the process waiting for the region gets it now.
    if (linger && slot.WaitingWriters.load() == 0) {
      slot.LingerDrop = drop;
      slot.LingersUntil.store(detail::Ticks(now + std::chrono::microseconds(lingerUs)));
      Integer last = 1;
      // Another reader joined meanwhile: it keeps the hold.
      if (!slot.Holders.compare_exchange_strong(last, detail::Lingering, std::memory_order_acq_rel)) continue;
      table.Lingers();
      return true;
    }
    std::lock_guard<std::mutex> guard(slot.Lock);
    Integer last = 1;
    if (!slot.Holders.compare_exchange_strong(last, 0, std::memory_order_acq_rel)) continue;
    if (drop(slot.Byte)) return true;
    slot.Holders.store(1, std::memory_order_release);
    return false;
  }
}

bool TSharedReadSlots::DropLingering(const void* file) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<std::shared_mutex> guard(table.Lock);
  bool dropped = true;
  for (auto at = table.Slots.lower_bound({file, std::numeric_limits<Int64>::min()});
       at != table.Slots.end() && at->first.first == file; ++at) {
    detail::TSharedSlot& slot = *at->second;
    // Under the lock even when nothing lingers: the reaper may be dropping the byte through a
    // file its caller is about to close.
    std::lock_guard<std::mutex> slotGuard(slot.Lock);
    dropped = slot.EndLinger() && dropped;
  }
  return dropped;
}

bool TSharedReadSlots::IsLingering(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::shared_lock<std::shared_mutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  return found != table.Slots.end() && found->second->Holders.load() == detail::Lingering;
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
  return found == table.Slots.end() ? 0 : std::max<Integer>(found->second->Holders.load(), 0);
}
