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
#include "engine/cursor/CursorReadGuard.h"
#include "engine/cursor/CursorSnapshot.h"
#include "engine/cursor/LocalCursorBackend.h"
#include "engine/cursor/RemoteCursorBackend.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace detail {
namespace {

// Outcome of one slot, kept in the record's own status byte. A failed slot carries the engine's
// error code in the record link, and a missing one carries ZDB_KEYORRECDELETED there.
constexpr Byte BlockDone = 0;
constexpr Byte BlockNotFound = 1;
constexpr Byte BlockFailed = 2;
// In memory a BLOB's entry holds its bytes by address; on the wire the reference is 4 zero bytes.
constexpr Integer BlobEntrySize = 1 + 4 + Integer(sizeof(const Byte*));
// One flag byte, a 4-byte length and the 4 zero bytes. The in-memory entry is 13 bytes where
// pointers take 8, so the two layouts must never be stepped through with the same size.
constexpr Integer BlobWireEntrySize = 9;

bool IsBlob(const TFieldDesc& f) { return f.DataType == FIELD_TYPE_BLOB; }

// A plain field takes its flag byte plus its physical size, so a 4-byte integer takes 5 bytes.
// Whoever walks an array of field values has to advance by this amount, or every later field is
// read from the wrong place.
Integer EntrySize(const TFieldDesc& f) { return IsBlob(f) ? BlobEntrySize : 1 + Integer(f.PhysicalSize); }

}  // namespace
}  // namespace detail

// Bytes one record's field values take, with the entries packed in field order. A BLOB counts with
// its entry only, as its bytes lie elsewhere: with 8-byte pointers, an integer and a BLOB come to
// 5 + 13 = 18.
Integer TDataCursor::GetFieldValuesSize() const {
  Integer total = 0;
  for (const TFieldDesc& f : FLayout.Descs) total += detail::EntrySize(f);
  return total;
}

namespace detail {
namespace {

// Rethrows the held exception to get at its engine error code. Another kind of exception is not
// caught here and passes on to the caller.
void MarkBlockFailure(Byte* record, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EZDBEngineError& e) {
    TDataCursor::SetRecordStatus(record, BlockFailed);
    TDataCursor::SetRecordLink(record, e.EngineErrorCode);
  }
}

// The clearing comes first because it zeroes the whole record, status and link included.
void MarkNotFound(TDataCursor& cursor, Byte* record) {
  cursor.ClearRecord(record);
  TDataCursor::SetRecordStatus(record, BlockNotFound);
  TDataCursor::SetRecordLink(record, ZDB_KEYORRECDELETED);
}

// Writes one packed set of values into the record. Field numbers start at 1 while the descriptions
// are indexed from 0. A flag byte of 0 stands for NULL.
void ApplyFieldValues(TDataCursor& cursor, const Byte* fieldValues, Byte* record) {
  const Byte* entry = fieldValues;
  const std::vector<TFieldDesc>& fields = cursor.GetFieldDescs();
  for (Integer n = 1; n <= Integer(fields.size()); ++n) {
    const TFieldDesc& f = fields[size_t(n - 1)];
    if (IsBlob(f)) {
      Integer size = 0;
      cursor.OpenBlob(n, record, false, size, false, false, BLOB_OPEN_READWRITE);
      // The old content is cut to nothing before the new bytes go in. A shorter value so leaves no
      // tail of the old one, and a NULL or empty value needs no write at all.
      cursor.TruncateBlob(n, record, false, 0);
      const Integer length = LoadI32(entry + 1);
      const Byte* bytes = nullptr;
      // Copied rather than read through a cast, since the address sits at offset 5 of the entry
      // and need not be aligned.
      std::memcpy(&bytes, entry + 5, sizeof(bytes));
      if (entry[0] != 0 && length > 0) cursor.PutBlob(n, record, false, length, bytes, 0);
    } else {
      cursor.SetFieldValue(n, record, false, entry[0] != 0 ? entry + 1 : nullptr);
    }
    entry += EntrySize(f);
  }
}

// The record's BLOB buffers go when its block entry is done, whatever the outcome.
auto ReleaseBlobsAtExit(TDataCursor& cursor, Byte* record) {
  return TScopeExit([&cursor, record] {
    // This runs from a destructor, possibly while another exception unwinds the stack. An
    // exception leaving it would end the program, so it is reported instead.
    try {
      cursor.ReleaseRecordBlobs(record, false);
    } catch (...) {
      ReportUnthrowable("Internal error releasing the BLOB buffers of a record block");
    }
  });
}

}  // namespace
}  // namespace detail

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

