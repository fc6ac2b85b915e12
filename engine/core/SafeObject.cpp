/*
 * Keeps one process-wide registry of live objects, so that a handle or a bare pointer can be
 * checked before use. Construction registers an object and gives it a handle, destruction
 * withdraws it, and owner changes and look-ups go through the same mutex. The lock ends with each
 * registry call, so a pointer that was found stays usable only while the caller keeps its object
 * from being destroyed.
 */
#include "engine/core/SafeObject.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace detail {
namespace {

struct TSafeEntry {
  TSafeObject* Object;
  const void* Owner;
};

class TSafeRegistry {
 public:
  Cardinal Add(TSafeObject* object) {
    std::lock_guard<std::mutex> lock(FLock);
    Cardinal handle;
    // Handles run from 1 to 0x7FFFFFFF and then start at 1 again, so 0 is never issued. After such
    // a wrap the loop steps over handles still held by long-lived objects.
    do {
      handle = FNext;
      FNext = FNext >= kMaxHandle ? 1 : FNext + 1;
    } while (FByHandle.count(handle) != 0);
    FByHandle.emplace(handle, TSafeEntry{object, nullptr});
    FByObject.insert(object);
    return handle;
  }

  void Remove(Cardinal handle, TSafeObject* object) {
    std::lock_guard<std::mutex> lock(FLock);
    FByHandle.erase(handle);
    FByObject.erase(object);
  }

  bool Contains(const TSafeObject* object) {
    std::lock_guard<std::mutex> lock(FLock);
    // Only the address is compared and the object is never read, so the pointer may belong to one
    // already destroyed. The cast merely matches the set's key type.
    return FByObject.count(const_cast<TSafeObject*>(object)) != 0;
  }

  TSafeObject* Find(Cardinal handle, const void* owner) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FByHandle.find(handle);
    if (it == FByHandle.end()) return nullptr;
    // A null owner accepts an object of any owner; otherwise the match must be exact, so an object
    // without an owner is not found.
    if (owner != nullptr && it->second.Owner != owner) return nullptr;
    return it->second.Object;
  }

  const void* Owner(Cardinal handle) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FByHandle.find(handle);
    // Null stands both for an unknown handle and for an object without an owner.
    return it == FByHandle.end() ? nullptr : it->second.Owner;
  }

  void SetOwner(Cardinal handle, const void* owner) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FByHandle.find(handle);
    if (it != FByHandle.end()) it->second.Owner = owner;
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(FLock);
    return FByHandle.size();
  }

 private:
  static constexpr Cardinal kMaxHandle = 0x7FFFFFFF;
  std::mutex FLock;
  Cardinal FNext = 1;
  // Both containers must change together under FLock: one answers by handle, the other by address.
  std::unordered_map<Cardinal, TSafeEntry> FByHandle;
  std::unordered_set<TSafeObject*> FByObject;
};

// Never destroyed: objects may outlive static destruction order.
TSafeRegistry& Registry() {
  // Created on first use, so objects constructed during static initialisation already find it.
  static TSafeRegistry* registry = new TSafeRegistry;
  return *registry;
}

}  // namespace
}  // namespace detail

TSafeObject::TSafeObject() : Signature(SafeSignature) { FHandle = detail::Registry().Add(this); }

TSafeObject::~TSafeObject() {
  Signature.clear();
  detail::Registry().Remove(FHandle, this);
}

const void* TSafeObject::GetOwner() const { return detail::Registry().Owner(FHandle); }

void TSafeObject::SetOwner(const void* owner) { detail::Registry().SetOwner(FHandle, owner); }

bool TSafeObject::IsValid(const TSafeObject* object) {
  return object != nullptr && detail::Registry().Contains(object);
}

bool TSafeObject::IsValid(Cardinal handle, const void* owner) {
  return detail::Registry().Find(handle, owner) != nullptr;
}

TSafeObject* TSafeObject::Find(Cardinal handle, const void* owner) { return detail::Registry().Find(handle, owner); }

size_t TSafeObject::LiveCount() { return detail::Registry().Count(); }
