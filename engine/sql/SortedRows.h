// Result rows held back and stored in the order of the result's primary index.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/sys/FreedMemory.h"
#include "engine/core/sys/WorkVector.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {

// Rows held back and stored in the order of the result's primary index: a run of appends
// in key order keeps the index's pages at hand, where rows in the order they come touch pages
// all over it. Equal keys keep their arrival order, so the RecordIDs that order ties do too.
class TSortedRows {
 public:
  // expectedRows: how many rows will likely come (0: unknown), so that the block is taken once
  // rather than grown and copied.
  TSortedRows(TDataCursor& result, Int64 expectedRows) : FResult(result), FExpectedRows(expectedRows) {}
  ~TSortedRows() {
    ReleaseWorkBuffer(FRows);
    ReleaseWorkBuffer(FKeys);
    ReleaseWorkBuffer(FOrderedRows);
    ReleaseWorkBuffer(FOrderedKeys);
  }
  TSortedRows(const TSortedRows&) = delete;
  TSortedRows& operator=(const TSortedRows&) = delete;

  // Rows are made in one block: no allocation or copy per row. Place() is where the next row is
  // made, of rowSize bytes; Add() keeps it, while a row never added is made over by the next.
  // store(rows, keys) appends the rows (TWorkVector<Byte*>) in their order; keys
  // (TWorkVector<const Byte*>) are their keys.
  Byte* Place(size_t rowSize) {
    if (FCount == 0) {
      FResult.SetIndexNumber(0);
      FKeySize = size_t(FResult.GetKeySize());
      FRowSize = rowSize;
      const size_t expected = size_t(std::max<Int64>(FExpectedRows, 0));
      const size_t rows = std::min(expected, BatchBytes / (FRowSize + FKeySize) + 1);
      FRows.reserve(rows * FRowSize);
      FKeys.reserve(rows * FKeySize);
    }
    ZDB_ASSERT(rowSize == FRowSize);
    if (FCount == FRoom) Grow();
    return FRows.data() + FCount * FRowSize;
  }

  template <class TStore>
  void Add(TStore&& store) {
    ZDB_ASSERT(FCount < FRoom);  // enforced by Place, called before each row
    // The key is built where it is kept.
    FResult.BuildKey(FRows.data() + FCount * FRowSize, FKeys.data() + FCount * FKeySize);
    ++FCount;
    if (FCount * (FRowSize + FKeySize) >= BatchBytes) Flush(store);
  }

