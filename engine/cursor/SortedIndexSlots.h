#pragma once
// The indexes a rebuild makes anew that no record can violate (not unique): their keys are
// gathered while the records are read, then sorted and appended to each tree from left to right.
// The unique ones stay with the records' steps, which must know a violator when they meet it.
#include <map>
#include <memory>
#include <vector>

#include "engine/cursor/IndexBuildKeys.h"
#include "platform/rtl/Types.h"

class TDataCursor;

class TSortedIndexSlots {
 public:
  // rebuilt marks the slots made anew; none is taken when their keys would not fit in memory.
  // uniqueToo: the caller checks no key, so a unique slot is taken as well.
  TSortedIndexSlots(TDataCursor& cursor, const std::vector<bool>& rebuilt, bool uniqueToo = false);
  TSortedIndexSlots(const TSortedIndexSlots&) = delete;
  TSortedIndexSlots& operator=(const TSortedIndexSlots&) = delete;

  bool Takes(Integer slot) const { return FKeys.count(slot) != 0; }
  // The key of record n in that slot, which Takes; selects the slot.
  void Add(Integer slot, const Byte* record, Integer n);
  // Each slot's keys sorted and appended to its tree; the cursor is left on the last slot.
  void AppendAll();

 private:
  TDataCursor& FCursor;
  std::map<Integer, std::unique_ptr<TIndexBuildKeys>> FKeys;
};
