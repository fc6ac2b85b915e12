#include "engine/core/file/SharedPageCache.h"

#include <cstring>

#include "platform/rtl/Assert.h"

namespace detail {
namespace {

std::atomic<Int64> processBytes{0};

// What keeping an image costs beside its bytes: its node, its ring entry and the heap's share.
constexpr Int64 ImageOverhead = 96;

// Of the records missed while the budget is spent, one in this many is taken in.
constexpr unsigned FullCacheAdmission = 16;

}  // namespace
}  // namespace detail

TSharedPageCache::~TSharedPageCache() { Clear(); }

TSharedPageCache& TSharedPageCache::Of(TBaseFile& dataFile) {
  static const char kind = 0;
  TFileAttachment& attachment = dataFile.GetAttachment(
      &kind, [](TBaseFile&) -> std::unique_ptr<TFileAttachment> { return std::make_unique<TSharedPageCache>(); });
  return static_cast<TSharedPageCache&>(attachment);
}

Int64 TSharedPageCache::Cost(Integer size) { return Int64(size) + detail::ImageOverhead; }

Int64 TSharedPageCache::ProcessBytes() { return detail::processBytes.load(std::memory_order_relaxed); }

bool TSharedPageCache::SameStamp(const Byte* stamp) const {
  return FStamped && std::memcmp(FStamp, stamp, StampSize) == 0;
}

std::shared_ptr<const TSharedPageCache::TImage> TSharedPageCache::Lookup(TShard& shard, UInt64 mapKey) {
  const auto at = shard.Images.find(mapKey);
  if (at == shard.Images.end()) return nullptr;
  TImage& image = *at->second;
  // The root and inner pages are used by every lookup: a store each time would bounce their line
  // between the cores.
  if (!image.Used.load(std::memory_order_relaxed)) image.Used.store(true, std::memory_order_relaxed);
  return at->second;
}

bool TSharedPageCache::Find(Byte slot, UInt64 key, const Byte* stamp, Byte* into, Integer size) {
  return Visit(slot, key, stamp, [&](const Byte* image, Integer kept) {
    if (kept != size) return false;
    std::memcpy(into, image, size_t(size));
    return true;
  });
}

bool TSharedPageCache::Admits(Byte slot, Integer size, Int64 budget) const {
  if (IsPage(slot) || ProcessBytes() + Cost(size) <= budget) return true;
  // Full, each run kept would push out another. Over records larger than the budget a random lookup
  // finds as many kept whichever runs they are, so most misses leave the cache alone; runs missed
  // often still come in soon.
  thread_local unsigned misses = 0;
  return ++misses % detail::FullCacheAdmission == 0;
}

void TSharedPageCache::Store(Byte slot, UInt64 key, const Byte* stamp, const Byte* image, Integer size,
                             Int64 budget) {
  ZDB_ASSERT(size > 0);
  const Int64 cost = Cost(size);
  if (cost > budget) return;
  // Made before any lock is taken: the readers of the shard don't wait for the copy.
  auto entry = std::make_shared<TImage>();
  entry->Bytes.reset(new Byte[size_t(size)]);
  std::memcpy(entry->Bytes.get(), image, size_t(size));
  entry->Size = size;
  std::shared_lock<TSharedMutex> stampGuard(FStampLock);
  if (!SameStamp(stamp)) {
    stampGuard.unlock();
    {
      std::unique_lock<TSharedMutex> changing(FStampLock);
      if (!SameStamp(stamp)) {
        // Whoever read under the new header holds the read lock: the old images are gone from disk.
        Clear();
        std::memcpy(FStamp, stamp, StampSize);
        FStamped = true;
      }
    }
    stampGuard.lock();
    // Another state came in between: this image is of none that is kept.
    if (!SameStamp(stamp)) return;
  }
  const UInt64 mapKey = MapKey(slot, key);
  TShard& shard = ShardOf(mapKey);
  std::lock_guard<TSharedMutex> guard(shard.Lock);
  if (auto at = shard.Images.find(mapKey); at != shard.Images.end()) Erase(shard, at);
  while (ProcessBytes() + cost > budget)
    if (!MakeRoom(shard, IsPage(slot))) return;
  shard.Images.emplace(mapKey, std::move(entry));
  // Stale keys would make the rings grow without bound under drops.
  if (shard.Pages.Ring.size() + shard.Records.Ring.size() > 2 * shard.Images.size() + 64) {
    for (TClock* clock : {&shard.Pages, &shard.Records}) {
      clock->Ring.clear();
      clock->Hand = 0;
    }
    for (const auto& [k, e] : shard.Images) ClockOf(shard, Byte(k >> 56)).Ring.push_back(k);
  } else {
    ClockOf(shard, slot).Ring.push_back(mapKey);
  }
  shard.Bytes += cost;
  detail::processBytes.fetch_add(cost, std::memory_order_relaxed);
}

