/*
 * Folds all candidates of an aggregate query without GROUP BY into one group: the first builds the
 * row, later ones are folded in, singly or in blocks, and Finish completes it.
 */
#include "engine/sql/AggregateRowSink.h"

#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"

namespace detail {

bool TAggregateRowSink::Take() {
  if (FStarted) {
    Builder.FoldAggregates(FRow);
  } else {
    Builder.BuildRow(FRow);
    FStarted = true;
  }
  return true;
}

std::optional<bool> TAggregateRowSink::TakeRest() {
  // Block folding needs the row built by the first Take and is tried once, even if refused.
  if (!FStarted || FRestTried) return std::nullopt;
  FRestTried = true;
  if (!Q.FoldsCandidateBlocks(Builder)) return std::nullopt;
  return Q.FoldCandidateBlocks(Builder, FRow);
}

void TAggregateRowSink::Finish() {
  // No candidate: every COUNT is 0 and everything else NULL.
  if (!FStarted) {
    TDataCursor& result = *Q.ResultCursor;
    FRow.Row.assign(size_t(result.GetRecordSize()), 0);
    result.ClearRecord(FRow.Row.data());
    FRow.Accumulators.resize(Builder.Aggregates.size());
  }
  Builder.Complete(FRow);
  if (Q.Having != nullptr && !Q.EvaluateHaving(FRow.Row.data())) return;
  Builder.Insert(FRow);
}

}  // namespace detail
