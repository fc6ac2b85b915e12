// Result rows built from candidate rows: plain and expression columns, aggregates and their groups.
#pragma once

#include <memory>
#include <vector>

#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IntegerRanges.h"
#include "engine/expr/ExpTree.h"
#include "engine/sql/ResultField.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/Compiler.h"

class TDataQuery;
class TSourceTable;

namespace detail {

// BCD sums count 1/10,000ths as currency does, but in 128 bits: a sum beyond currency's range
// stays exact.
using TBcdUnits = Int128;

// One aggregate column's running state for one group.
struct TAccumulator {
  Integer Count = 0;  // non-NULL values (rows for COUNT(*))
  Int64 IntSum = 0;
  TBcdUnits BcdSum = 0;
  double FloatSum = 0;
  double SquareSum = 0;
  std::unique_ptr<TExpToken> Best;  // MIN, MAX
};

struct TGroup {
  std::vector<Byte> Row;
  std::vector<TAccumulator> Accumulators;
  Integer SourceRecordId = 0;
};

class TResultBuilder {
 public:
  explicit TResultBuilder(TDataQuery& q);

  // A plain column whose value keeps its bytes on the way into the result (no conversion, no
  // string or boolean rewrite) is copied as it is stored, not through a value.
  struct TFieldCopy {
    Integer From = -1;  // offset of the source's field, -1: no plain copy
    Integer To = 0;
    Integer Bytes = 0;
  };

  TFieldCopy PlainCopy(const TResultField& c);

  // The row of the current candidate: plain and expression columns filled, aggregates folded
  // into the group's accumulators.
  void BuildRow(TGroup& g);
  // BuildRow with the row made at `row`, the result's record size, instead of in g.Row.
  void BuildRow(TGroup& g, Byte* row);
  // Only the aggregates of the current candidate, folded into the group's accumulators.
  void FoldAggregates(TGroup& g);
  // Whether every aggregate folds from a row of `source` alone, its bytes wherever they lie.
  bool FoldsFromRow(const TSourceTable* source) const;
  // FoldAggregates for a candidate whose record is `row`, when FoldsFromRow holds.
  void FoldRow(const Byte* row, TGroup& g);

  // A plain column's value from its source row.
  // A plain column's value into a result row; `copy`, when it holds a layout, moves the stored bytes.
  void CopyColumn(const TResultField& c, Byte* row, TExpToken& value, const TFieldCopy* copy = nullptr);

  // Folds the candidate row's value of an aggregate column into its accumulator.
  void Fold(TResultField& c, TAccumulator& a);

  void AddBcd(const TResultField& c, TAccumulator& a, const TExpToken& value);

  void MergeBest(TResultField& c, TAccumulator& a, TAccumulator& b);

  void Absorb(TGroup& into, TGroup& from);

  // Final values of the aggregates, their hidden fields and the expressions over them.
  void Complete(TGroup& g);

  void Insert(TGroup& g);
  void Insert(Byte* row);

  static void SetInteger(TExpToken& v, Integer n);
  static void SetLargeInt(TExpToken& v, Int64 n);
  static void SetBcd(TExpToken& v, const TBcd& bcd, Byte scale);
  static void SetFloat(TExpToken& v, double d);

  TDataQuery& Q;
  TDataCursor& Result;
  std::vector<TResultField*> Aggregates;
  std::vector<TFieldCopy> Copies;  // one per select-list column
  Integer Stored = 0;

 private:
  // What BuildRow does for a column whose value comes from the candidate row.
  struct TColumnStep {
    TResultField* Column;
    const TFieldCopy* Copy;  // of a plain column; nil: an expression
  };
  std::vector<TColumnStep> FSteps;
  // An aggregate's argument that is an integer column, counted or summed from its row's bytes
  // without the evaluator; nil Table: evaluated.
  struct TDirectArgument {
    const TSourceTable* Table = nullptr;
    Integer Offset = 0;
    Byte Type = 0;
    bool Summed = false;
    bool CountStar = false;  // counts rows; Table stays nil
  };
  std::vector<TDirectArgument> FDirect;  // one per aggregate
  bool FoldDirect(const TDirectArgument& d, TResultField& c, TAccumulator& a);
  TExpToken FValue;  // a plain column's value on its way, its buffer kept from row to row
};

inline void TResultBuilder::FoldRow(const Byte* row, TGroup& g) {
  TAccumulator* a = g.Accumulators.data();
  for (const TDirectArgument& d : FDirect) {
    TAccumulator& into = *a++;
    if (d.CountStar) {
      ++into.Count;
      continue;
    }
    const Byte* stored = row + d.Offset;
    if (stored[0] == 0) continue;
    ++into.Count;
    if (d.Summed) into.IntSum += TIntegerRanges::ValueOf(d.Type, stored + 1);
  }
}

}  // namespace detail
