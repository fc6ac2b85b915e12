#pragma once
// A cursor's read bracket (BeginRead .. EndRead) held for a scope. Inactive when the caller
// already holds the bracket, or when nothing local is read.
#include "engine/cursor/DataCursor.h"

class TCursorReadGuard {
 public:
  explicit TCursorReadGuard(TDataCursor& cursor, bool active = true) : FCursor(cursor), FActive(active) {
    if (FActive) FCursor.BeginRead();
  }
  ~TCursorReadGuard() {
    if (FActive) FCursor.EndRead();
  }
  TCursorReadGuard(const TCursorReadGuard&) = delete;
  TCursorReadGuard& operator=(const TCursorReadGuard&) = delete;

 private:
  TDataCursor& FCursor;
  const bool FActive;
};