  template <class TStore>
  void Flush(TStore&& store) {
    const Byte* keys = FKeys.data();
    const size_t width = FKeySize;
    const bool asBytes = FResult.GetKeys().ComparesAsBytes();
    // Rows of a driver read in the result's key order come sorted: one pass tells, and the
    // sort's n log n comparisons are saved.
    bool inOrder = true;
    for (size_t i = 1; i < FCount && inOrder; ++i) {
      const Byte* a = keys + (i - 1) * width;
      const Byte* b = keys + i * width;
      inOrder = (asBytes ? detail::CompareKeyBytes(a, b, Integer(width))
                         : FResult.CompareKeys(a, b, Integer(width))) <= 0;
    }
    // Taken once the sort is done, where its spare memory may be had again.
    TWorkVector<Byte*> rows;
    TWorkVector<const Byte*> rowKeys;
    auto place = [&](auto from) {
      Reorder(from);
      Point(FOrderedRows.data(), FOrderedKeys.data(), rows, rowKeys);
    };
    if (inOrder) {
      Point(FRows.data(), keys, rows, rowKeys);
    } else if (asBytes) {
      // The first eight bytes as one big-endian number settle most comparisons without a
      // look into the keys; the rest of the key, then the arrival order, break ties.
      TWorkVector<TRanked> ranked;
      ranked.ResizeUninitialised(FCount);
      const size_t head = std::min<size_t>(width, 8);
      if (head == 8) {
        for (size_t i = 0; i < FCount; ++i) ranked[i] = {LoadBigEndian(keys + i * width), i};
      } else {
        for (size_t i = 0; i < FCount; ++i) {
          uint64_t rank = 0;
          for (size_t b = 0; b < 8; ++b) rank = rank << 8 | (b < head ? keys[i * width + b] : 0);
          ranked[i] = {rank, i};
        }
      }
      SortByRank(ranked);
      // Equal heads: the rest of the key; the sorts are stable, so arrival order stays last.
      if (width > head)
        for (size_t first = 0, last = 0; first < FCount; first = last) {
          for (last = first + 1; last < FCount && ranked[last].Rank == ranked[first].Rank; ++last) {
          }
          if (last - first > 1)
            std::stable_sort(ranked.begin() + std::ptrdiff_t(first), ranked.begin() + std::ptrdiff_t(last),
                             [keys, width, head](const TRanked& a, const TRanked& b) {
                               return detail::CompareKeyBytes(keys + a.At * width + head, keys + b.At * width + head,
                                                              Integer(width - head)) < 0;
                             });
        }
      place([&](size_t i) { return ranked[i].At; });
      NoteFreedMemory(Int64(2 * ranked.capacity() * sizeof(TRanked)));
    } else {
      TWorkVector<size_t> order;
      order.ResizeUninitialised(FCount);
      for (size_t i = 0; i < FCount; ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return FResult.CompareKeys(keys + a * width, keys + b * width, Integer(width)) < 0;
      });
      place([&](size_t i) { return order[i]; });
      NoteFreedMemory(Int64(order.capacity() * sizeof(size_t)));
    }
    // What the sort took goes back with the rows' blocks at the end.
    NoteFreedMemory(Int64(2 * rows.capacity() * sizeof(Byte*)));
    // Nothing but these appends changes the result meanwhile.
    FResult.ResultTable().SetOrderedAppends(true);
    TScopeExit appended([this] { FResult.ResultTable().SetOrderedAppends(false); });
    store(rows, rowKeys);
    FRows.clear();
    FKeys.clear();
    FCount = 0;
    FRoom = 0;
  }

 private:
  struct TRanked {
    uint64_t Rank;
    size_t At;
  };

  // Room for a run of rows at once, within what was reserved, rather than a growth call per row;
  // past it, a row at a time as the block grows.
  void Grow() {
    auto rowsIn = [](size_t bytes, size_t size) { return size == 0 ? SIZE_MAX : bytes / size; };
    const size_t reserved = std::min(rowsIn(FRows.capacity(), FRowSize), rowsIn(FKeys.capacity(), FKeySize));
    FRoom = FCount < reserved ? std::min(FCount + RoomStep, reserved) : FCount + 1;
    FRows.ResizeUninitialised(FRoom * FRowSize);
    FKeys.ResizeUninitialised(FRoom * FKeySize);
  }

  void Point(Byte* rowsAt, const Byte* keysAt, TWorkVector<Byte*>& rows, TWorkVector<const Byte*>& keys) const {
    rows.ResizeUninitialised(FCount);
    keys.ResizeUninitialised(FCount);
    for (size_t i = 0; i < FCount; ++i) {
      rows[i] = rowsAt + i * FRowSize;
      keys[i] = keysAt + i * FKeySize;
    }
  }

  // The rows are copied into their order once, row i from row from(i): every later pass over
  // them (the record's copy, its digest, its key) then reads in sequence, where rows left where
  // they arrived missed the cache once a pass.
  template <class TFrom>
  void Reorder(TFrom from) {
    FOrderedRows.ResizeUninitialised(FCount * FRowSize);
    FOrderedKeys.ResizeUninitialised(FCount * FKeySize);
    constexpr size_t Ahead = 8;
    for (size_t i = 0; i < FCount; ++i) {
      if (i + Ahead < FCount) {
        const size_t later = from(i + Ahead);
        PrefetchRead(&FRows[later * FRowSize]);
        PrefetchRead(&FRows[later * FRowSize + FRowSize - 1]);
        PrefetchRead(&FKeys[later * FKeySize]);
      }
      const size_t at = from(i);
      std::memcpy(&FOrderedRows[i * FRowSize], &FRows[at * FRowSize], FRowSize);
      std::memcpy(&FOrderedKeys[i * FKeySize], &FKeys[at * FKeySize], FKeySize);
    }
  }

  static uint64_t LoadBigEndian(const Byte* at) {
    uint64_t v = 0;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }

  // A stable sort by rank, a byte at a time from the lowest: linear where comparisons are not.
  // Bytes that are the same in every rank take no pass.
  static void SortByRank(TWorkVector<TRanked>& ranked) {
    if (ranked.empty()) return;
    uint64_t varying = 0;
    const uint64_t first = ranked.front().Rank;
    for (const TRanked& r : ranked) varying |= r.Rank ^ first;
    // Every place is written in each pass.
    TWorkVector<TRanked> spare;
    spare.ResizeUninitialised(ranked.size());
    std::array<size_t, 256> count;
    for (unsigned shift = 0; shift < 64; shift += 8) {
      if (((varying >> shift) & 0xFF) == 0) continue;
      count.fill(0);
      for (const TRanked& r : ranked) ++count[(r.Rank >> shift) & 0xFF];
      size_t at = 0;
      for (size_t& c : count) {
        const size_t n = c;
        c = at;
        at += n;
      }
      for (const TRanked& r : ranked) spare[count[(r.Rank >> shift) & 0xFF]++] = r;
      ranked.swap(spare);
    }
  }

  static constexpr size_t BatchBytes = size_t(32) << 20;
  static constexpr size_t RoomStep = 256;
  TDataCursor& FResult;
  const Int64 FExpectedRows;
  size_t FKeySize = 0;
  size_t FRowSize = 0;
  size_t FCount = 0;
  size_t FRoom = 0;  // rows the blocks are sized for
  TWorkVector<Byte> FKeys;
  TWorkVector<Byte> FRows;
  TWorkVector<Byte> FOrderedKeys;
  TWorkVector<Byte> FOrderedRows;
};

}  // namespace detail
