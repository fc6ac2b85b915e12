#pragma once
// A row condition made only of comparisons between integer columns and integer constants joined
// by AND: tested on the rows' bytes, where the evaluator would walk the tree and copy every column
// into its node for each row a scan reads.
#include "engine/cursor/IntegerRanges.h"

class TExpToken;

// Where a query's column of an integer type lies in its source table's row buffer (the place's
// source is the TSourceTable); false when the evaluator might read other bytes.
bool LocateIntegerColumn(const TExpToken* column, TIntegerFieldPlace& place);

class TFastCondition {
 public:
  // Takes the tree's shape and its constants as they are now (a parameter's value included);
  // false, with nothing kept, for a tree of any other shape, which the evaluator answers.
  bool Build(const TExpToken* tree);
  // Whether the last Build took this tree.
  bool IsFor(const TExpToken* tree) const { return FTree != nullptr && FTree == tree; }
  // What the evaluator would answer for the sources' current rows.
  bool Passes() const;
  // The same with `row` standing for the current row of `source` (a TSourceTable).
  bool PassesWith(const void* source, const Byte* row) const;

 private:
  const TExpToken* FTree = nullptr;
  // Each test's source is its TSourceTable.
  TIntegerRanges FRanges;
};
