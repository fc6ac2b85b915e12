#pragma once
// The disk images of one table's records, index pages and BLOB blocks that the sessions of a
// process read, kept for one another: a session whose own buffers miss copies the image from
// here instead of asking the system, and decodes it as if it came from the disk. Index pages are
// kept as decoded (PageSlot), so that a page one session decoded costs the others a copy only.
//
// Every image belongs to one state of the table, named by the data file's 512-byte header as
// it lay on disk when the image was read (the stamp). A session asks with the header it read
// under its read lock; an image kept under any other header is not handed out, and keeping one
// under a new header forgets all the others first. So a change by another process, which always
// rewrites the data header, retires everything at once. A writer of this process drops the
// images of the bytes it writes and, holding the table's write lock, carries the rest over to
// the header it writes.
//
// The images of all tables of the process share one budget of bytes (the engine's
// SharedPageCacheSize): a table over it gives up its least recently used images first. Records
// and BLOB blocks never push out index pages: a page serves the lookups of all its keys and costs a
// decode to take in again, so random lookups over a table larger than the budget keep the index
// whole and share what is left among the records.
//
// The images lie in shards by key, each with a mutex held only for a look-up or a change of its
// map: readers never wait behind a store. Only a change of the stamp takes the whole cache.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/file/BaseFile.h"
#include "platform/rtl/SharedMutex.h"
#include "platform/rtl/Types.h"

class TSharedPageCache : public TFileAttachment {
 public:
  static constexpr Integer StampSize = 512;
  // Slots: one per file of the table.
  static constexpr Byte DataSlot = 0;
  static constexpr Byte IndexSlot = 1;
  static constexpr Byte BlobSlot = 2;
  // Pages as their buffers hold them once read (TBuffer::ExportState), by page number − 1.
  static constexpr Byte PageSlot = 3;

  TSharedPageCache() = default;
  ~TSharedPageCache() override;
  TSharedPageCache(const TSharedPageCache&) = delete;
  TSharedPageCache& operator=(const TSharedPageCache&) = delete;

  // The cache of the table whose data file this is.
  static TSharedPageCache& Of(TBaseFile& dataFile);

  // Copies the image of a key into `into` when one of exactly `size` bytes is kept under this stamp.
  bool Find(Byte slot, UInt64 key, const Byte* stamp, Byte* into, Integer size);
  // Hands the image of a key kept under this stamp to use(bytes, size) while it can't change;
  // false when there is none, else what use returns.
  template <class F>
  bool Visit(Byte slot, UInt64 key, const Byte* stamp, F&& use) {
    std::shared_lock<TSharedMutex> stampGuard(FStampLock);
    if (!SameStamp(stamp)) return false;
    const UInt64 mapKey = MapKey(slot, key);
    std::shared_ptr<const TImage> image;
    {
      TShard& shard = ShardOf(mapKey);
      std::shared_lock<TSharedMutex> guard(shard.Lock);
      image = Lookup(shard, mapKey);
    }
    // Used outside the shard's lock (an image never changes once kept): the root page's shard
    // is in every lookup's path, and sessions queued there for each other's copies.
    return image != nullptr && use(static_cast<const Byte*>(image->Bytes.get()), image->Size);
  }
  // Whether an image of `size` bytes that was looked for in vain is worth reading whole and keeping.
  bool Admits(Byte slot, Integer size, Int64 budget) const;
  // Keeps a copy of an image read from disk under this stamp, within the process's budget.
  void Store(Byte slot, UInt64 key, const Byte* stamp, const Byte* image, Integer size, Int64 budget);
  // Forgets the images of keys first to last of a slot.
  void Drop(Byte slot, UInt64 first, UInt64 last);
  // The data header went from `before` to `after` under the table's write lock, every changed
  // image dropped: what was kept under `before` holds under `after`. Otherwise everything goes.
  void Restamp(const Byte* before, const Byte* after);
  // Forgets every image.
  void Invalidate();

  Integer GetCount();
  Int64 GetBytes();
  // What the images of every table of the process take.
  static Int64 ProcessBytes();

 private:
  struct TImage {
    std::unique_ptr<Byte[]> Bytes;
    Integer Size = 0;
    // Set by each use; the clock hand clears it and takes images that stayed unused for a round.
    std::atomic<bool> Used{false};
  };
  // Shared with the readers copying from an image, which may outlive its place in the map.
  using TImages = std::unordered_map<UInt64, std::shared_ptr<TImage>>;
  struct TClock {
    // Keys in the order they came; a key may be stale (dropped since).
    std::vector<UInt64> Ring;
    size_t Hand = 0;
  };
  struct alignas(64) TShard {
    // Shared by look-ups: the shard of the root page is in every one's path.
    TSharedMutex Lock;
    TImages Images;
    TClock Pages;
    TClock Records;
    Int64 Bytes = 0;
  };
  static constexpr size_t ShardCount = 16;

  static UInt64 MapKey(Byte slot, UInt64 key) { return (UInt64(slot) << 56) | (key & ((UInt64(1) << 56) - 1)); }
  static Int64 Cost(Integer size);
  static bool IsPage(Byte slot) { return slot == IndexSlot || slot == PageSlot; }
  static TClock& ClockOf(TShard& shard, Byte slot) { return IsPage(slot) ? shard.Pages : shard.Records; }
  TShard& ShardOf(UInt64 mapKey) {
    // Neighbouring chunks and pages go to different shards.
    return FShards[size_t((mapKey ^ (mapKey >> 56)) * 0x9E3779B97F4A7C15ull >> 60) % ShardCount];
  }
  // Holds FStampLock.
  bool SameStamp(const Byte* stamp) const;
  // The image of a key, marked used; holds the shard's lock, shared at least.
  static std::shared_ptr<const TImage> Lookup(TShard& shard, UInt64 mapKey);
  // Takes one image of the clock that stayed unused while the hand went round `rounds` times;
  // false when none is left. Holds the shard's lock.
  static bool EvictOne(TShard& shard, TClock& clock, size_t rounds);
  // Takes one image for a store into the shard, whose lock is held; records go first, and only a
  // page makes room by taking a page.
  bool MakeRoom(TShard& shard, bool forPage);
  static void Erase(TShard& shard, TImages::iterator at);
  static void ClearShard(TShard& shard);
  // Holds FStampLock exclusively.
  void Clear();

  // Shared by every use of the images, exclusive while the stamp changes.
  TSharedMutex FStampLock;
  Byte FStamp[StampSize] = {};
  bool FStamped = false;
  std::array<TShard, ShardCount> FShards;
};