// The bookmark is GetKeySize() bytes long. With returnToBookmark the cursor ends on the bookmark
// again, otherwise it stays where the block's reading stopped.
Word TDataCursor::ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count, Byte* records,
                                          Byte* keys, bool returnToBookmark) {
  return FBackend->ReadBookmarkRecordBlock(offset, bookmark, count, records, keys, returnToBookmark);
}

void TDataCursor::RefreshRecordBlock(Integer count, Byte* records, Byte* keys) {
  FBackend->RefreshRecordBlock(count, records, keys);
}

// Adds a single record: count is purely a result, 1 when the record was added. On an engine error
// the reason is in the record's status and link, not in an exception.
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

Word TLocalCursorBackend::ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  // Declared after the snapshot, so it is destroyed before it: the read bracket ends while the
  // snapshot still stands.
  TCursorReadGuard read(FCursor);
  FCursor.MoveToFirst();
  // FillNextRecords steps before it loads each slot. Starting one before the first record makes
  // slot 1 receive that record instead of the second.
  FCursor.MoveBy(-1);
  Word result = 0;
  count = FCursor.FillNextRecords(1, count, keys, records, result);
  return result;
}

// Goes on from the current record, which is not handed out again. On entry count is the room in
// the arrays, on return the number of slots filled.
Word TLocalCursorBackend::ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  TCursorReadGuard read(FCursor);
  Word result = 0;
  count = FCursor.FillNextRecords(1, count, keys, records, result);
  return result;
}

// The slots are filled from the last one down, so the block stays in the cursor's order. Passing
// true has a short block moved to the start of the arrays, where the caller expects slot 1.
Word TLocalCursorBackend::ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  TCursorReadGuard read(FCursor);
  Word result = 0;
  count = FCursor.FillPriorRecords(1, count, keys, records, true, result);
  return result;
}

Word TLocalCursorBackend::ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(FCursor);
  TCursorReadGuard read(FCursor);
  FCursor.MoveToLast();
  // One past the last record, for the same reason as in the first block: FillPriorRecords steps
  // back before it loads, and the last record has to land in the last slot.
  FCursor.MoveBy(1);
  Word result = 0;
  count = FCursor.FillPriorRecords(1, count, keys, records, true, result);
  return result;
}

Word TLocalCursorBackend::ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(c);
  TCursorReadGuard read(c);
  if (c.FSwitches.ResultCursor && c.FOptions.SourceCursor) {
    const Integer total = c.GetRecordCount();
    // Walks from the nearer end. Of 100 records, number 80 is reached by 20 steps back from the
    // last, and number 30 by 29 steps on from the first. The fill then begins at 81 or 31.
    if (recordNumber > total / 2) {
      c.MoveToLast();
      c.MoveBy(recordNumber - total);
    } else {
      c.MoveToFirst();
      c.MoveBy(recordNumber - 1);
    }
  } else {
    c.SetToRecordNumber(recordNumber);
  }
  Word result = 0;
  count = c.FillNextRecords(1, count, keys, records, result);
  return result;
}

Word TLocalCursorBackend::ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count,
                                                  Byte* records, Byte* keys, bool returnToBookmark) {
  TDataCursor& c = FCursor;
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(c);
  TCursorReadGuard read(c);
  // A bookmark that can't be found gives an empty block with the result of a read at the end, and
  // the arrays stay untouched.
  if (!c.SetToBookmark(bookmark, false, true)) {
    count = 0;
    return ZDB_EOF;
  }
  // The fill itself makes one more step, hence the 1 taken off. Offset 1 moves nothing here and
  // starts with the record after the bookmark; offset 0 steps back one and so starts with the
  // bookmarked record.
  c.MoveBy(offset - 1);
  // With the flag still set, FillNextRecords would not step for its first slot.
  c.FView.AtEOF = false;
  Word result = 0;
  count = c.FillNextRecords(1, count, keys, records, result);
  // The fill has moved the cursor on, so it must be placed by the bookmark a second time.
  if (returnToBookmark) c.SetToBookmark(bookmark, false, true);
  return result;
}

// --- on the table's files: refreshing, adding, updating, deleting --------------------------------------------

