#pragma once
// Where the cursor stands in its visible set: the selected index, the current entry and key,
// the range and the bitmaps that make up the set. Plain fields: the per-record steps read them
// at a fixed offset of the cursor.
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/storage/RecordsBitmap.h"
#include "engine/cursor/Keys.h"
#include "engine/cursor/PositionMark.h"
#include "engine/cursor/WalkMemo.h"

// The ordinal of a place a lookup found and no one has asked the number of yet: counting it
// sums half of every inner page on the way down, which a lookup that only reads the record
// need not pay.
inline constexpr Integer UncountedOrdinal = std::numeric_limits<Integer>::min();

struct TCursorViewState {
  Integer IndexNo = NoIndexSelected;
  Integer Ordinal = 0;
  Integer CurrentEntry = 0;
  // The current leaf by number: a step re-reads it from the cache rather than keeping a copy.
  Integer CurrentPage = 0;
  TPositionMark PositionMark;
  TWalkMemo WalkMemo;
  Integer PhysicalRecNo = 0;
  bool AtBOF = false;
  bool AtEOF = false;
  std::vector<Byte> CurrentKey;
  // Bytes of CurrentKey that may be non-zero.
  Integer CurrentKeyLength = 0;
  Integer RangeLow = 0;
  Integer RangeHigh = 0;
  std::vector<Byte> RangeLowKey;
  std::vector<Byte> RangeHighKey;
  Integer VisibleCount = 0;
  bool Ranged = false;
  bool BitmapView = false;
  std::unique_ptr<TRecordsBitmap> ViewBitmap;
  std::unique_ptr<TRecordsBitmap> RangeBitmap;

  // Whether the active filters (and range) let the physical record through.
  bool Includes(Integer physicalRecord) const {
    if (!BitmapView) return true;
    return physicalRecord >= 1 && Cardinal(physicalRecord) <= ViewBitmap->GetCount() &&
           ViewBitmap->IsSet(Cardinal(physicalRecord));
  }
  // Server side: the cursor already stands where the client's next positional request expects.
  bool InStep = false;
  // The record the cursor stood on left the view under another cursor's change, and the cursor
  // now rests on its follower (+1) or predecessor (-1): that record is the next step that way.
  Integer Landed = 0;

  bool HasCurrentRecord() const { return PhysicalRecNo != 0 && !AtBOF && !AtEOF; }

  // The first entry of a table just opened, its whole extent in range, no current key.
  void ResetForOpen(Integer recordCount) {
    CurrentPage = 0;
    Ordinal = 1;
    CurrentEntry = 1;
    RangeLow = 1;
    RangeHigh = recordCount;
    RangeLowKey.assign(size_t(KeyBufferSize), 0);
    RangeHighKey.assign(size_t(KeyBufferSize), 0);
    CurrentKey.assign(size_t(KeyBufferSize), 0);
    CurrentKeyLength = 0;
    VisibleCount = 0;
    AtBOF = false;
    AtEOF = false;
  }
};
