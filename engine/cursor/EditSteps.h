#pragma once
// What an edit's steps share on the face and in the local implementation: the record buffers, the hash groups and the finally steps.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/text/LocaleCompare.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/storage/KeyEncoding.h"
#include "engine/core/storage/RecordAppendBlock.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/text/TextRoutines.h"
#include "engine/core/text/ValueText.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/IndexAppendRun.h"
#include "engine/cursor/PinnedRecord.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/Compiler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"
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
  ~TEditFinally() {
    if (written && !committed) c.GetTable()->DropFailedFlush();
    try {
      if (savedIndex != NoIndexSelected) c.SelectIndex(savedIndex);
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
