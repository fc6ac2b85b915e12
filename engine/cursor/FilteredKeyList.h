#pragma once
// The keys of a filtered view in index order, all of one size, laid end to end: a list of
// thousands of keys is one block, not one per key.
#include <cstddef>
#include <vector>

#include "platform/rtl/Assert.h"
#include "platform/rtl/Types.h"

class TFilteredKeyList {
 public:
  Integer Count() const { return FKeySize == 0 ? 0 : Integer(FBytes.size() / size_t(FKeySize)); }
  bool Empty() const { return FBytes.empty(); }
  const Byte* Key(Integer index) const {
    ZDB_ASSERT(index >= 0 && index < Count());
    return FBytes.data() + size_t(index) * size_t(FKeySize);
  }
  // Keeps the block: the next list of a cursor is often as long as the last.
  void Clear() { FBytes.clear(); }
  void Reserve(Integer keySize, size_t count) {
    Take(keySize);
    FBytes.reserve(count * size_t(keySize));
  }
  void Add(const Byte* key, Integer keySize) { Insert(Count(), key, keySize); }
  void Insert(Integer index, const Byte* key, Integer keySize) {
    Take(keySize);
    ZDB_ASSERT(index >= 0 && index <= Count());
    FBytes.insert(FBytes.begin() + std::ptrdiff_t(size_t(index) * size_t(keySize)), key, key + keySize);
  }
  void Delete(Integer index) {
    const auto at = FBytes.begin() + std::ptrdiff_t(size_t(index) * size_t(FKeySize));
    ZDB_ASSERT(index >= 0 && index < Count());
    FBytes.erase(at, at + FKeySize);
  }

 private:
  // Every key of a list has the size of its index's keys.
  void Take(Integer keySize) {
    ZDB_ASSERT(keySize > 0 && (FBytes.empty() || keySize == FKeySize));
    FKeySize = keySize;
  }

  std::vector<Byte> FBytes;
  Integer FKeySize = 0;
};
