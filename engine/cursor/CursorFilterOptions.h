#pragma once
// How a cursor prepares and places a new filter.

struct TCursorFilterOptions {
  bool NoPartialCompare = false;
  bool CaseInsensitive = false;
  // Count the records the filter would pass before it is used.
  bool Estimate = false;
  // Tested after the others, record by record.
  bool Incremental = false;
  // The filter frees a given tree.
  bool OwnsTree = false;
};
