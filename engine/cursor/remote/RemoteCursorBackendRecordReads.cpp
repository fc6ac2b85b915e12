// The remote implementation's record reads.
#include <algorithm>
#include <cstring>
#include <vector>
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Reads single records through the shared helpers CurrentRecord and ReadRecord, which differ here
// only in the request code they are given. Reading several rows is a loop over the single read, so
// each row costs whatever GetNextRecord costs.
Word TRemoteCursorBackend::GetCurrentRecord(Byte* buffer, bool lock) {
  return CurrentRecord(REQUEST_GETCURRECORD, buffer, lock);
}

Word TRemoteCursorBackend::CloneCurrentRecord(Byte* buffer) {
  return CurrentRecord(REQUEST_CLONECURRECORD, buffer, false);
}

Word TRemoteCursorBackend::GetNextRecord(Byte* buffer) {
  return ReadRecord(REQUEST_GETNEXTRECORD, buffer);
}

Integer TRemoteCursorBackend::GetNextRecords(Byte* records, Integer* numbers, Integer max) {
  const size_t size = size_t(FCursor.GetRecordSize());
  Integer got = 0;
  // The number is taken right after its read, before the next one moves the position. The first
  // nonzero result ends the loop: if the third of five reads fails, 2 is returned and two numbers
  // are filled in.
  for (; got < max && GetNextRecord(records + size_t(got) * size) == 0; ++got)
    numbers[got] = GetPhysicalRecordNumber();
  return got;
}

Word TRemoteCursorBackend::GetPriorRecord(Byte* buffer) {
  return ReadRecord(REQUEST_GETPRIORRECORD, buffer);
}
