// The record-block requests: reads of several records at once with their keys, and the
// refresh, delete, add and update of a block.
#include <cstring>
#include <vector>

#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

namespace {

// A block's records and the keys beside them, each key in a buffer of the key buffer's size.
struct TBlock {
  // Both buffers are zeroed at full size up front, so the cursor can fill them through plain
  // pointers. Keys gets KeyBufferSize per slot, more room than the packed keys take.
  TBlock(TDataCursor& cursor, Integer count)
      : Count(count),
        RecordSize(size_t(cursor.GetRecordSize())),
        KeySize(size_t(cursor.GetKeySize())),
        Records(size_t(count) * RecordSize, 0),
        Keys(size_t(count) * size_t(KeyBufferSize), 0) {}

  // A block read fills at most the slots it was given: enforced by FillNextRecords and FillPriorRecords.
  void WriteRecords(TRemotePacket& out) const {
    // Checked before the pointers are formed. WriteKeys has no check of its own and relies on this
    // one, so call WriteRecords first.
    ZDB_ASSERT(Count >= 0 && size_t(Count) * RecordSize <= Records.size() && size_t(Count) * KeySize <= Keys.size());
    for (Integer i = 0; i < Count; ++i) out.WriteValue(Records.data() + size_t(i) * RecordSize, Cardinal(RecordSize));
  }
  void WriteKeys(TRemotePacket& out) const {
    // Keys lie packed at KeySize, not at KeyBufferSize: with a key size of 12, key 2 starts at
    // byte 24.
    for (Integer i = 0; i < Count; ++i) out.WriteValue(Keys.data() + size_t(i) * KeySize, Cardinal(KeySize));
  }

