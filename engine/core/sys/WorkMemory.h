#pragma once
// Large work buffers (a join's hash, the rows a result holds back for sorting) live in large pages
// and, once freed, wait in a cache for the next statement until the engine's trimmer hands them
// back: fresh small pages cost a fault each, which on some systems is most of
// what a statement over a big table spends.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "platform/os/OsSystem.h"

// Smaller blocks come from the ordinary heap, whose freed pages are reused: a large page is
// zeroed whole when first touched.
inline constexpr size_t WorkBlockMinBytes = OsLargePageBytes;
// The most the cache keeps.
inline constexpr size_t WorkCacheMaxBytes = size_t(64) << 20;

void* AllocateWorkMemory(size_t bytes);
void FreeWorkMemory(void* block, size_t bytes);
// Hands the cached blocks back to the system.
void ReleaseWorkMemoryCache();
// What the cache holds.
size_t CachedWorkMemoryBytes();

template <class T>
class TWorkAllocator {
 public:
  using value_type = T;
  TWorkAllocator() = default;
  template <class U>
  TWorkAllocator(const TWorkAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return static_cast<T*>(AllocateWorkMemory(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeWorkMemory(p, n * sizeof(T)); }
  // New elements are left as they are: work buffers are written before they are read, and
  // zeroing first would only touch every page once more.
  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const TWorkAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using TWorkVector = std::vector<T, TWorkAllocator<T>>;