void TLocalCursorBackend::RefreshRecordBlock(Integer count, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  const size_t keySize = size_t(c.GetKeySize());
  const size_t recordSize = c.FLayout.RecordSize;
  if (!c.GetSession()->GetOptions().StrictChangeDetection) c.Refresh();
  // A block is one read: its records are of one committed state.
  TCursorSnapshot snapshot(c);
  TCursorReadGuard read(c);
  for (Integer i = 0; i < count; ++i) {
    Byte* record = records + size_t(i) * recordSize;
    Byte* key = keys + size_t(i) * keySize;
    if (!c.SetToBookmark(key, false, true)) {
      detail::MarkNotFound(c, record);
      continue;
    }
    try {
      const Word result = c.GetCurrentRecord(record, false);
      // A non-zero result becomes an exception, so both ways of failing end in the same handler
      // and mark the slot.
      if (result != 0) c.RaiseError(result, String());
      TDataCursor::SetRecordStatus(record, detail::BlockDone);
      // Taken again from the cursor's present place, so that the key slot matches the record just
      // read.
      c.GetBookmark(key);
    } catch (const EZDBEngineError&) {
      detail::MarkBlockFailure(record, std::current_exception());
    }
  }
}

void TLocalCursorBackend::AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  TDataCursor& c = FCursor;
  count = 0;
  // Declared outside the try block, so the BLOB buffers are still there while the record is
  // appended or, after a failure, cancelled.
  auto release = detail::ReleaseBlobsAtExit(c, record);
  try {
    detail::ApplyFieldValues(c, fieldValues, record);
    // The bookmark below is read from the cursor's position, so the cursor has to be put on the
    // new record.
    c.AppendRecord(record, {.Reposition = true});
    TDataCursor::SetRecordStatus(record, detail::BlockDone);
    c.GetBookmark(key);
    count = 1;
  } catch (const EZDBEngineError&) {
    const std::exception_ptr failure = std::current_exception();
    c.CancelRecord();
    // Marked after the cancel, so the error code is the last thing written to the caller's record.
    detail::MarkBlockFailure(record, failure);
  }
}

void TLocalCursorBackend::UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  TDataCursor& c = FCursor;
  count = 0;
  // Returns before the BLOB release is set up, as no BLOB of this record has been opened yet. The
  // count stays 0.
  if (!c.SetToBookmark(key, false, false)) return detail::MarkNotFound(c, record);
  auto release = detail::ReleaseBlobsAtExit(c, record);
  try {
    // The stored record replaces what the caller passed in, and the new values are then laid over
    // it. The caller's own record bytes therefore don't reach the table.
    const Word result = c.GetCurrentRecord(record, true);
    if (result != 0) c.RaiseError(result, String());
    detail::ApplyFieldValues(c, fieldValues, record);
    c.ModifyRecord(record, true, false, true);
    TDataCursor::SetRecordStatus(record, detail::BlockDone);
    c.GetBookmark(key);
    count = 1;
  } catch (const EZDBEngineError&) {
    const std::exception_ptr failure = std::current_exception();
    c.CancelRecord();
    detail::MarkBlockFailure(record, failure);
  }
}

// Deletes slot by slot. A record that is missing or can't be deleted is marked and doesn't stop
// the rest, so deletedCount may be lower than count.
void TLocalCursorBackend::DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  const size_t keySize = size_t(c.GetKeySize());
  const size_t recordSize = c.FLayout.RecordSize;
  deletedCount = 0;
  for (Integer i = 0; i < count; ++i) {
    Byte* record = records + size_t(i) * recordSize;
    Byte* key = keys + size_t(i) * keySize;
    if (!c.SetToBookmark(key, false, false)) {
      detail::MarkNotFound(c, record);
      continue;
    }
    try {
      c.DeleteRecord(record, true);
      // The next slot places itself by its own bookmark, so this step back matters for where the
      // cursor is left after the block.
      c.MoveBy(-1);
      // A deleted record gets the same status as one that was not found, since neither exists any
      // more. The two are told apart by deletedCount, which rises only here.
      TDataCursor::SetRecordStatus(record, detail::BlockNotFound);
      ++deletedCount;
    } catch (const EZDBEngineError&) {
      detail::MarkBlockFailure(record, std::current_exception());
    }
  }
}

// --- through the server ------------------------------------------------------------------------------------

