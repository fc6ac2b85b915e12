#include "engine/core/sys/SafeObject.h"

#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace detail {
namespace {

struct TSafeEntry {
  TSafeObject* Object;
  const void* Owner;
  Integer Uses = 0;       // counted references held
  bool Retired = false;   // no longer found; waits for Uses to reach 0
};

class TSafeRegistry {
 public:
  Cardinal Add(TSafeObject* object) {
    std::lock_guard<std::mutex> lock(FLock);
    Cardinal handle;
    do {
      handle = FNext;
      FNext = FNext >= kMaxHandle ? 1 : FNext + 1;
    } while (FByHandle.count(handle) != 0);
    FByHandle.emplace(handle, TSafeEntry{object, nullptr});
    FByObject.insert(object);
    return handle;
  }

  // Hides the object from lookups at once, then waits for the references still held.
  void Remove(Cardinal handle, TSafeObject* object) {
    std::unique_lock<std::mutex> lock(FLock);
    FByObject.erase(object);
    auto it = FByHandle.find(handle);
    if (it == FByHandle.end()) return;
    it->second.Retired = true;
    FReleased.wait(lock, [&] { return FByHandle.at(handle).Uses == 0; });
    FByHandle.erase(handle);
  }

  bool Contains(const TSafeObject* object) {
    std::lock_guard<std::mutex> lock(FLock);
    return FByObject.count(const_cast<TSafeObject*>(object)) != 0;
  }

  TSafeObject* Find(Cardinal handle, const void* owner, bool use) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FByHandle.find(handle);
    if (it == FByHandle.end() || it->second.Retired) return nullptr;
    if (owner != nullptr && it->second.Owner != owner) return nullptr;
    if (use) ++it->second.Uses;
    return it->second.Object;
  }

  void Release(Cardinal handle) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FByHandle.find(handle);
    if (it == FByHandle.end()) return;
    if (--it->second.Uses == 0 && it->second.Retired) FReleased.notify_all();
  }

  const void* Owner(Cardinal handle) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FByHandle.find(handle);
    return it == FByHandle.end() || it->second.Retired ? nullptr : it->second.Owner;
  }

  void SetOwner(Cardinal handle, const void* owner) {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FByHandle.find(handle);
    if (it != FByHandle.end()) it->second.Owner = owner;
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(FLock);
    size_t live = 0;
    for (const auto& entry : FByHandle) live += entry.second.Retired ? 0 : 1;
    return live;
  }

 private:
  static constexpr Cardinal kMaxHandle = 0x7FFFFFFF;
  std::mutex FLock;
  std::condition_variable FReleased;
  Cardinal FNext = 1;
  std::unordered_map<Cardinal, TSafeEntry> FByHandle;
  std::unordered_set<TSafeObject*> FByObject;
};

// Never destroyed: objects may outlive static destruction order.
TSafeRegistry& Registry() {
  static TSafeRegistry* registry = new TSafeRegistry;
  return *registry;
}

}  // namespace
}  // namespace detail

TSafeObject::TSafeObject() : Signature(SafeSignature) { FHandle = detail::Registry().Add(this); }

TSafeObject::~TSafeObject() {
  Retire();
  Signature.clear();
}

void TSafeObject::Retire() {
  if (FRetired) return;
  FRetired = true;
  detail::Registry().Remove(FHandle, this);
}

const void* TSafeObject::GetOwner() const { return detail::Registry().Owner(FHandle); }

void TSafeObject::SetOwner(const void* owner) { detail::Registry().SetOwner(FHandle, owner); }

bool TSafeObject::IsValid(const TSafeObject* object) {
  return object != nullptr && detail::Registry().Contains(object);
}

bool TSafeObject::IsValid(Cardinal handle, const void* owner) {
  return detail::Registry().Find(handle, owner, false) != nullptr;
}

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
    other.FObject = nullptr;
  }
  return *this;
}

void TSafeObjectRef::Reset() {
  if (FObject == nullptr) return;
  FObject = nullptr;
  detail::Registry().Release(FHandle);
}

size_t TSafeObject::LiveCount() { return detail::Registry().Count(); }
