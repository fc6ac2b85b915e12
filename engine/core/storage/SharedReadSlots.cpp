#include "engine/core/storage/SharedReadSlots.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

struct TSharedSlot {
  // Serialises the system calls of one region; the first holder may wait in them.
  std::mutex Lock;
  Integer Holders = 0;
  Word Byte = 0;
  Integer WaitingWriters = 0;
  Integer WaitingReaders = 0;
  // Numbers the holds: a new one each time the byte is taken.
  UInt64 Hold = 0;
  // Signalled when the last waiting writer is through.
  std::condition_variable WritersGone;
  // Threads between finding the entry and done with it: it stays while any is.
  Integer Users = 0;
};

using TSlotKey = std::pair<const void*, Int64>;

struct TSlotTable {
  std::mutex Lock;
  std::map<TSlotKey, std::unique_ptr<TSharedSlot>> Slots;

  TSharedSlot& Enter(const TSlotKey& key) {
    std::lock_guard<std::mutex> guard(Lock);
    std::unique_ptr<TSharedSlot>& slot = Slots[key];
    if (!slot) slot = std::make_unique<TSharedSlot>();
    ++slot->Users;
    return *slot;
  }
  void Leave(const TSlotKey& key, TSharedSlot& slot) {
    std::lock_guard<std::mutex> guard(Lock);
    if (--slot.Users == 0 && slot.Holders == 0 && slot.WaitingWriters == 0) Slots.erase(key);
  }
};

std::atomic<UInt64> lastHold{0};

TSlotTable& Table() {
  static TSlotTable table;
  return table;
}

}  // namespace
}  // namespace detail

bool TSharedReadSlots::Acquire(const void* file, Int64 regionBase, const std::function<bool(Word&)>& take,
                               Cardinal gateWaitMs, UInt64* hold) {
  detail::TSlotTable& table = detail::Table();
  const detail::TSlotKey key{file, regionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  TScopeExit leave([&] { table.Leave(key, slot); });
  bool held = false;
  {
    std::unique_lock<std::mutex> guard(slot.Lock);
    if (slot.WaitingWriters > 0 && gateWaitMs > 0) {
      ++slot.WaitingReaders;
      slot.WritersGone.wait_for(guard, std::chrono::milliseconds(gateWaitMs),
                                [&] { return slot.WaitingWriters == 0; });
      --slot.WaitingReaders;
    }
    if (slot.Holders > 0) {
      held = true;
    } else if (take(slot.Byte)) {
      slot.Hold = ++detail::lastHold;
      held = true;
    }
    if (held) {
      ++slot.Holders;
      if (hold != nullptr) *hold = slot.Hold;
    }
  }
  return held;
}

bool TSharedReadSlots::Release(const void* file, Int64 regionBase, const std::function<bool(Word)>& drop) {
  detail::TSlotTable& table = detail::Table();
  const detail::TSlotKey key{file, regionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  TScopeExit leave([&] { table.Leave(key, slot); });
  bool released = false;
  {
    std::lock_guard<std::mutex> guard(slot.Lock);
    // Only a holder releases: the entry's flags say it holds.
    ZDB_ASSERT(slot.Holders > 0);
    if (slot.Holders > 1 || drop(slot.Byte)) {
      --slot.Holders;
      released = true;
    }
  }
  return released;
}

Integer TSharedReadSlots::WaitingWriters(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::lock_guard<std::mutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  if (found == table.Slots.end()) return 0;
  std::lock_guard<std::mutex> slotGuard(found->second->Lock);
  return found->second->WaitingWriters;
}

Integer TSharedReadSlots::WaitingReaders(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::lock_guard<std::mutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  if (found == table.Slots.end()) return 0;
  std::lock_guard<std::mutex> slotGuard(found->second->Lock);
  return found->second->WaitingReaders;
}

TSharedReadSlots::TWriterTurn::TWriterTurn(const void* file, Int64 regionBase) : FFile(file), FRegionBase(regionBase) {
  detail::TSlotTable& table = detail::Table();
  detail::TSharedSlot& slot = table.Enter({file, regionBase});
  std::lock_guard<std::mutex> guard(slot.Lock);
  ++slot.WaitingWriters;
}

TSharedReadSlots::TWriterTurn::~TWriterTurn() {
  detail::TSlotTable& table = detail::Table();
  const detail::TSlotKey key{FFile, FRegionBase};
  detail::TSharedSlot& slot = table.Enter(key);
  {
    std::lock_guard<std::mutex> guard(slot.Lock);
    if (--slot.WaitingWriters == 0) slot.WritersGone.notify_all();
  }
  // Once for this call, once for the constructor's.
  table.Leave(key, slot);
  table.Leave(key, slot);
}

Integer TSharedReadSlots::Holders(const void* file, Int64 regionBase) {
  detail::TSlotTable& table = detail::Table();
  std::lock_guard<std::mutex> guard(table.Lock);
  auto found = table.Slots.find({file, regionBase});
  return found == table.Slots.end() ? 0 : found->second->Holders;
}
