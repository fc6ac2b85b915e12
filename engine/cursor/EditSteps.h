#pragma once
// What an edit's steps share on the face and in the local implementation: the record buffers,
// the hash groups and the finally steps.
#include <cstddef>
#include <functional>

#include "engine/core/storage/DataTable.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Unthrowable.h"

namespace editsteps {

constexpr Integer RecordBufferCurrent = 0;
constexpr Integer RecordBufferOld = 1;
constexpr Integer RecordBufferWork = 2;
// Rows whose record hashes are computed together.
constexpr size_t HashGroup = 16;
// How far ahead a batch of appended rows is fetched into the cache: past the next hash group,
// whose rows are all read at its first.
constexpr size_t RowsAhead = HashGroup + 4;

// The finally steps of an edit body, in the order they must run; a half-written
// edit of a shared table drops its unflushed buffers so nothing of it stays.
struct TEditFinally {
  TDataCursor& c;
  Integer savedIndex;
  std::function<void()> view;
  Integer lockedRecord = 0;
  bool writeLocked = false;
  bool written = false;
  bool committed = false;
  // Last: the selections end after the destructor's own.
  struct TSelections {
    TDataCursor& c;
    explicit TSelections(TDataCursor& cursor) : c(cursor) { c.BeginEditSelections(); }
    ~TSelections() { c.EndEditSelections(); }
    TSelections(const TSelections&) = delete;
    TSelections& operator=(const TSelections&) = delete;
  } selections{c};
  ~TEditFinally() {
    if (written && !committed) c.GetTable()->DropFailedFlush();
    try {
      if (savedIndex != NoIndexSelected) c.SelectIndexForEdit(savedIndex);
      if (committed && view) view();
    } catch (...) {
      ReportUnthrowable("Internal error restoring the index after an edit");
    }
    try {
      if (lockedRecord != 0 && c.GetTable()->IsRecordLocked(lockedRecord)) c.UnlockRecord(lockedRecord, false);
    } catch (...) {
      ReportUnthrowable("Internal error unlocking a record after an edit");
    }
    if (!writeLocked) return;
    if (!committed) {
      c.AbortWrite();
      return;
    }
    // The flush committed; only the release of the lock is left to fail.
    try {
      c.EndWrite();
    } catch (...) {
      ReportUnthrowable("Internal error releasing the write lock after an edit");
    }
  }
};

}  // namespace editsteps
