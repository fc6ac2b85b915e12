#include "engine/core/file/SharedPageCache.h"

#include <cstring>

#include "platform/rtl/Assert.h"

namespace detail {
namespace {

std::atomic<Int64> processBytes{0};

// What keeping an image costs beside its bytes: its node, its ring entry and the heap's share.
constexpr Int64 ImageOverhead = 96;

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

const TSharedPageCache::TImage* TSharedPageCache::Lookup(Byte slot, UInt64 key, const Byte* stamp) {
  if (!FStamped || std::memcmp(FStamp, stamp, StampSize) != 0) return nullptr;
  const auto at = FImages.find(MapKey(slot, key));
  if (at == FImages.end()) return nullptr;
  TImage& image = *at->second;
  // The root and inner pages are used by every lookup: a store each time would bounce their line
  // between the cores.
  if (!image.Used.load(std::memory_order_relaxed)) image.Used.store(true, std::memory_order_relaxed);
  return &image;
}

bool TSharedPageCache::Find(Byte slot, UInt64 key, const Byte* stamp, Byte* into, Integer size) {
  std::shared_lock<std::shared_mutex> guard(FLock);
  const TImage* image = Lookup(slot, key, stamp);
  if (image == nullptr || image->Size != size) return false;
  std::memcpy(into, image->Bytes.get(), size_t(size));
  return true;
}

void TSharedPageCache::Store(Byte slot, UInt64 key, const Byte* stamp, const Byte* image, Integer size,
                             Int64 budget) {
  ZDB_ASSERT(size > 0);
  const Int64 cost = Cost(size);
  if (cost > budget) return;
  std::unique_lock<std::shared_mutex> guard(FLock);
  if (!FStamped || std::memcmp(FStamp, stamp, StampSize) != 0) {
    // Whoever read under the new header holds the read lock: the old images are gone from disk.
    Clear();
    std::memcpy(FStamp, stamp, StampSize);
    FStamped = true;
  }
  const UInt64 mapKey = MapKey(slot, key);
  if (auto at = FImages.find(mapKey); at != FImages.end()) Erase(at);
  while (ProcessBytes() + cost > budget)
    if (!EvictOne(FRecords) && (!IsPage(slot) || !EvictOne(FPages))) return;
  auto entry = std::make_unique<TImage>();
  entry->Bytes.reset(new Byte[size_t(size)]);
  std::memcpy(entry->Bytes.get(), image, size_t(size));
  entry->Size = size;
  FImages.emplace(mapKey, std::move(entry));
  // Stale keys would make the ring grow without bound under drops.
  if (FPages.Ring.size() + FRecords.Ring.size() > 2 * FImages.size() + 64) {
    for (TClock* clock : {&FPages, &FRecords}) {
      clock->Ring.clear();
      clock->Hand = 0;
    }
    for (const auto& [k, e] : FImages) ClockOf(Byte(k >> 56)).Ring.push_back(k);
  } else {
    ClockOf(slot).Ring.push_back(mapKey);
  }
  FBytes += cost;
  detail::processBytes.fetch_add(cost, std::memory_order_relaxed);
}

bool TSharedPageCache::EvictOne(TClock& clock) {
  std::vector<UInt64>& ring = clock.Ring;
  // Two rounds: the first may only clear the marks.
  for (size_t steps = 2 * ring.size() + 1; steps > 0 && !ring.empty(); --steps) {
    if (clock.Hand >= ring.size()) clock.Hand = 0;
    const UInt64 k = ring[clock.Hand];
    const auto at = FImages.find(k);
    if (at == FImages.end()) {
      ring[clock.Hand] = ring.back();
      ring.pop_back();
      continue;
    }
    if (at->second->Used.exchange(false, std::memory_order_relaxed)) {
      ++clock.Hand;
      continue;
    }
    Erase(at);
    ring[clock.Hand] = ring.back();
    ring.pop_back();
    return true;
  }
  return false;
}

void TSharedPageCache::Erase(std::unordered_map<UInt64, std::unique_ptr<TImage>>::iterator at) {
  const Int64 cost = Cost(at->second->Size);
  FBytes -= cost;
  detail::processBytes.fetch_sub(cost, std::memory_order_relaxed);
  FImages.erase(at);
}

void TSharedPageCache::Drop(Byte slot, UInt64 first, UInt64 last) {
  std::unique_lock<std::shared_mutex> guard(FLock);
  if (FImages.empty() || first > last) return;
  if (last - first < FImages.size()) {
    for (UInt64 k = first;; ++k) {
      if (auto at = FImages.find(MapKey(slot, k)); at != FImages.end()) Erase(at);
      if (k == last) break;
    }
    return;
  }
  for (auto at = FImages.begin(); at != FImages.end();) {
    const UInt64 k = at->first;
    auto next = std::next(at);
    if (k >> 56 == slot && MapKey(0, k) >= first && MapKey(0, k) <= last) Erase(at);
    at = next;
  }
}

void TSharedPageCache::Restamp(const Byte* before, const Byte* after) {
  std::unique_lock<std::shared_mutex> guard(FLock);
  if (FStamped && std::memcmp(FStamp, before, StampSize) == 0) {
    std::memcpy(FStamp, after, StampSize);
    return;
  }
  Clear();
}

void TSharedPageCache::Invalidate() {
  std::unique_lock<std::shared_mutex> guard(FLock);
  Clear();
}

void TSharedPageCache::Clear() {
  detail::processBytes.fetch_sub(FBytes, std::memory_order_relaxed);
  FBytes = 0;
  FImages.clear();
  FPages = TClock();
  FRecords = TClock();
  FStamped = false;
}

Integer TSharedPageCache::GetCount() {
  std::shared_lock<std::shared_mutex> guard(FLock);
  return Integer(FImages.size());
}

Int64 TSharedPageCache::GetBytes() {
  std::shared_lock<std::shared_mutex> guard(FLock);
  return FBytes;
}
