/*
 * Gathers the taken rows into groups held in memory and writes nothing to the result until Finish,
 * which goes through the groups in the order their keys first appeared.
 */
#include "engine/sql/GroupedRowSink.h"

#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"

namespace detail {

bool TGroupedRowSink::Take() {
  TGroup row;
  Builder.BuildRow(row);
  std::string key;
  for (const auto& g : Q.GroupBy) {
    const TFieldDesc* d = Q.ResultCursor->GetFieldDescByNumber(g->ResultColumn);
    // The key takes the NULL flag byte along with the value bytes, so a NULL and a zero fall into
    // different groups.
    key.append(reinterpret_cast<const char*>(row.Row.data() + d->Offset), size_t(d->PhysicalSize) + 1);
  }
  const auto found = FGroupOf.find(key);
  if (found == FGroupOf.end()) {
    FGroupOf.emplace(std::move(key), FGroups.size());
    FGroups.push_back(std::move(row));
  } else {
    Builder.Absorb(FGroups[found->second], row);
  }
  return true;
}

void TGroupedRowSink::Finish() {
  for (TGroup& g : FGroups) {
    Builder.Complete(g);
    if (Q.Having != nullptr && !Q.EvaluateHaving(g.Row.data())) continue;
    Builder.Insert(g);
    if (Q.MaxRowCount >= 0 && Builder.Stored >= Q.MaxRowCount) break;
  }
  if (Q.UsesRunSum) Q.ComputeRunningSums();
}

}  // namespace detail
