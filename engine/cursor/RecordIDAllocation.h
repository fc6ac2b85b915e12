#pragma once
// How a cursor gives out RecordIDs once the table's identifiers have wrapped.
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

struct TRecordIDAllocation {
  // RecordIDs live when this cursor saw the identifiers wrap (a table with a primary index of its
  // own), sorted.
  std::unique_ptr<std::vector<Integer>> Live;
  // Given to the record being appended, not yet stored.
  Integer Pending = 0;
  // The last RecordID this cursor gave while no live one lay above the table's last; 0 unknown.
  Integer Watermark = 0;
};
