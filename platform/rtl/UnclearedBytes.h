#pragma once
// Byte storage whose growth leaves the new bytes as they are: for areas that are written whole
// before they are read (a disk read's target, a page's entries), clearing them first only cost
// time and, in fresh memory, a page fault per page.
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/rtl/Types.h"

class TUnclearedBytes {
 public:
  TUnclearedBytes() = default;
  TUnclearedBytes(TUnclearedBytes&& other) noexcept { swap(other); }
  TUnclearedBytes& operator=(TUnclearedBytes&& other) noexcept {
    TUnclearedBytes(std::move(other)).swap(*this);
    return *this;
  }
  TUnclearedBytes(const TUnclearedBytes&) = delete;
  TUnclearedBytes& operator=(const TUnclearedBytes&) = delete;

  Byte* data() { return FData.get(); }
  const Byte* data() const { return FData.get(); }
  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }
  Byte* begin() { return FData.get(); }
  Byte* end() { return FData.get() + FSize; }
  const Byte* begin() const { return FData.get(); }
  const Byte* end() const { return FData.get() + FSize; }

  // Keeps the first min(size(), n) bytes; the others are unset.
  void resize(size_t n) {
    if (n > FCapacity) {
      std::unique_ptr<Byte[]> grown(new Byte[n]);
      if (FSize > 0) std::memcpy(grown.get(), FData.get(), FSize);
      FData = std::move(grown);
      FCapacity = n;
    }
    FSize = n;
  }
  // Gives the storage back.
  void clear() { TUnclearedBytes().swap(*this); }
  void swap(TUnclearedBytes& other) noexcept {
    std::swap(FData, other.FData);
    std::swap(FSize, other.FSize);
    std::swap(FCapacity, other.FCapacity);
  }

 private:
  std::unique_ptr<Byte[]> FData;
  size_t FSize = 0;
  size_t FCapacity = 0;
};
