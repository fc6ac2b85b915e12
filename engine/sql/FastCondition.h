#pragma once
// A row condition made only of comparisons between integer columns and integer constants joined
// by AND: tested on the rows' bytes, where the evaluator would walk the tree and copy every column
// into its node for each row a scan reads.
#include <vector>

#include "platform/rtl/Types.h"

class TExpToken;
class TSourceTable;

class TFastCondition {
 public:
  // Takes the tree's shape and its constants as they are now (a parameter's value included);
  // false, with nothing kept, for a tree of any other shape, which the evaluator answers.
  bool Build(const TExpToken* tree);
  // Whether the last Build took this tree.
  bool IsFor(const TExpToken* tree) const { return FTree != nullptr && FTree == tree; }
  // What the evaluator would answer for the sources' current rows.
  bool Passes() const;

 private:
  // Every comparison is a range of values, or the values outside one for <>; a NULL lies in none.
  struct TTest {
    const TSourceTable* Table;
    Integer Offset;  // of the field's not-null byte, the value following it
    Byte Type;
    bool Outside;
    Int64 Low;
    Int64 High;
  };
  bool Add(const TExpToken* node);
  bool AddRange(const TExpToken* column, bool outside, Int64 low, Int64 high);
  bool AddComparison(Byte op, const TExpToken* column, const TExpToken* constant);

  const TExpToken* FTree = nullptr;
  std::vector<TTest> FTests;
};
