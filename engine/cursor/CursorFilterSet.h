#pragma once
// The cursor's filters with what their evaluation keeps: the parser and verifier of filter
// texts, and the key list a callback filter's view walks.
#include <memory>
#include <vector>

#include "engine/cursor/Filter.h"
#include "engine/cursor/FilteredKeyList.h"
#include "engine/expr/ExpTokenizer.h"
#include "engine/expr/ExpTree.h"
#include "engine/expr/ExpVerifier.h"

struct TCursorFilterSet {
  std::unique_ptr<TExpressionParser> Parser;
  std::unique_ptr<TExpressionVerifier> Verifier;
  std::vector<std::unique_ptr<TFilter>> Filters;
  // Seconds of the last local activation.
  Double FilterTime = 0;
  // Some filter is active.
  bool Filtered = false;
  // The keys of the visible records in index order, for the index FilteredKeysIndex (-1: none).
  TFilteredKeyList FilteredKeys;
  // The physical record of each listed key, while it has one per key: only where the reads
  // ahead look; the index says which record a key stands for.
  std::vector<Integer> FilteredRecords;
  Integer FilteredPos = 0;
  Integer FilteredKeysIndex = -1;

  // The filter the server's filter questions go to: the first callback filter of the list.
  TFilter* FirstCallback() const {
    for (const auto& filter : Filters)
      if (filter->IsCallback) return filter.get();
    return nullptr;
  }
};
