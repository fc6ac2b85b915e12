/*
 * Gives objects numeric handles by which they can be looked up, checked and kept alive while in
 * use. One process-wide registry maps a handle to its object, its owner and a count of references.
 * Find returns a bare pointer, while Acquire counts a use that TSafeObjectRef gives back in Reset.
 * Retire hides the object and then blocks until that count is 0, so a thread must not call it
 * while holding a reference to the same object.
 */
#include "engine/core/sys/SafeObject.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/Assert.h"

namespace detail {
namespace {

struct TSafeEntry {
  TSafeObject* Object;
  // Only compared by address, never followed; null until SetOwner is called, and then no non-null
  // owner matches.
  const void* Owner;
  Integer Uses = 0;       // counted references held
  bool Retired = false;   // no longer found; waits for Uses to reach 0
};

// Split by handle, and by object for the look-ups by address: sessions that make and free
// statements and cursors of their own all the time no longer queue for one lock.
class TSafeRegistry {
 public:
  Cardinal Add(TSafeObject* object) {
    Cardinal handle;
    for (;;) {
      // Handles run from 1 to 0x7FFFFFFF and then begin at 1 again, which leaves 0 to mean not
      // registered. After that a number may still be taken; emplace then fails and the loop tries
      // the next.
      handle = Cardinal(FNext.fetch_add(1, std::memory_order_relaxed) % kMaxHandle) + 1;
      TShard& shard = ByHandle(handle);
      std::lock_guard<std::mutex> lock(shard.Lock);
      if (shard.Entries.emplace(handle, TSafeEntry{object, nullptr}).second) break;
    }
    // The lock on the handle's shard is already released. No method here holds two shard locks at
    // once, so none can deadlock on their order.
    TShard& objects = ByObject(object);
    std::lock_guard<std::mutex> lock(objects.Lock);
    objects.Objects.insert(object);
    return handle;
  }

  // Hides the object from lookups at once, then waits for the references still held.
  void Remove(Cardinal handle, TSafeObject* object) {
    {
      TShard& objects = ByObject(object);
      std::lock_guard<std::mutex> lock(objects.Lock);
      objects.Objects.erase(object);
    }
    TShard& shard = ByHandle(handle);
    std::unique_lock<std::mutex> lock(shard.Lock);
    auto it = shard.Entries.find(handle);
    if (it == shard.Entries.end()) return;
    it->second.Retired = true;
    // Waiting gives up the lock, and an insert meanwhile may rehash the map and invalidate the
    // iterator, so the entry is looked up again. Released serves the whole shard, so a wake-up may
    // be meant for another handle.
    shard.Released.wait(lock, [&] { return shard.Entries.at(handle).Uses == 0; });
    shard.Entries.erase(handle);
  }

  bool Contains(const TSafeObject* object) {
    TShard& objects = ByObject(object);
    std::lock_guard<std::mutex> lock(objects.Lock);
    return objects.Objects.count(const_cast<TSafeObject*>(object)) != 0;
  }

  // A null owner matches any entry. The use is counted under the same lock that Remove takes to
  // retire the entry, so a caller either gets a counted object or nullptr.
  TSafeObject* Find(Cardinal handle, const void* owner, bool use) {
    TShard& shard = ByHandle(handle);
    std::lock_guard<std::mutex> lock(shard.Lock);
    auto it = shard.Entries.find(handle);
    if (it == shard.Entries.end() || it->second.Retired) return nullptr;
    if (owner != nullptr && it->second.Owner != owner) return nullptr;
    if (use) ++it->second.Uses;
    return it->second.Object;
  }

  void Release(Cardinal handle) {
    TShard& shard = ByHandle(handle);
    std::lock_guard<std::mutex> lock(shard.Lock);
    auto it = shard.Entries.find(handle);
    if (it == shard.Entries.end()) return;
    // Only a retired entry can have a thread waiting for its last use.
    if (--it->second.Uses == 0 && it->second.Retired) shard.Released.notify_all();
  }

  const void* Owner(Cardinal handle) {
    TShard& shard = ByHandle(handle);
    std::lock_guard<std::mutex> lock(shard.Lock);
    auto it = shard.Entries.find(handle);
    return it == shard.Entries.end() || it->second.Retired ? nullptr : it->second.Owner;
  }

  void SetOwner(Cardinal handle, const void* owner) {
    TShard& shard = ByHandle(handle);
    std::lock_guard<std::mutex> lock(shard.Lock);
    auto it = shard.Entries.find(handle);
    if (it != shard.Entries.end()) it->second.Owner = owner;
  }

