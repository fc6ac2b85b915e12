// The remote implementation's record blocks.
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
#include "engine/cursor/remote/RemoteCursorBackend.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

// Moves records and their keys between caller arrays and the server in blocks. Reads go through
// ReadBlock, refresh and delete through SendRecordBlock, and add and update through WriteBlock,
// which handles a single record. Replies are first gathered in a local buffer and copied to the
// caller's arrays only once complete, so a reply that fails halfway does not leave them partly
// filled. Records lie back to back in one array and keys in another, both in the same row order.
Word TRemoteCursorBackend::ReadFirstRecordBlock(Integer& count, Byte* records, Byte* keys) {
  const Integer asked = count;
  return ReadBlock(REQUEST_READFIRSTRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

Word TRemoteCursorBackend::ReadNextRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // The server's cursor went on with the read that followed the execution; the client did not.
  if (FState.Remote.ServerAhead) PositionRequest(REQUEST_SETTOBEGIN);
  // The requested number is copied because count is also the output, which ReadBlock replaces with
  // the number of rows delivered.
  const Integer asked = count;
  return ReadBlock(REQUEST_READNEXTRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

Word TRemoteCursorBackend::ReadPriorRecordBlock(Integer& count, Byte* records, Byte* keys) {
  // A step back is relative too, so the server must first return to the beginning, where the
  // client still stands. Otherwise it would count back from a row the client has not reached.
  if (FState.Remote.ServerAhead) PositionRequest(REQUEST_SETTOBEGIN);
  const Integer asked = count;
  return ReadBlock(REQUEST_READPRIORRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

Word TRemoteCursorBackend::ReadLastRecordBlock(Integer& count, Byte* records, Byte* keys) {
  const Integer asked = count;
  return ReadBlock(REQUEST_READLASTRECORDBLOCK, [&] { FCursor.PutItem(&asked, 4); }, count, records, keys);
}

// The record number is absolute, so where the server's cursor stands does not matter and no
// repositioning comes first.
Word TRemoteCursorBackend::ReadAbsoluteRecordBlock(Integer recordNumber, Integer& count, Byte* records, Byte* keys) {
  const Integer asked = count;
  return ReadBlock(
      REQUEST_READABSOLUTERECORDBLOCK,
      [&] {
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
        // The bookmark has the form of a key and must hold GetKeySize bytes; the server reads the
        // items in this order, with the row count last.
        FCursor.PutItem(bookmark, FCursor.GetKeySize());
        const Byte flag = returnToBookmark ? 1 : 0;
        FCursor.PutItem(&flag, 1);
        FCursor.PutItem(&asked, 4);
      },
      count, records, keys);
}

// Sends count records followed by count keys, not record and key in pairs. The reply begins with a
// position, which is taken here, so the handler passed in reads only what comes after it. The
// arrays must hold count full entries each.
void TRemoteCursorBackend::SendRecordBlock(Word code, Integer count, const Byte* records, const Byte* keys,
                                           const std::function<void(TRemotePacket& reply)>& reply) {
  TDataCursor& c = FCursor;
  const size_t keySize = size_t(c.GetKeySize());
  const size_t recordSize = FState.Layout.RecordSize;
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
  const size_t recordSize = FState.Layout.RecordSize;
  SendRecordBlock(REQUEST_REFRESHRECORDBLOCK, count, records, keys, [&](TRemotePacket&) {
    // One buffer takes both parts. With 2 records of 100 bytes and keys of 20 bytes it is 240
    // bytes long, and the keys start at byte 200.
    std::vector<Byte> copy(recordSize * size_t(count) + keySize * size_t(count));
    for (Integer i = 0; i < count; ++i) c.GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
    Byte* keyCopy = copy.data() + recordSize * size_t(count);
    for (Integer i = 0; i < count; ++i) c.GetItem(keyCopy + size_t(i) * keySize, Integer(keySize));
    // With no rows the buffer is empty and its pointer may be null, which memcpy does not accept
    // even for zero bytes.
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
  const size_t recordSize = FState.Layout.RecordSize;
  // Cleared before the call so that a failed request reports no deletions.
  deletedCount = 0;
  SendRecordBlock(REQUEST_DELETERECORDBLOCK, count, records, keys, [&](TRemotePacket& reply) {
    const Integer deleted = reply.ReadInteger();
    // The server may delete fewer rows than asked, but a number outside 0 to count means the reply
    // cannot be read as expected.
    if (deleted < 0 || deleted > count) c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
    std::vector<Byte> copy(recordSize * size_t(count));
    // Images for all count records come back, whatever the number deleted. The keys are sent but
    // not returned, so the caller's key array keeps its contents.
    for (Integer i = 0; i < count; ++i) c.GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
    if (!copy.empty()) std::memcpy(records, copy.data(), copy.size());
    deletedCount = deleted;
  });
}

// Runs one block read: the items callback writes the request's arguments, and the reply gives a
// result word, the position, the number of rows filled, the records and then the keys. The result
// word is returned as it came. On entry count is the capacity of both arrays in rows, and on
// return the number of rows filled.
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
    const size_t recordSize = FState.Layout.RecordSize;
    // The buffer is sized by the rows delivered, not by those asked for. If 10 were asked and 3
    // arrive, with 100-byte records and 20-byte keys, it holds 360 bytes and the keys begin at
    // byte 300. Slots 3 to 9 of the caller's arrays stay untouched.
    std::vector<Byte> copy((recordSize + keySize) * size_t(filled));
    Byte* keyCopy = copy.data() + recordSize * size_t(filled);
    for (Integer i = 0; i < filled; ++i) c.GetItem(copy.data() + size_t(i) * recordSize, Integer(recordSize));
    for (Integer i = 0; i < filled; ++i) c.GetItem(keyCopy + size_t(i) * keySize, Integer(keySize));
    if (filled > 0) {
      std::memcpy(records, copy.data(), recordSize * size_t(filled));
      std::memcpy(keys, keyCopy, keySize * size_t(filled));
    }
    // Set last, so count keeps the requested number if reading the reply fails.
    count = filled;
  });
  return result;
}

// Sends the record, its key and one entry for each field, then replaces record and key with the
// server's images. The entries in fieldValues are packed in the order of the layout's descriptors,
// without offsets, so both sides must agree on that order and on the entry sizes.
void TRemoteCursorBackend::WriteBlock(Word code, Integer& count, const Byte* fieldValues, Byte* key, Byte* record) {
  TDataCursor& c = FCursor;
  auto items = [&] {
    c.PutItem(record, FState.Layout.RecordSize);
    c.PutItem(key, c.GetKeySize());
    const Byte* entry = fieldValues;
    for (const TFieldDesc& f : FState.Layout.Descs) {
      if (recordblocks::IsBlob(f)) {
        // In memory a BLOB entry is a flag byte, a 4-byte length and a pointer to the data. The
        // pointer means nothing on the server, so only the first five bytes are copied and the
        // rest of the wire entry stays zero.
        Byte wire[recordblocks::BlobWireEntrySize] = {};
        wire[0] = entry[0];
        std::memcpy(wire + 1, entry + 1, 4);
        c.PutItem(wire, recordblocks::BlobWireEntrySize);
        // A zero flag counts as no data whatever the length field holds. Flag 1 with length 10
        // sends the entry and then 10 bytes; flag 0 sends the entry and then an empty item, so the
        // server finds two items either way.
        const Integer length = entry[0] != 0 ? LoadI32(entry + 1) : 0;
        const Byte* bytes = nullptr;
        // Copied bytewise because the pointer sits at offset 5, where it is not aligned.
        std::memcpy(&bytes, entry + 5, sizeof(bytes));
        c.PutItem(bytes, length > 0 ? length : 0);
      } else {
        c.PutItem(entry, recordblocks::EntrySize(f));
      }
      // Advances by the size of the entry in memory, which for a BLOB is not the size of what was
      // sent.
      entry += recordblocks::EntrySize(f);
    }
  };
  RemoteCall(code, false, items, [&](TRemotePacket& reply) {
    c.ReadPosition();
    const Integer filled = reply.ReadInteger();
    // One record is written per call, so the count can only be 0 or 1.
    if (filled < 0 || filled > 1) c.GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
    std::vector<Byte> recordCopy(FState.Layout.RecordSize);
    std::vector<Byte> keyCopy(static_cast<size_t>(c.GetKeySize()));
    c.GetItem(recordCopy.data(), FState.Layout.RecordSize);
    c.GetItem(keyCopy.data(), c.GetKeySize());
    // Record and key are copied back even when the count is 0, so the caller sees the server's
    // images in both cases.
    std::memcpy(record, recordCopy.data(), recordCopy.size());
    std::memcpy(key, keyCopy.data(), keyCopy.size());
    count = filled;
  });
}
