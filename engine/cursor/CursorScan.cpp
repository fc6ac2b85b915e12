/*
 * Fetches one record by physical number: the number is checked, the bytes are copied out of the
 * cursor's buffer, and the deleted test and computed fields then work on that copy.
 */
#include "engine/cursor/CursorScan.h"

#include <algorithm>
#include <cstring>

#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"

bool TCursorScan::ReadPhysicalRecord(Integer n, Byte* buffer) {
  ZDB_ASSERT(!FCursor.IsRemote());
  TDataTable* table = FCursor.GetTable();
  if (!table) return false;
  TCursorReadGuard read(FCursor);
  if (n < 1 || n > table->GetPhysicalRecordCount()) return false;
  TBuffer* stored = nullptr;
  while (!FCursor.ReadRecord(n, BufferDirectionNone, false, stored, false)) {
  }
  std::memcpy(buffer, stored->GetDataPtr(), size_t(std::min<Integer>(FCursor.GetRecordSize(), stored->GetSize())));
  // Released before the status test, so both exits have let go of it; a deleted record's bytes
  // still stay in the caller's buffer.
  FCursor.ReleaseRecord(stored);
  if (::GetRecordStatus(buffer) == RECORD_STATUS_DELETED) return false;
  FCursor.ComputeFields(buffer);
  return true;
}