  // Shards are locked one after another, so the sum is not a snapshot while objects come and go.
  size_t Count() {
    size_t live = 0;
    for (TShard& shard : FShards) {
      std::lock_guard<std::mutex> lock(shard.Lock);
      for (const auto& entry : shard.Entries) live += entry.second.Retired ? 0 : 1;
    }
    return live;
  }

 private:
  static constexpr Cardinal kMaxHandle = 0x7FFFFFFF;
  static constexpr size_t kShards = 64;
  // The alignment keeps two shards out of one 64-byte cache line, so threads busy in neighbouring
  // shards do not slow each other.
  struct alignas(64) TShard {
    std::mutex Lock;
    std::condition_variable Released;
    std::unordered_map<Cardinal, TSafeEntry> Entries;    // the handles that fall here
    std::unordered_set<TSafeObject*> Objects;            // the objects whose address falls here
  };
  TShard& ByHandle(Cardinal handle) { return FShards[handle % kShards]; }
  TShard& ByObject(const TSafeObject* object) {
    // Heap addresses are usually multiples of 16, so their low four bits would leave most shards
    // empty. Address 0x1230 shifted by 4 is 291, which falls in shard 35.
    return FShards[(reinterpret_cast<uintptr_t>(object) >> 4) % kShards];
  }

  std::atomic<uint64_t> FNext{0};
  TShard FShards[kShards];
};

// Never destroyed: objects may outlive static destruction order.
TSafeRegistry& Registry() {
  static TSafeRegistry* registry = new TSafeRegistry;
  return *registry;
}

}  // namespace
}  // namespace detail

TSafeObject::TSafeObject() : Signature(SafeSignature) { FHandle = detail::Registry().Add(this); }

Cardinal TSafeObject::Register() const {
  ZDB_ASSERT(!FRetired);
  auto* self = const_cast<TSafeObject*>(this);
  const Cardinal made = detail::Registry().Add(self);
  Cardinal expected = 0;
  // The exchange from 0 succeeds for one thread only, so a handle once set is not replaced here.
  if (FHandle.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  // Another thread registered it first: its handle stands.
  detail::Registry().Remove(made, self);
  return expected;
}

TSafeObject::~TSafeObject() {
  // Derived parts are already destroyed at this point. Waiting for references while they still
  // exist takes an earlier call of Retire, after which this one returns at once.
  Retire();
  Signature.clear();
}

void TSafeObject::Retire() {
  if (FRetired) return;
  FRetired = true;
  const Cardinal handle = FHandle.load(std::memory_order_acquire);
  if (handle != 0) detail::Registry().Remove(handle, this);
}

// An object with no handle yet has no entry and so no owner; asking does not register it.
const void* TSafeObject::GetOwner() const {
  const Cardinal handle = FHandle.load(std::memory_order_acquire);
  return handle != 0 ? detail::Registry().Owner(handle) : nullptr;
}

void TSafeObject::SetOwner(const void* owner) { detail::Registry().SetOwner(GetHandle(), owner); }

bool TSafeObject::IsValid(const TSafeObject* object) {
  return object != nullptr && detail::Registry().Contains(object);
}

bool TSafeObject::IsValid(Cardinal handle, const void* owner) {
  return detail::Registry().Find(handle, owner, false) != nullptr;
}

// The result is not counted: it stays usable only while something else keeps the object from being
// destroyed. Acquire is the call that holds it.
TSafeObject* TSafeObject::Find(Cardinal handle, const void* owner) {
  return detail::Registry().Find(handle, owner, false);
}

TSafeObjectRef TSafeObject::Acquire(Cardinal handle, const void* owner) {
  TSafeObject* object = detail::Registry().Find(handle, owner, true);
  return object != nullptr ? TSafeObjectRef(object, handle) : TSafeObjectRef();
}

TSafeObjectRef& TSafeObjectRef::operator=(TSafeObjectRef&& other) noexcept {
  if (this != &other) {
    Reset();
    FObject = other.FObject;
    FHandle = other.FHandle;
    // The use has moved here, so a later Reset of other must find nothing to release.
    other.FObject = nullptr;
  }
  return *this;
}

void TSafeObjectRef::Reset() {
  if (FObject == nullptr) return;
  // Cleared before the release, because a thread waiting in Retire may go on to destroy the object
  // as soon as the last use is given back.
  FObject = nullptr;
  detail::Registry().Release(FHandle);
}

size_t TSafeObject::LiveCount() { return detail::Registry().Count(); }
