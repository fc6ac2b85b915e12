#pragma once
// The read snapshots of a SELECT for one execution: every table it reads, in its sub-queries
// and set-operation partners too, is read at one committed state of that table, under one
// read lock each rather than one per read from disk.
#include <vector>

class TDataCursor;
class TDataQuery;

class TStatementSnapshot {
 public:
  explicit TStatementSnapshot(TDataQuery& query);
  ~TStatementSnapshot();
  TStatementSnapshot(const TStatementSnapshot&) = delete;
  TStatementSnapshot& operator=(const TStatementSnapshot&) = delete;

 private:
  void Collect(TDataQuery& query, std::vector<TDataCursor*>& cursors);
  void End() noexcept;

  std::vector<TDataCursor*> FHeld;
};