Word TRemoteCursorBackend::ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // Copied because count is also the output: ReadBlock sets it from the reply, while the request
  // needs the number asked for.
  const Integer asked = count;
  return ReadBlock(REQUEST_READFIRSTRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

Word TRemoteCursorBackend::ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) {
  const Integer asked = count;
  return ReadBlock(REQUEST_READNEXTRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

Word TRemoteCursorBackend::ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) {
  const Integer asked = count;
  return ReadBlock(REQUEST_READPRIORRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

Word TRemoteCursorBackend::ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) {
  const Integer asked = count;
  return ReadBlock(REQUEST_READLASTRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

Word TRemoteCursorBackend::ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) {
  const Integer asked = count;
  return ReadBlock(
      REQUEST_READABSOLUTERECORDBLOCK,
      [&] {
        // Items carry no names, so their order is the protocol: first the record number, then the
        // room in the arrays.
        FCursor.PutItem(&recordNumber, 4);
        FCursor.PutItem(&asked, 4);
      },
      count, records, keys);
}

Word TRemoteCursorBackend::ReadBookmarkRecordBlock(Integer offset, const Byte* bookmark, Integer& count,
                                                   Byte* records, Byte* keys, bool returnToBookmark) {
  const Integer asked = count;
  return ReadBlock(
      REQUEST_READBOOKMARKRECORDBLOCK,
      [&] {
        FCursor.PutItem(&offset, 4);
        // Sent at the full key size whatever it holds, as the items after it are found by their
        // place in the request.
        FCursor.PutItem(bookmark, FCursor.GetKeySize());
        const Byte flag = returnToBookmark ? 1 : 0;
        FCursor.PutItem(&flag, 1);
        FCursor.PutItem(&asked, 4);
      },
      count, records, keys);
}

// Sends all records, then all keys, and never interleaves them. In the reply the cursor's position
// comes first and has to be consumed before the caller's callback can read its own items.
void TRemoteCursorBackend::SendRecordBlock(Word code, Integer count, const Byte* records, const Byte* keys,
                                           const std::function<void(TRemotePacket& reply)>& reply) {
  TDataCursor& c = FCursor;
  const size_t keySize = size_t(c.GetKeySize());
  const size_t recordSize = c.FLayout.RecordSize;
  RemoteCall(
      code, false,
      [&] {
        PutIntegerItem(count);
        for (Integer i = 0; i < count; ++i) c.PutItem(records + size_t(i) * recordSize, Integer(recordSize));
        for (Integer i = 0; i < count; ++i) c.PutItem(keys + size_t(i) * keySize, Integer(keySize));
      },
      [&](TRemotePacket& packet) {
        c.ReadPosition();
        reply(packet);
      });
}

void TRemoteCursorBackend::RefreshRecordBlock(Integer count, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  const size_t keySize = size_t(c.GetKeySize());
  const size_t recordSize = c.FLayout.RecordSize;
  SendRecordBlock(REQUEST_REFRESHRECORDBLOCK, count, records, keys, [&](TRemotePacket&) {
    // The whole reply is gathered here first, so one that breaks off halfway leaves the caller's
    // arrays as they were. With 3 records of 100 bytes and keys of 20, the buffer is 360 bytes and
    // the keys start at 300.
    std::vector<Byte> copy(recordSize * size_t(count) + keySize * size_t(count));
    for (Integer i = 0; i < count; ++i) c.GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
    Byte* keyCopy = copy.data() + recordSize * size_t(count);
    for (Integer i = 0; i < count; ++i) c.GetItem(keyCopy + size_t(i) * keySize, Integer(keySize));
    if (count > 0) {
      std::memcpy(records, copy.data(), recordSize * size_t(count));
      std::memcpy(keys, keyCopy, keySize * size_t(count));
    }
  });
}

void TRemoteCursorBackend::AddRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  WriteBlock(REQUEST_ADDRECORDBLOCK, count, fieldValues, key, record);
}

void TRemoteCursorBackend::UpdateRecordBlock(Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  WriteBlock(REQUEST_UPDATERECORDBLOCK, count, fieldValues, key, record);
}

void TRemoteCursorBackend::DeleteRecordBlock(Integer count, Integer& deletedCount, Byte* records, Byte* keys) {
  TDataCursor& c = FCursor;
  const size_t recordSize = c.FLayout.RecordSize;
  deletedCount = 0;
  SendRecordBlock(REQUEST_DELETERECORDBLOCK, count, records, keys, [&](TRemotePacket& reply) {
    const Integer deleted = reply.ReadInteger();
    // The number is checked before it is believed: outside 0 to count the reply is refused, with
    // the records untouched and deletedCount still 0.
    if (deleted < 0 || deleted > count) c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
    // Only the records come back, with their new status. The keys were sent to name them and are
    // not returned.
    std::vector<Byte> copy(recordSize * size_t(count));
    for (Integer i = 0; i < count; ++i) c.GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
    if (!copy.empty()) std::memcpy(records, copy.data(), copy.size());
    deletedCount = deleted;
  });
}

// Shared by the block reads. The reply is taken in a fixed order: result, cursor position, number
// of filled slots, the records, then the keys. A full block and one cut short by an end differ in
// the result and the number only.
Word TRemoteCursorBackend::ReadBlock(Word code, const std::function<void()>& items, Integer& count, Byte* records,
                                     Byte* keys) {
  TDataCursor& c = FCursor;
  const Integer asked = count;
  Word result = 0;
  RemoteCall(code, false, items, [&](TRemotePacket& reply) {
    result = reply.ReadWord();
    c.ReadPosition();
    const Integer filled = reply.ReadInteger();
    // The reply overwrites the caller's arrays: never more slots than were asked for.
    if (filled < 0 || filled > asked) c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
    const size_t keySize = size_t(c.GetKeySize());
    const size_t recordSize = c.FLayout.RecordSize;
    // Sized by the slots filled, not by those asked for, so the keys start right after the last
    // filled record.
    std::vector<Byte> copy((recordSize + keySize) * size_t(filled));
    Byte* keyCopy = copy.data() + recordSize * size_t(filled);
    for (Integer i = 0; i < filled; ++i) c.GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
    for (Integer i = 0; i < filled; ++i) c.GetItem(keyCopy + size_t(i) * keySize, Integer(keySize));
    if (filled > 0) {
      std::memcpy(records, copy.data(), recordSize * size_t(filled));
      std::memcpy(keys, keyCopy, keySize * size_t(filled));
    }
    // Set once the arrays are complete. Slots beyond this number keep whatever the caller had in
    // them.
    count = filled;
  });
  return result;
}

// Sends one record with its key and field values and takes the record and key back, for adding and
// updating alike. The reply has both even when nothing was written, as the record then carries the
// reason.
void TRemoteCursorBackend::WriteBlock(Word code, Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  TDataCursor& c = FCursor;
  auto items = [&] {
    c.PutItem(record, c.FLayout.RecordSize);
    c.PutItem(key, c.GetKeySize());
    const Byte* entry = fieldValues;
    for (const TFieldDesc& f : c.FLayout.Descs) {
      if (detail::IsBlob(f)) {
        // Zeroed, so that the last 4 bytes go out as zeros and the local address never leaves the
        // process.
        Byte wire[detail::BlobWireEntrySize] = {};
        wire[0] = entry[0];
        std::memcpy(wire + 1, entry + 1, 4);
        c.PutItem(wire, detail::BlobWireEntrySize);
        const Integer length = entry[0] != 0 ? LoadI32(entry + 1) : 0;
        const Byte* bytes = nullptr;
        std::memcpy(&bytes, entry + 5, sizeof(bytes));
        // Sent even for a NULL or empty BLOB, then with length 0. Each BLOB thus always makes two
        // items, and the fields after it keep their place.
        c.PutItem(bytes, length > 0 ? length : 0);
      } else {
        c.PutItem(entry, detail::EntrySize(f));
      }
      // Advances by the in-memory size, also after a BLOB whose wire entry was shorter.
      entry += detail::EntrySize(f);
    }
  };
  RemoteCall(code, false, items, [&](TRemotePacket& reply) {
    c.ReadPosition();
    const Integer filled = reply.ReadInteger();
    // One record was sent, so only 0 or 1 can be a true answer.
    if (filled < 0 || filled > 1) c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
    std::vector<Byte> recordCopy(c.FLayout.RecordSize);
    std::vector<Byte> keyCopy(static_cast<size_t>(c.GetKeySize()));
    c.GetItem(recordCopy.data(), c.FLayout.RecordSize);
    c.GetItem(keyCopy.data(), c.GetKeySize());
    std::memcpy(record, recordCopy.data(), recordCopy.size());
    std::memcpy(key, keyCopy.data(), keyCopy.size());
    count = filled;
  });
}
