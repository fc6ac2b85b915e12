// The cursor, navigation, record, search, range and lock requests: each runs the engine cursor
// operation of the same name on the client's cursor, after moving it to the client's position,
// and answers with the cursor's new state.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/CursorSnapshot.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/ServedCursor.h"
#include "platform/rtl/ByteIO.h"

using namespace cursorrequests;

namespace {

// --- the cursor --------------------------------------------------------------------------------

void CreateCursor(TCursorRequest& r) {
  // There is no cursor yet, so the request names a database instead.
  TDataDirectory& database = r.ReadObject<TDataDirectory>();
  // Owned here until the release below, so an AdoptCursor that raises doesn't leak the cursor.
  auto cursor = std::make_unique<TDataCursor>(&database, false);
  r.Host.AdoptCursor(*cursor);
  // This handle is how the client names the cursor in its later requests.
  r.Out.WriteCardinal(cursor->GetHandle());
  // The host frees what is still its own when the client goes.
  cursor.release();
}

void TableExists(TCursorRequest& r) {
  TDataDirectory& database = r.ReadObject<TDataDirectory>();
  // The table name is read from the request as the call's argument; the cursor isn't involved,
  // only the database.
  r.Out.WriteBool(database.TableExists(r.In.ReadText(255), false, false));
}

void OpenCursor(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  // Starts from the cursor's present options, so those the request doesn't carry keep their
  // values.
  TCursorOpenOptions options = cursor.GetOpenOptions();
  options.TableName = r.In.ReadText(255);
  options.Exclusive = r.In.ReadBool();
  options.ReadOnly = r.In.ReadBool();
  cursor.SetOpenOptions(options);
  cursor.OpenCursor();
  // The layout goes out only when this cursor is its sole user after opening. With a second user
  // the count is 2 and the reply starts at the position.
  if (cursor.GetTable()->GetLayoutUseCount() == 1)
    TCursorRequestServer::WriteTableInformation(r.Host, r.Out, cursor);
  r.PutPosition();
  // The index number travels as a single byte after the position.
  r.Out.WriteByte(Byte(cursor.GetIndexNumber()));
}

void CloseCursor(TCursorRequest& r) { r.Cursor().CloseCursor(false); }

// Goes through the host, which took the cursor over in CreateCursor, rather than deleting it here.
void FreeCursor(TCursorRequest& r) { r.Host.FreeCursor(&r.Cursor()); }

// --- navigation --------------------------------------------------------------------------------

void SetToBegin(TCursorRequest& r) {
  // An absolute move doesn't depend on where the client was, so no position is read first; the new
  // one is still sent back.
  r.Cursor().SetToBegin();
  r.PutPosition();
}

void SetToEnd(TCursorRequest& r) {
  r.Cursor().SetToEnd();
  r.PutPosition();
}

void SetToRecordNumber(TCursorRequest& r) {
  // Also absolute: the request carries the record number alone.
  r.Cursor().SetToRecordNumber(r.In.ReadInteger());
  r.PutPosition();
}

void Refresh(TCursorRequest& r) {
  // The client's position is applied first, so the refresh works from the client's place and not
  // from where the last request left this cursor.
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  r.Cursor().Refresh();
  r.PutPosition();
}

void SetToBookmark(TCursorRequest& r) {
  const std::vector<Byte> bookmark = r.Key();
  const bool restore = r.In.ReadBool();
  const bool readLock = r.In.ReadBool();
  // The flag goes out ahead of the position, and the position follows whether or not the bookmark
  // was reached.
  r.Out.WriteBool(r.Cursor().SetToBookmark(bookmark.data(), restore, readLock));
  r.PutPosition();
}

void SetToCursor(TCursorRequest& r) {
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  // The second cursor is named between the two positions. Both cursors must be at their client
  // positions before one is set to the other.
  TDataCursor& other = r.ReadObject<TDataCursor>();
  TServedCursor(other).ReadRequestPosition(r.In);
  r.Cursor().SetToCursor(other);
  r.PutPosition();
}

void SetIndexName(TCursorRequest& r) {
  // Must precede the index change, since the position sent was taken before it.
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  r.Cursor().SetIndexName(r.In.ReadText(255));
  r.PutPosition();
}

// --- records -----------------------------------------------------------------------------------

void GetCurrentRecord(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  TServedCursor(cursor).ReadRequestPosition(r.In);
  // The client's own buffer comes in, is passed to the cursor and goes back. It is returned even
  // when the result is not 0.
  std::vector<Byte> record = r.Record();
  const Word result = cursor.GetCurrentRecord(record.data(), r.In.ReadBool());
  r.Out.WriteWord(result);
  r.PutPosition();
  r.Out.WriteValue(record.data(), Cardinal(record.size()));
}

// The record's BLOBs in field order: size, then the bytes of a non-empty one.
void WriteClonedBlobs(TCursorRequest& r, const std::vector<Byte>& record) {
  TDataCursor& cursor = r.Cursor();
  // Field numbers start at 1 and count every field, so the increment comes before the skip. If the
  // first BLOB is the third field, its number is 3.
  Integer field = 0;
  for (const TFieldDesc& f : cursor.GetFieldDescs()) {
    ++field;
    // Computed BLOBs are left out altogether: not even a size is sent for them.
    if (f.DataType != FIELD_TYPE_BLOB || f.Computed) continue;
    // An empty BLOB is not opened by the clone: its slot holds no buffer handle.
    const bool open = LoadI32(record.data() + f.Offset + 1) < 0;
    const Integer size = open ? cursor.GetBlobSize(field, record.data(), false) : 0;
    // An empty BLOB still gets its 0, so the client can match sizes to fields by order.
    r.Out.WriteInteger(size);
    if (size <= 0) continue;
    if (size_t(size) > MaxReplyBytes) r.Bad();
    std::vector<Byte> bytes(size_t(size), 0);
    Integer copied = 0;
    cursor.GetBlob(field, record.data(), false, copied, size, bytes.data(), 0);
    r.Out.WriteValue(bytes.data(), Cardinal(copied));
  }
}

void CloneCurrentRecord(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  TServedCursor(cursor).ReadRequestPosition(r.In);
  // Unlike GetCurrentRecord, no record is read from the request; the clone starts from zeros.
  std::vector<Byte> record(size_t(cursor.GetRecordSize()), 0);
  const Word result = cursor.CloneCurrentRecord(record.data());
  r.Out.WriteWord(result);
  r.PutPosition();
  r.Out.WriteValue(record.data(), Cardinal(record.size()));
  // The BLOBs follow only a successful clone, so the client must look at the result before reading
  // on.
  if (result == 0) WriteClonedBlobs(r, record);
}

// Answers a step with up to the read-ahead count of records, each with its result and position.
void GetNextOrPriorRecord(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  // One lock and one change check for the whole request, not one per page it misses.
  const TCursorSnapshot snapshot(cursor);
  TServedCursor(cursor).ReadRequestPosition(r.In);
  // The client chooses how many records to read ahead; 1 is a plain step.
  const Integer count = r.BlockCount();
  // A read-ahead leaves the cursor where the client will not think it is.
  if (count > 1) cursor.Served().ClearInStep();
  std::vector<Byte> record(size_t(cursor.GetRecordSize()), 0);
  for (Integer i = 0; i < count; ++i) {
    const Word result = r.Code == REQUEST_GETNEXTRECORD ? cursor.GetNextRecord(record.data())
                                                        : cursor.GetPriorRecord(record.data());
    // Result and position go with each record, so the client can use the records one by one and
    // know the position for each.
    r.Out.WriteWord(result);
    r.PutPosition();
    r.Out.WriteValue(record.data(), Cardinal(record.size()));
    // Tested after the entry is written, so the failing step is reported too. Asked for 5 with 3
    // left, the reply has three entries with result 0 and a fourth with the code that ended it.
    if (result != 0) break;
  }
}

// The changed BLOB contents of an append or modify go into the server's buffers they name.
void ApplyChangedBlobs(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  const Integer count = r.In.ReadInteger();
  // No cursor can have more BLOBs open than this, so a larger count is refused before the loop.
  if (count < 0 || count > TDataCursor::MaxOpenBlobs) r.Bad();
  for (Integer i = 0; i < count; ++i) {
    const Integer handle = r.In.ReadInteger();
    const Byte autoFree = r.In.ReadByte();
    const Integer size = r.In.ReadInteger();
    if (size < 0) r.Bad();
    std::vector<Byte> bytes;
    // An empty BLOB has no contents item at all; reading one here would swallow the next entry.
    if (size > 0) {
      bytes = r.In.ReadBytes();
      // The size and the contents are sent separately and have to agree.
      if (bytes.size() != size_t(size)) r.Bad();
    }
    // Handles are positive on the wire, and a cursor without open BLOBs can't own one.
    if (handle <= 0 || cursor.Served().GetOpenBlobCount() == 0) r.Host.Fail(ZDB_REMOTEINVREQUEST);
    TBlobBuffer* blob = nullptr;
    // Turns the lookup's own error into the one for an invalid request. The code below relies on
    // Fail not returning, as `blob` would still be null.
    try {
      Integer position = 0;
      // The engine knows the buffer by the negated number, as a record's slot holds it: wire
      // handle 3 is looked up as -3.
      blob = cursor.CheckBlobHandle(-handle, position);
    } catch (const EZDBEngineError&) {
      // A buffer this cursor never opened is a bad handle, not a damaged record.
      r.Host.Fail(ZDB_REMOTEINVREQUEST);
    }
    // Replaces the buffer's whole contents, not a part of them.
    blob->SetData(bytes.data(), Integer(bytes.size()));
    blob->Modified = true;
    blob->AutoFree = autoFree;
  }
}

void AppendRecord(TCursorRequest& r) {
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  std::vector<Byte> record = r.Record();
  const bool reposition = r.In.ReadBool();
  // Must run before the append: the record only names the BLOB buffers, and the append would
  // otherwise find their old contents.
  ApplyChangedBlobs(r);
  r.Cursor().AppendRecord(record.data(), {.Reposition = reposition});
  r.PutPosition();
}

void ModifyRecord(TCursorRequest& r) {
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  std::vector<Byte> record = r.Record();
  // Two flags here where an append has one; the changed BLOBs follow them.
  const bool unlock = r.In.ReadBool();
  const bool reposition = r.In.ReadBool();
  // As in AppendRecord, the buffers have to hold the new contents before the record is written.
  ApplyChangedBlobs(r);
  r.Cursor().ModifyRecord(record.data(), unlock, false, reposition);
  r.PutPosition();
}

void DeleteRecord(TCursorRequest& r) {
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  std::vector<Byte> record = r.Record();
  // The flag is the request's last item and is read as part of the call.
  r.Cursor().DeleteRecord(record.data(), r.In.ReadBool());
  r.PutPosition();
}

// Neither reads nor returns a position.
void CancelRecord(TCursorRequest& r) { r.Cursor().CancelRecord(); }

void FlushBuffers(TCursorRequest& r) {
  const bool force = r.In.ReadBool();
  const bool drop = r.In.ReadBool();
  const bool data = r.In.ReadBool();
  const bool index = r.In.ReadBool();
  const bool blobs = r.In.ReadBool();
  // The wire order is force, drop, data, index, blobs, while the options list blobs first and data
  // last. They are matched by name, so keep the reads above in wire order.
  r.Cursor().FlushBuffers(
      {.Force = force, .Drop = drop, .BlobsChanged = blobs, .IndexChanged = index, .DataChanged = data});
}

void FlushOSBuffers(TCursorRequest& r) { r.Cursor().FlushOSBuffers(); }

// --- search and ranges -------------------------------------------------------------------------

// The found flag, the position, and the record when the client asked for it.
void WriteFound(TCursorRequest& r, bool found, const std::vector<Byte>* record) {
  // The record depends only on whether it was asked for, not on `found`, so a client that wanted
  // it must read it after a miss too.
  r.Out.WriteBool(found);
  r.PutPosition();
  if (record) r.Out.WriteValue(record->data(), Cardinal(record->size()));
}

void Find(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  // One lock and one change check for the whole request, not one per page it misses.
  const TCursorSnapshot snapshot(cursor);
  TServedCursor(cursor).ReadRequestPosition(r.In);
  // Not initialised here; KeyInto fills it from the request.
  std::array<Byte, KeyBufferSize> key;
  r.KeyInto(key);
  const Integer fieldCount = r.In.ReadInteger();
  const bool nearest = r.In.ReadBool();
  const Integer partial = r.In.ReadWord();
  const bool want = r.In.ReadBool();
  std::vector<Byte> record(size_t(cursor.GetRecordSize()), 0);
  // A null record tells the search that the client doesn't want the data.
  const bool found = cursor.FindNearest(key.data(), true, fieldCount, nearest, partial, want ? record.data() : nullptr);
  WriteFound(r, found, want ? &record : nullptr);
}

void Locate(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  // One lock and one change check for the whole request, not one per page it misses.
  const TCursorSnapshot snapshot(cursor);
  TServedCursor(cursor).ReadRequestPosition(r.In);
  const Integer count = r.In.ReadWord();
  if (count > MaxLocateFields) r.Bad();
  // The field list has a fixed 256 bytes whatever the count, and must be read whole to reach the
  // values. A count of 3 uses bytes 0 to 5.
  const std::vector<Byte> list = r.Exact(256);
  std::vector<Word> fields;
  for (Integer i = 0; i < count; ++i) {
    fields.push_back(LoadU16(list.data() + 2 * i));
    // Field numbers start at 1: with 10 fields, 0 and 11 are both refused.
    if (fields.back() < 1 || fields.back() > cursor.GetFieldDescs().size()) r.Bad();
  }
  // The values to look for arrive laid out as a record, not as a list.
  const std::vector<Byte> values = r.Record();
  const bool caseInsensitive = r.In.ReadBool();
  const Integer partial = r.In.ReadWord();
  const bool want = r.In.ReadBool();
  std::vector<Byte> record(size_t(cursor.GetRecordSize()), 0);
  const bool found = cursor.Locate(count, fields.data(), values.data(), caseInsensitive, partial,
                                   want ? record.data() : nullptr);
  WriteFound(r, found, want ? &record : nullptr);
}

void SetRange(TCursorRequest& r) {
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  // Each key is followed by its own field count, so the low and high ends may use different
  // numbers of fields.
  const std::vector<Byte> low = r.Key();
  const Integer lowCount = r.In.ReadInteger();
  const std::vector<Byte> high = r.Key();
  const Integer highCount = r.In.ReadInteger();
  r.Cursor().SetRange(low.data(), lowCount, high.data(), highCount, true);
  r.PutPosition();
}

void ResetRange(TCursorRequest& r) {
  // The position is read while the range it was taken in still holds, then the range is lifted.
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  r.Cursor().ResetRange();
  r.PutPosition();
}

// --- locks ---------------------------------------------------------------------------------------

void LockTable(TCursorRequest& r) {
  // The lock reads no position but returns one; the unlock below does neither.
  r.Cursor().LockTable();
  r.PutPosition();
}

void UnlockTable(TCursorRequest& r) { r.Cursor().UnlockTable(); }

void UnlockRecord(TCursorRequest& r) {
  // The position precedes the record number and must be consumed first. None is sent back.
  TServedCursor(r.Cursor()).ReadRequestPosition(r.In);
  r.Cursor().UnlockRecord(r.In.ReadInteger(), false);
}

// The cursor's true or false is the reply, so a refused semaphore is an answer and not an error.
void LockSemaphore(TCursorRequest& r) { r.Out.WriteBool(r.Cursor().LockSemaphore(r.In.ReadInteger())); }

void UnlockSemaphore(TCursorRequest& r) { r.Out.WriteBool(r.Cursor().UnlockSemaphore(r.In.ReadInteger())); }

}  // namespace

