#pragma once
// The cursor's index of the moment, selected again however the scope ends.
#include "engine/cursor/DataCursor.h"

class TCursorIndexGuard {
 public:
  explicit TCursorIndexGuard(TDataCursor& cursor) : FCursor(cursor), FIndex(cursor.GetIndexNumber()) {}
  // With that index selected for the scope.
  TCursorIndexGuard(TDataCursor& cursor, Integer index) : TCursorIndexGuard(cursor) { FCursor.SelectIndex(index); }
  ~TCursorIndexGuard() {
    if (FCursor.GetIndexNumber() != FIndex) FCursor.SelectIndex(FIndex);
  }
  TCursorIndexGuard(const TCursorIndexGuard&) = delete;
  TCursorIndexGuard& operator=(const TCursorIndexGuard&) = delete;

 private:
  TDataCursor& FCursor;
  const Integer FIndex;
};
