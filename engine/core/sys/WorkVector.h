/*
 * Keeps plain values in one contiguous block and grows it by taking a larger block, copying the
 * bytes and freeing the old one. Every path that adds elements first makes room through
 * Reallocate, then calls Prepare so that the pages are faulted in before the write. FPrepared
 * records how far that has gone and is handed back with the block, which lets the work memory
 * cache tell the next user what is resident. Growth invalidates pointers and iterators into the
 * vector.
 */
#pragma once
// A vector of plain values in work memory (WorkMemory.h). As with std::vector, new elements are
// value-initialised; ResizeUninitialised leaves them as they are, for a caller that writes each
// before reading it: zeroing first would touch every page of a large buffer once more.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/sys/WorkMemory.h"
#include "platform/rtl/Assert.h"

template <class T>
class TWorkVector {
  // Moved with memcpy and never destroyed one by one.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  // Small blocks come from plain operator new, which promises no more than this alignment.
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = T*;
  using const_iterator = const T*;

  TWorkVector() = default;
  explicit TWorkVector(size_t count) { resize(count); }
  TWorkVector(const TWorkVector& other) { Append(other.FData, other.FSize); }
  TWorkVector(TWorkVector&& other) noexcept { swap(other); }
  // The byte count must equal the one the block was allocated with: it decides whether the block
  // goes to the heap or the cache, and at what size.
  ~TWorkVector() { FreeWorkMemory(FData, FCapacity * sizeof(T), FPrepared); }
  TWorkVector& operator=(const TWorkVector& other) {
    if (this != &other) {
      clear();
      Append(other.FData, other.FSize);
    }
    return *this;
  }
  TWorkVector& operator=(TWorkVector&& other) noexcept {
    // The temporary takes other's block and leaves it empty, then carries our old block away and
    // frees it. Moving a vector onto itself keeps its contents.
    TWorkVector(std::move(other)).swap(*this);
    return *this;
  }

  size_t size() const { return FSize; }
  size_t capacity() const { return FCapacity; }
  bool empty() const { return FSize == 0; }
  T* data() { return FData; }
  const T* data() const { return FData; }
  T& operator[](size_t i) { return FData[i]; }
  const T& operator[](size_t i) const { return FData[i]; }
  T* begin() { return FData; }
  T* end() { return FData + FSize; }
  const T* begin() const { return FData; }
  const T* end() const { return FData + FSize; }
  T& front() { return FData[0]; }
  T& back() { return FData[FSize - 1]; }
  const T& front() const { return FData[0]; }
  const T& back() const { return FData[FSize - 1]; }

  void reserve(size_t count) {
    if (count > FCapacity) Reallocate(count);
  }
  // Capacity and prepared pages stay, so refilling up to the old capacity allocates nothing.
  void clear() { FSize = 0; }
  void resize(size_t count) {
    const size_t old = FSize;
    ResizeUninitialised(count);
    if (count <= old) return;
    // Zero bytes stand for the value-initialised state only when T has a trivial default
    // constructor; other types may set members to something else, so each is constructed.
    if constexpr (std::is_trivially_default_constructible_v<T>) {
      std::memset(static_cast<void*>(FData + old), 0, (count - old) * sizeof(T));
    } else {
      for (T* p = FData + old; p != FData + count; ++p) ::new (static_cast<void*>(p)) T();
    }
  }
  void ResizeUninitialised(size_t count) {
    // At least doubling keeps repeated small growth cheap: from capacity 100, a request for 101
    // takes 200, while one for 500 takes exactly 500.
    if (count > FCapacity) Reallocate(std::max(count, Grown()));
    Prepare(count);
    FSize = count;
  }
  void assign(size_t count, const T& value) {
    // Copied first, since value may lie in this vector; clearing before the resize then spares a
    // reallocation from copying the old elements.
    const T copy = value;
    clear();
    ResizeUninitialised(count);
    std::fill(FData, FData + count, copy);
  }
  void push_back(const T& value) {
    const T copy = value;  // value may be one of ours, moved by the growth
    if (FSize == FCapacity) Reallocate(Grown());
    Prepare(FSize + 1);
    FData[FSize++] = copy;
  }
  void pop_back() {
    ZDB_ASSERT(FSize > 0);
    --FSize;
  }
  // From elements elsewhere: never this vector's own.
  template <class TIterator>
  T* insert(const T* at, TIterator first, TIterator last) {
    // Kept as an offset because Reallocate frees the block that at points into.
    const size_t offset = size_t(at - FData);
    ZDB_ASSERT(offset <= FSize);
    const size_t count = size_t(std::distance(first, last));
    if (count == 0) return FData + offset;
    if (FSize + count > FCapacity) Reallocate(std::max(FSize + count, Grown()));
    Prepare(FSize + count);
    T* place = FData + offset;
    // The ranges may overlap, hence memmove: with five elements, inserting three at offset 2 moves
    // elements 2..4 to 5..7 and leaves 2..4 for the new ones.
    if (offset < FSize) std::memmove(static_cast<void*>(place + count), place, (FSize - offset) * sizeof(T));
    std::copy(first, last, place);
    FSize += count;
    return place;
  }

  // All four fields move together, as the capacity and prepared bytes describe the block they came
  // with.
  void swap(TWorkVector& other) noexcept {
    std::swap(FData, other.FData);
    std::swap(FSize, other.FSize);
    std::swap(FCapacity, other.FCapacity);
    std::swap(FPrepared, other.FPrepared);
  }
  friend bool operator==(const TWorkVector& a, const TWorkVector& b) {
    return a.FSize == b.FSize && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  size_t Grown() const { return FCapacity == 0 ? 1 : 2 * FCapacity; }
  // Capacity must not be below FSize. The new block is taken before any field changes, so a failed
  // allocation leaves the vector as it was. Only the part of the copy's target not already
  // resident is faulted in.
  void Reallocate(size_t capacity) {
    size_t resident = 0;
    T* fresh = static_cast<T*>(AllocateWorkMemory(capacity * sizeof(T), &resident));
    const size_t used = FSize * sizeof(T);
    if (used > resident) PrepareWorkMemory(fresh, capacity * sizeof(T), resident, used);
    if (FSize > 0) std::memcpy(static_cast<void*>(fresh), FData, used);
    FreeWorkMemory(FData, FCapacity * sizeof(T), FPrepared);
    FData = fresh;
    FCapacity = capacity;
    FPrepared = std::max(used, resident);
  }
  // The first count elements are about to be written: their pages, and a step beyond, faulted in.
  void Prepare(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes <= FPrepared) return;
    const size_t limit = FCapacity * sizeof(T);
    // For 8-byte elements with capacity 262144 and 1 MB prepared, writing element 131072 needs
    // 1048584 bytes; the step raises that to 2 MB, which is also the limit, so later writes in
    // this block skip the call.
    const size_t to = std::min(limit, std::max(bytes, FPrepared + WorkPrefaultStepBytes));
    PrepareWorkMemory(FData, limit, FPrepared, to);
    FPrepared = to;
  }
  void Append(const T* from, size_t count) {
    if (count == 0) return;
    ResizeUninitialised(FSize + count);
    // FSize already includes the new elements, so FSize − count is the old end.
    std::memcpy(static_cast<void*>(FData + FSize - count), from, count * sizeof(T));
  }

  T* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
  size_t FPrepared = 0;  // bytes from the start whose pages were faulted in (or known to be)
};
