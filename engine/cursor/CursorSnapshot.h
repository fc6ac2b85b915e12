/*
 * Begins the scan's read snapshot on construction and ends it on destruction, so early returns and
 * exceptions end it too.
 */
#pragma once
// A cursor's read snapshot held for a scope.
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Unthrowable.h"

class TCursorSnapshot {
 public:
  explicit TCursorSnapshot(TDataCursor& cursor) : FCursor(cursor) { FCursor.Scan().BeginReadSnapshot(); }
  ~TCursorSnapshot() {
    // An exception escaping this destructor would terminate the program, so a failed release is
    // reported instead.
    try {
      FCursor.Scan().EndReadSnapshot();
    } catch (...) {
      ReportUnthrowable("Internal error releasing the read lock of the table " + FCursor.GetTableName());
    }
  }
  TCursorSnapshot(const TCursorSnapshot&) = delete;
  TCursorSnapshot& operator=(const TCursorSnapshot&) = delete;

 private:
  TDataCursor& FCursor;
};
