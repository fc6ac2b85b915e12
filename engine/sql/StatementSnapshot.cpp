/*
 * Begins a read snapshot on the active cursors of a query tree when constructed and ends them in
 * reverse order when destroyed. The cursors are gathered first, and each counts as held only once
 * its snapshot has begun.
 */
#include "engine/sql/StatementSnapshot.h"

#include "engine/cursor/DataCursor.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/SourceTable.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

TStatementSnapshot::TStatementSnapshot(TDataQuery& query) {
  std::vector<TDataCursor*> cursors;
  Collect(query, cursors);
  // A constructor that throws gets no destructor call, so this guard ends the snapshots already
  // begun.
  TScopeExit failed([this] { End(); });
  for (TDataCursor* c : cursors) {
    c->Scan().BeginReadSnapshot();
    FHeld.push_back(c);
  }
  failed.Dismiss();
}

TStatementSnapshot::~TStatementSnapshot() { End(); }

void TStatementSnapshot::Collect(TDataQuery& query, std::vector<TDataCursor*>& cursors) {
  for (const auto& table : query.FromTables)
    if (table->Cursor != nullptr && table->Cursor->GetActive()) cursors.push_back(table->Cursor);
  for (const auto& sub : query.SubQueries) Collect(*sub, cursors);
  for (const auto& partner : query.Partners) Collect(*partner, cursors);
}

void TStatementSnapshot::End() noexcept {
  while (!FHeld.empty()) {
    TDataCursor* c = FHeld.back();
    // Taken off the list before the call, so a failure is reported once and the loop goes on.
    FHeld.pop_back();
    try {
      c->Scan().EndReadSnapshot();
    } catch (...) {
      ReportUnthrowable("Internal error releasing the read lock of a statement's table");
    }
  }
}