bool TSharedPageCache::MakeRoom(TShard& shard, bool forPage) {
  const auto evict = [forPage](TShard& from, size_t rounds) {
    return EvictOne(from, from.Records, rounds) || (forPage && EvictOne(from, from.Pages, rounds));
  };
  // An image unused for a round, in this shard or in one that is free now, before one that was used.
  if (evict(shard, 1)) return true;
  for (TShard& other : FShards) {
    if (&other == &shard) continue;
    std::unique_lock<TSharedMutex> guard(other.Lock, std::try_to_lock);
    if (guard.owns_lock() && evict(other, 1)) return true;
  }
  return evict(shard, 2);
}

bool TSharedPageCache::EvictOne(TShard& shard, TClock& clock, size_t rounds) {
  std::vector<UInt64>& ring = clock.Ring;
  // The first round may only clear the marks.
  for (size_t steps = rounds * ring.size(); steps > 0 && !ring.empty(); --steps) {
    if (clock.Hand >= ring.size()) clock.Hand = 0;
    const UInt64 k = ring[clock.Hand];
    const auto at = shard.Images.find(k);
    if (at == shard.Images.end()) {
      ring[clock.Hand] = ring.back();
      ring.pop_back();
      continue;
    }
    if (at->second->Used.exchange(false, std::memory_order_relaxed)) {
      ++clock.Hand;
      continue;
    }
    Erase(shard, at);
    ring[clock.Hand] = ring.back();
    ring.pop_back();
    return true;
  }
  return false;
}

void TSharedPageCache::Erase(TShard& shard, TImages::iterator at) {
  const Int64 cost = Cost(at->second->Size);
  shard.Bytes -= cost;
  detail::processBytes.fetch_sub(cost, std::memory_order_relaxed);
  shard.Images.erase(at);
}

void TSharedPageCache::Drop(Byte slot, UInt64 first, UInt64 last) {
  if (first > last) return;
  std::shared_lock<TSharedMutex> stampGuard(FStampLock);
  for (TShard& shard : FShards) {
    std::lock_guard<TSharedMutex> guard(shard.Lock);
    if (shard.Images.empty()) continue;
    if (last - first < shard.Images.size()) {
      for (UInt64 k = first;; ++k) {
        const UInt64 mapKey = MapKey(slot, k);
        if (&ShardOf(mapKey) == &shard)
          if (auto at = shard.Images.find(mapKey); at != shard.Images.end()) Erase(shard, at);
        if (k == last) break;
      }
      continue;
    }
    for (auto at = shard.Images.begin(); at != shard.Images.end();) {
      const UInt64 k = at->first;
      auto next = std::next(at);
      if (k >> 56 == slot && MapKey(0, k) >= first && MapKey(0, k) <= last) Erase(shard, at);
      at = next;
    }
  }
}

void TSharedPageCache::Restamp(const Byte* before, const Byte* after) {
  std::unique_lock<TSharedMutex> guard(FStampLock);
  if (SameStamp(before)) {
    std::memcpy(FStamp, after, StampSize);
    return;
  }
  Clear();
}

void TSharedPageCache::Invalidate() {
  std::unique_lock<TSharedMutex> guard(FStampLock);
  Clear();
}

void TSharedPageCache::ClearShard(TShard& shard) {
  detail::processBytes.fetch_sub(shard.Bytes, std::memory_order_relaxed);
  shard.Bytes = 0;
  shard.Images.clear();
  shard.Pages = TClock();
  shard.Records = TClock();
}

void TSharedPageCache::Clear() {
  // Every other use of a shard holds FStampLock shared.
  for (TShard& shard : FShards) ClearShard(shard);
  FStamped = false;
}

Integer TSharedPageCache::GetCount() {
  std::shared_lock<TSharedMutex> stampGuard(FStampLock);
  size_t count = 0;
  for (TShard& shard : FShards) {
    std::lock_guard<TSharedMutex> guard(shard.Lock);
    count += shard.Images.size();
  }
  return Integer(count);
}

Int64 TSharedPageCache::GetBytes() {
  std::shared_lock<TSharedMutex> stampGuard(FStampLock);
  Int64 bytes = 0;
  for (TShard& shard : FShards) {
    std::lock_guard<TSharedMutex> guard(shard.Lock);
    bytes += shard.Bytes;
  }
  return bytes;
}
