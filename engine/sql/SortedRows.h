// Result rows held back and stored in the order of the result's primary index.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {

// Rows held back and stored in the order of the result's primary index: a run of appends
// in key order keeps the index's pages at hand, where rows in the order they come touch pages
// all over it. Equal keys keep their arrival order, so the RecordIDs that order ties do too.
class TSortedRows {
 public:
  explicit TSortedRows(TDataCursor& result) : FResult(result) {}

  // Rows are copied into one block: no allocation per row.
  template <class TStore>
  void Add(const std::vector<Byte>& row, TStore&& store) {
    if (FCount == 0) {
      FResult.SetIndexNumber(0);
      FKeySize = size_t(FResult.GetKeySize());
      FRowSize = row.size();
      FScratch.assign(size_t(KeyBufferSize), 0);
    }
    ZDB_ASSERT(row.size() == FRowSize);
    FResult.BuildKey(row.data(), FScratch.data());
    FKeys.insert(FKeys.end(), FScratch.begin(), FScratch.begin() + std::ptrdiff_t(FKeySize));
    FRows.insert(FRows.end(), row.begin(), row.end());
    ++FCount;
    if (FRows.size() + FKeys.size() >= BatchBytes) Flush(store);
  }

  template <class TStore>
  void Flush(TStore&& store) {
    std::vector<size_t> order(FCount);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const Byte* keys = FKeys.data();
    const size_t width = FKeySize;
    if (FResult.GetKeys().ComparesAsBytes()) {
      // Keys of plain bytes compare inline; the arrival order breaks ties.
      std::sort(order.begin(), order.end(), [keys, width](size_t a, size_t b) {
        const int c = detail::CompareKeyBytes(keys + a * width, keys + b * width, Integer(width));
        return c != 0 ? c < 0 : a < b;
      });
    } else {
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return FResult.CompareKeys(keys + a * width, keys + b * width, Integer(width)) < 0;
      });
    }
    // Nothing but these appends changes the result meanwhile.
    FResult.SetOrderedAppends(true);
    TScopeExit appended([this] { FResult.SetOrderedAppends(false); });
    for (size_t i : order) store(&FRows[i * FRowSize]);
    FRows.clear();
    FKeys.clear();
    FCount = 0;
  }

 private:
  static constexpr size_t BatchBytes = size_t(32) << 20;
  TDataCursor& FResult;
  size_t FKeySize = 0;
  size_t FRowSize = 0;
  size_t FCount = 0;
  std::vector<Byte> FScratch;
  std::vector<Byte> FKeys;
  std::vector<Byte> FRows;
};

}  // namespace detail