  // Starts as the number of slots asked for and is what the block reads are given as their count.
  // The writers then send as many records and keys as it says.
  Integer Count;
  // RecordSize has to stay declared above Records: members are initialised in declaration order,
  // and Records is sized from it.
  size_t RecordSize;
  size_t KeySize;
  std::vector<Byte> Records;
  std::vector<Byte> Keys;
};

// A block read's reply: result, position, count, the records, then their keys.
void WriteBlockRead(TCursorRequest& r, Word result, const TBlock& block) {
  // The count precedes the records because the client needs it to find where they end and the keys
  // begin. For a count of 2 the order is record, record, key, key.
  r.Out.WriteWord(result);
  r.PutPosition();
  r.Out.WriteInteger(block.Count);
  block.WriteRecords(r.Out);
  block.WriteKeys(r.Out);
}

// Serves four codes that differ only in the cursor method called, so they share the request's
// layout and the reply's.
void ReadEndBlock(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  TBlock block(cursor, r.BlockCount());
  Byte* records = block.Records.data();
  Byte* keys = block.Keys.data();
  Word result = 0;
  switch (r.Code) {
    case REQUEST_READFIRSTRECORDBLOCK: result = cursor.ReadFirstRecordBlock(block.Count, records, keys); break;
    case REQUEST_READNEXTRECORDBLOCK: result = cursor.ReadNextRecordBlock(block.Count, records, keys); break;
    case REQUEST_READPRIORRECORDBLOCK: result = cursor.ReadPriorRecordBlock(block.Count, records, keys); break;
    // This is the last-block read. Another code routed to this handler without a case of its own
    // would also end up here.
    default: result = cursor.ReadLastRecordBlock(block.Count, records, keys); break;
  }
  WriteBlockRead(r, result, block);
}

void ReadAbsoluteRecordBlock(TCursorRequest& r) {
  // The record number precedes the block count on the wire, so it is read before the block is
  // built.
  const Integer number = r.In.ReadInteger();
  TBlock block(r.Cursor(), r.BlockCount());
  const Word result = r.Cursor().ReadAbsoluteRecordBlock(number, block.Count, block.Records.data(), block.Keys.data());
  WriteBlockRead(r, result, block);
}

void ReadBookmarkRecordBlock(TCursorRequest& r) {
  // The wire order is offset, bookmark, direction, count. The count sizes the block, so the block
  // is built last.
  const Integer offset = r.In.ReadInteger();
  const std::vector<Byte> bookmark = r.Key();
  const bool back = r.In.ReadBool();
  TBlock block(r.Cursor(), r.BlockCount());
  const Word result = r.Cursor().ReadBookmarkRecordBlock(offset, bookmark.data(), block.Count,
                                                         block.Records.data(), block.Keys.data(), back);
  WriteBlockRead(r, result, block);
}

// The records, then the keys, of a block the client sends.
TBlock ReadSentBlock(TCursorRequest& r) {
  TBlock block(r.Cursor(), r.BlockCount());
  // Two loops, not one, because the client sends all the records before the first key.
  for (Integer i = 0; i < block.Count; ++i) {
    const std::vector<Byte> record = r.Record();
    std::memcpy(block.Records.data() + size_t(i) * block.RecordSize, record.data(), block.RecordSize);
  }
  for (Integer i = 0; i < block.Count; ++i) {
    const std::vector<Byte> key = r.Key();
    // Only the first KeySize bytes of a sent key are kept, packed so that key i starts at i *
    // KeySize, where WriteKeys looks for it.
    std::memcpy(block.Keys.data() + size_t(i) * block.KeySize, key.data(), block.KeySize);
  }
  return block;
}

void RefreshRecordBlock(TCursorRequest& r) {
  TBlock block = ReadSentBlock(r);
  // The cursor works on the block in place, so what is written below is the refreshed content.
  // Unlike a block read, the reply has no result word and no count.
  r.Cursor().RefreshRecordBlock(block.Count, block.Records.data(), block.Keys.data());
  r.PutPosition();
  block.WriteRecords(r.Out);
  block.WriteKeys(r.Out);
}

void DeleteRecordBlock(TCursorRequest& r) {
  TBlock block = ReadSentBlock(r);
  Integer deleted = 0;
  // `deleted` is filled in by the cursor. The records go back after it, but the keys do not.
  r.Cursor().DeleteRecordBlock(block.Count, deleted, block.Records.data(), block.Keys.data());
  r.PutPosition();
  r.Out.WriteInteger(deleted);
  block.WriteRecords(r.Out);
}

// The field value entries of a block write, rebuilt in memory with the BLOB bytes they carry.
std::vector<Byte> ReadFieldValues(TCursorRequest& r, std::vector<std::vector<Byte>>& blobs) {
  // Turns the client's entries into the in-memory layout, where a BLOB entry holds a pointer to
  // its bytes. The bytes stay in `blobs`, which the caller owns and must keep alive for as long as
  // it uses the result.
  std::vector<Byte> values;
  blobs.reserve(r.Cursor().GetFieldDescs().size());
  for (const TFieldDesc& f : r.Cursor().GetFieldDescs()) {
    if (f.DataType == FIELD_TYPE_BLOB) {
      // Byte 0 is copied through and bytes 1 to 4 are the length; the last four are consumed but
      // not used.
      const std::vector<Byte> wire = r.Exact(9);
      blobs.push_back(r.In.ReadBytes());
      // The entry's length must match the bytes that came with it: 20 announced with 12 received
      // is refused.
      if (LoadI32(wire.data() + 1) != Integer(blobs.back().size())) r.Bad();
      values.push_back(wire[0]);
      Byte length[4];
      StoreI32(length, Integer(blobs.back().size()));
      values.insert(values.end(), length, length + 4);
      // The pointer's own bytes are stored, so an entry is 5 + sizeof(pointer) long: 13 bytes in a
      // 64-bit build against 9 on the wire.
      const Byte* bytes = blobs.back().data();
      Byte pointer[sizeof(bytes)];
      std::memcpy(pointer, &bytes, sizeof(bytes));
      values.insert(values.end(), pointer, pointer + sizeof(bytes));
    } else {
      // Other fields need no conversion. The entry is one byte plus the field's physical size, so
      // a 4-byte field takes 5.
      const std::vector<Byte> entry = r.Exact(size_t(f.PhysicalSize) + 1);
      values.insert(values.end(), entry.begin(), entry.end());
    }
  }
  // The layout TDataCursor::ApplyFieldValues walks, entry by entry.
  ZDB_ASSERT(Integer(values.size()) == r.Cursor().Served().GetFieldValuesSize());
  return values;
}

void AddOrUpdateRecordBlock(TCursorRequest& r) {
  TDataCursor& cursor = r.Cursor();
  std::vector<Byte> record = r.Record();
  std::vector<Byte> key = r.Key();
  // Holds the BLOB bytes that `values` points into, so it has to live until the cursor call below
  // is done.
  std::vector<std::vector<Byte>> blobs;
  const std::vector<Byte> values = ReadFieldValues(r, blobs);
  Integer count = 0;
  // Both codes send the same items and get the same reply; only the cursor method differs.
  if (r.Code == REQUEST_ADDRECORDBLOCK)
    cursor.AddRecordBlock(count, values.data(), key.data(), record.data());
  else
    cursor.UpdateRecordBlock(count, values.data(), key.data(), record.data());
  r.PutPosition();
  r.Out.WriteInteger(count);
  r.Out.WriteValue(record.data(), Cardinal(record.size()));
  // Sends the index key's size, not the size of the buffer it was read into.
  r.Out.WriteValue(key.data(), Cardinal(cursor.GetKeySize()));
}

}  // namespace

// ReadEndBlock and AddOrUpdateRecordBlock stand in several rows and tell the requests apart by the
// request's code.
const std::vector<TCursorHandlerRow>& CursorBlockHandlers() {
  static const std::vector<TCursorHandlerRow> rows = {
      {REQUEST_READFIRSTRECORDBLOCK, ReadEndBlock},
      {REQUEST_READNEXTRECORDBLOCK, ReadEndBlock},
      {REQUEST_READPRIORRECORDBLOCK, ReadEndBlock},
      {REQUEST_READLASTRECORDBLOCK, ReadEndBlock},
      {REQUEST_READABSOLUTERECORDBLOCK, ReadAbsoluteRecordBlock},
      {REQUEST_READBOOKMARKRECORDBLOCK, ReadBookmarkRecordBlock},
      {REQUEST_REFRESHRECORDBLOCK, RefreshRecordBlock},
      {REQUEST_DELETERECORDBLOCK, DeleteRecordBlock},
      {REQUEST_ADDRECORDBLOCK, AddOrUpdateRecordBlock},
      {REQUEST_UPDATERECORDBLOCK, AddOrUpdateRecordBlock},
  };
  return rows;
}