// The rows marked true are the two whose handlers read a database from the request; the others
// work on a cursor.
const std::vector<TCursorHandlerRow>& CursorRecordHandlers() {
  static const std::vector<TCursorHandlerRow> rows = {
      {REQUEST_CREATECURSOR, CreateCursor, true},
      {REQUEST_TABLEEXISTS, TableExists, true},
      {REQUEST_OPENCURSOR, OpenCursor},
      {REQUEST_CLOSECURSOR, CloseCursor},
      {REQUEST_FREECURSOR, FreeCursor},
      {REQUEST_SETTOBEGIN, SetToBegin},
      {REQUEST_SETTOEND, SetToEnd},
      {REQUEST_SETTORECNO, SetToRecordNumber},
      {REQUEST_REFRESH, Refresh},
      {REQUEST_SETTOBOOKMARK, SetToBookmark},
      {REQUEST_SETTOCURSOR, SetToCursor},
      {REQUEST_SETINDEXNAME, SetIndexName},
      {REQUEST_GETCURRECORD, GetCurrentRecord},
      {REQUEST_CLONECURRECORD, CloneCurrentRecord},
      {REQUEST_GETNEXTRECORD, GetNextOrPriorRecord},
      {REQUEST_GETPRIORRECORD, GetNextOrPriorRecord},
      {REQUEST_APPENDRECORD, AppendRecord},
      {REQUEST_MODIFYRECORD, ModifyRecord},
      {REQUEST_DELETERECORD, DeleteRecord},
      {REQUEST_CANCELRECORD, CancelRecord},
      {REQUEST_FLUSHBUFFERS, FlushBuffers},
      {REQUEST_FLUSHOSBUFFERS, FlushOSBuffers},
      {REQUEST_FIND, Find},
      {REQUEST_LOCATE, Locate},
      {REQUEST_SETRANGE, SetRange},
      {REQUEST_RESETRANGE, ResetRange},
      {REQUEST_LOCKTABLE, LockTable},
      {REQUEST_UNLOCKTABLE, UnlockTable},
      {REQUEST_UNLOCKRECORD, UnlockRecord},
      {REQUEST_LOCKSEMAPHORE, LockSemaphore},
      {REQUEST_UNLOCKSEMAPHORE, UnlockSemaphore},
  };
  return rows;
}
