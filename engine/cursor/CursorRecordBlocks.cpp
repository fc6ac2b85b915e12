// Record blocks: many records moved by one call, read from an end, the current position, a
// record number or a bookmark, re-read by their bookmarks, or added, updated and deleted.
// Block reads from a record number or a bookmark begin with the record after the one named.
#include <cstring>
#include <exception>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/FieldTypes.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/RecordBlockEntries.h"
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/CursorSnapshot.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

Integer TDataCursor::GetFieldValuesSize() const {
  Integer total = 0;
  for (const TFieldDesc& f : FLayout.Descs) total += recordblocks::EntrySize(f);
  return total;
}

// --- the cursor's face ---------------------------------------------------------------------------------------

Word TDataCursor::ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) {
  return FBackend->ReadFirstRecordBlock(count, records, keys);
}

Word TDataCursor::ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) {
  return FBackend->ReadNextRecordBlock(count, records, keys);
}

Word TDataCursor::ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) {
  return FBackend->ReadPriorRecordBlock(count, records, keys);
}

Word TDataCursor::ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) {
  return FBackend->ReadLastRecordBlock(count, records, keys);
}

Word TDataCursor::ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) {
  return FBackend->ReadAbsoluteRecordBlock(recordNumber, count, records, keys);
}

Word TDataCursor::ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records,
                                          Byte* keys, bool returnToBookmark) {
  return FBackend->ReadBookmarkRecordBlock(offset, bookmark, count, records, keys, returnToBookmark);
}

void TDataCursor::RefreshRecordBlock(Integer count, Byte* records, Byte* keys) {
  FBackend->RefreshRecordBlock(count, records, keys);
}

void TDataCursor::AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  FBackend->AddRecordBlock(count, fieldValues, key, record);
}

void TDataCursor::UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  FBackend->UpdateRecordBlock(count, fieldValues, key, record);
}

void TDataCursor::DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) {
  FBackend->DeleteRecordBlock(count, deletedCount, records, keys);
}

// --- on the table's files: reading ---------------------------------------------------------------------------

// --- on the table's files: refreshing, adding, updating, deleting --------------------------------------------

// --- through the server ------------------------------------------------------------------------------------
