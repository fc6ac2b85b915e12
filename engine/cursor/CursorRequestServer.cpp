// The cursor requests: each runs the engine cursor operation of the same name on the client's
// cursor, after moving it to the client's position, and answers with the cursor's new state.
#include "engine/cursor/CursorRequestServer.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/TextIndexParams.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

using namespace cursorrequests;

namespace {

// The field value entries of a block write, rebuilt in memory with the BLOB bytes they carry.
std::vector<Byte> ReadFieldValues(TRemotePacket& request, TCursorRequestReader& in, TDataCursor& cursor,
                                  std::vector<std::vector<Byte>>& blobs) {
  std::vector<Byte> values;
  blobs.reserve(cursor.GetFieldDescs().size());
  for (const TFieldDesc& f : cursor.GetFieldDescs()) {
    if (f.DataType == FIELD_TYPE_BLOB) {
      const std::vector<Byte> wire = in.Exact(9);
      blobs.push_back(request.ReadBytes());
      if (LoadI32(wire.data() + 1) != Integer(blobs.back().size())) in.Bad();
      values.push_back(wire[0]);
      Byte length[4];
      StoreI32(length, Integer(blobs.back().size()));
      values.insert(values.end(), length, length + 4);
      const Byte* bytes = blobs.back().data();
      Byte pointer[sizeof(bytes)];
      std::memcpy(pointer, &bytes, sizeof(bytes));
      values.insert(values.end(), pointer, pointer + sizeof(bytes));
    } else {
      const std::vector<Byte> entry = in.Exact(size_t(f.PhysicalSize) + 1);
      values.insert(values.end(), entry.begin(), entry.end());
    }
  }
  // The layout TDataCursor::ApplyFieldValues walks, entry by entry.
  ZDB_ASSERT(Integer(values.size()) == cursor.GetFieldValuesSize());
  return values;
}

}  // namespace

bool TCursorRequestServer::Serves(Word code) {
  return code == REQUEST_TABLEEXISTS || FindCursorWireRequest(code) != nullptr;
}

template <typename T>
T& TCursorRequestServer::ReadObject() {
  T* object = dynamic_cast<T*>(FHost.FindObject(FRequest.ReadCardinal()));
  if (!object) FHost.Fail(ZDB_REMOTEINVREQUEST);
  return *object;
}

void TCursorRequestServer::WriteTableInformation(TDataCursor& cursor) {
  TDataTable& t = *cursor.GetTable();
  const bool readOnly = t.ReadOnly || FHost.HasReadOnlyRights(cursor.GetDatabase());
  const bool withPassword = FHost.GetClientVersion() >= TablePasswordClientVersion;
  String password;
  if (withPassword) {
    TTableHeaderImage header{};
    cursor.GetDataHeader(header, password);
  }
  WriteTableLayout(FReply, t, readOnly, withPassword ? &password : nullptr);
}

void TCursorRequestServer::WriteTableLayout(TRemotePacket& p, TDataTable& t, bool readOnly, const String* password) {
  p.WriteBool(readOnly);
  p.WriteBool(t.ReadOnlyFiles);
  p.WriteValue(t.GetDataHeader(), TableHeaderSize);
  if (password) p.WriteText(*password);
  const std::vector<Byte> fields = EncodeFieldDescriptors(t.GetDataFile()->GetFieldDescs());
  for (size_t i = 0; i < fields.size(); i += FieldDescSize) p.WriteValue(fields.data() + i, FieldDescSize);
  const std::vector<Byte> index = t.GetIndexFile()->GetRemoteHeader();
  p.WriteValue(index.data(), IndexHeaderSize);
  for (size_t i = IndexHeaderSize; i + IndexDescSize <= index.size(); i += IndexDescSize)
    p.WriteValue(index.data() + i, IndexDescSize);
  // A table without BLOB fields has no BLOB file: its header goes as zeros.
  static const Byte noBlobHeader[TableHeaderSize] = {};
  p.WriteValue(t.GetBlobHeader() ? t.GetBlobHeader() : noBlobHeader, TableHeaderSize);
}

// The changed BLOB contents of an append or modify go into the server's buffers they name.
void TCursorRequestServer::ApplyChangedBlobs(TDataCursor& cursor) {
  TCursorRequestReader in(FHost, FRequest, cursor);
  const Integer count = FRequest.ReadInteger();
  if (count < 0 || count > TDataCursor::MaxOpenBlobs) in.Bad();
  for (Integer i = 0; i < count; ++i) {
    const Integer handle = FRequest.ReadInteger();
    const Byte autoFree = FRequest.ReadByte();
    const Integer size = FRequest.ReadInteger();
    if (size < 0) in.Bad();
    std::vector<Byte> bytes;
    if (size > 0) {
      bytes = FRequest.ReadBytes();
      if (bytes.size() != size_t(size)) in.Bad();
    }
    if (handle <= 0 || cursor.GetOpenBlobCount() == 0) FHost.Fail(ZDB_REMOTEINVREQUEST);
    TBlobBuffer* blob = nullptr;
    try {
      Integer position = 0;
      blob = cursor.CheckBlobHandle(-handle, position);
    } catch (const EZDBEngineError&) {
      // A buffer this cursor never opened is a bad handle, not a damaged record.
      FHost.Fail(ZDB_REMOTEINVREQUEST);
    }
    blob->SetData(bytes.data(), Integer(bytes.size()));
    blob->Modified = true;
    blob->AutoFree = autoFree;
  }
}

void TCursorRequestServer::Serve(Word code) {
  TRemotePacket& request = FRequest;
  TRemotePacket& reply = FReply;
  if (code == REQUEST_CREATECURSOR || code == REQUEST_TABLEEXISTS) {
    TDataDirectory& database = ReadObject<TDataDirectory>();
    if (code == REQUEST_TABLEEXISTS) {
      reply.WriteBool(database.TableExists(request.ReadText(255), false, false));
      return;
    }
    auto cursor = std::make_unique<TDataCursor>(&database, false);
    FHost.AdoptCursor(*cursor);
    reply.WriteCardinal(cursor->GetHandle());
    // The host frees what is still its own when the client goes.
    cursor.release();
    return;
  }
  TDataCursor& cursor = ReadObject<TDataCursor>();
  FHost.CheckRight(code, cursor.GetDatabase());
  ServeCursor(code, cursor);
}

void TCursorRequestServer::ServeCursor(Word code, TDataCursor& cursor) {
  TRemotePacket& request = FRequest;
  TRemotePacket& reply = FReply;
  TCursorRequestReader in(FHost, request, cursor);
  const size_t recordSize = cursor.GetRecordSize();
  const size_t keySize = size_t(cursor.GetKeySize());
  auto blockReply = [&](Word result, Integer count, const std::vector<Byte>& records, const std::vector<Byte>& keys) {
    reply.WriteWord(result);
    cursor.PutReplyPosition(reply);
    reply.WriteInteger(count);
    // A block read fills at most the slots it was given: enforced by FillNextRecords and FillPriorRecords.
    ZDB_ASSERT(count >= 0 && size_t(count) * recordSize <= records.size() && size_t(count) * keySize <= keys.size());
    for (Integer i = 0; i < count; ++i) reply.WriteValue(records.data() + size_t(i) * recordSize, Cardinal(recordSize));
    for (Integer i = 0; i < count; ++i) reply.WriteValue(keys.data() + size_t(i) * keySize, Cardinal(keySize));
  };
  auto blockArrays = [&](Integer count, std::vector<Byte>& records, std::vector<Byte>& keys) {
    records.assign(size_t(count) * recordSize, 0);
    keys.assign(size_t(count) * size_t(KeyBufferSize), 0);
  };
  std::vector<Byte> records;
  std::vector<Byte> keys;
  switch (code) {
    case REQUEST_OPENCURSOR: {
      cursor.SetTableName(request.ReadText(255));
      cursor.FExclusive = request.ReadBool();
      cursor.FReadOnly = request.ReadBool();
      cursor.OpenCursor();
      TDataTable& table = *cursor.GetTable();
      if (table.GetLayoutUseCount() == 1) WriteTableInformation(cursor);
      cursor.PutReplyPosition(reply);
      reply.WriteByte(Byte(cursor.GetIndexNumber()));
      return;
    }
    case REQUEST_CLOSECURSOR:
      cursor.CloseCursor(false);
      return;
    case REQUEST_FREECURSOR:
      FHost.FreeCursor(&cursor);
      return;
    case REQUEST_SETTOBEGIN:
      cursor.SetToBegin();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_SETTOEND:
      cursor.SetToEnd();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_SETTORECNO:
      cursor.SetToRecordNumber(request.ReadInteger());
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_REFRESH:
      cursor.ReadRequestPosition(request);
      cursor.Refresh();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_GETCURRECORD: {
      cursor.ReadRequestPosition(request);
      std::vector<Byte> record = in.Record();
      const Word result = cursor.GetCurrentRecord(record.data(), request.ReadBool());
      reply.WriteWord(result);
      cursor.PutReplyPosition(reply);
      reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_CLONECURRECORD: {
      cursor.ReadRequestPosition(request);
      std::vector<Byte> record(recordSize, 0);
      const Word result = cursor.CloneCurrentRecord(record.data());
      reply.WriteWord(result);
      cursor.PutReplyPosition(reply);
      reply.WriteValue(record.data(), Cardinal(recordSize));
      if (result != 0) return;
      // The record's BLOBs in field order: size, then the bytes of a non-empty one.
      Integer field = 0;
      for (const TFieldDesc& f : cursor.GetFieldDescs()) {
        ++field;
        if (f.DataType != FIELD_TYPE_BLOB || f.Computed) continue;
        // An empty BLOB is not opened by the clone: its slot holds no buffer handle.
        const bool open = LoadI32(record.data() + f.Offset + 1) < 0;
        const Integer size = open ? cursor.GetBlobSize(field, record.data(), false) : 0;
        reply.WriteInteger(size);
        if (size <= 0) continue;
        if (size_t(size) > MaxReplyBytes) in.Bad();
        std::vector<Byte> bytes(size_t(size), 0);
        Integer copied = 0;
        cursor.GetBlob(field, record.data(), false, copied, size, bytes.data(), 0);
        reply.WriteValue(bytes.data(), Cardinal(copied));
      }
      return;
    }
    case REQUEST_GETNEXTRECORD:
    case REQUEST_GETPRIORRECORD: {
      cursor.ReadRequestPosition(request);
      const Integer count = in.BlockCount();
      // A read-ahead leaves the cursor where the client will not think it is.
      if (count > 1) cursor.ClearInStep();
      std::vector<Byte> record(recordSize, 0);
      for (Integer i = 0; i < count; ++i) {
        const Word result =
            code == REQUEST_GETNEXTRECORD ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
        reply.WriteWord(result);
        cursor.PutReplyPosition(reply);
        reply.WriteValue(record.data(), Cardinal(recordSize));
        if (result != 0) break;
      }
      return;
    }
    case REQUEST_SETTOBOOKMARK: {
      const std::vector<Byte> bookmark = in.Key();
      const bool restore = request.ReadBool();
      const bool readLock = request.ReadBool();
      reply.WriteBool(cursor.SetToBookmark(bookmark.data(), restore, readLock));
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_READFIRSTRECORDBLOCK:
    case REQUEST_READNEXTRECORDBLOCK:
    case REQUEST_READPRIORRECORDBLOCK:
    case REQUEST_READLASTRECORDBLOCK: {
      Integer count = in.BlockCount();
      blockArrays(count, records, keys);
      Word result = 0;
      if (code == REQUEST_READFIRSTRECORDBLOCK) result = cursor.ReadFirstRecordBlock(count, records.data(), keys.data());
      if (code == REQUEST_READNEXTRECORDBLOCK) result = cursor.ReadNextRecordBlock(count, records.data(), keys.data());
      if (code == REQUEST_READPRIORRECORDBLOCK) result = cursor.ReadPriorRecordBlock(count, records.data(), keys.data());
      if (code == REQUEST_READLASTRECORDBLOCK) result = cursor.ReadLastRecordBlock(count, records.data(), keys.data());
      blockReply(result, count, records, keys);
      return;
    }
    case REQUEST_READABSOLUTERECORDBLOCK: {
      const Integer number = request.ReadInteger();
      Integer count = in.BlockCount();
      blockArrays(count, records, keys);
      const Word result = cursor.ReadAbsoluteRecordBlock(number, count, keys.data(), records.data());
      blockReply(result, count, records, keys);
      return;
    }
    case REQUEST_READBOOKMARKRECORDBLOCK: {
      const Integer offset = request.ReadInteger();
      const std::vector<Byte> bookmark = in.Key();
      const bool back = request.ReadBool();
      Integer count = in.BlockCount();
      blockArrays(count, records, keys);
      const Word result =
          cursor.ReadBookmarkRecordBlock(offset, bookmark.data(), keys.data(), records.data(), count, back);
      blockReply(result, count, records, keys);
      return;
    }
    case REQUEST_REFRESHRECORDBLOCK:
    case REQUEST_DELETERECORDBLOCK: {
      const Integer count = in.BlockCount();
      blockArrays(count, records, keys);
      for (Integer i = 0; i < count; ++i) {
        const std::vector<Byte> record = in.Record();
        std::memcpy(records.data() + size_t(i) * recordSize, record.data(), recordSize);
      }
      for (Integer i = 0; i < count; ++i) {
        const std::vector<Byte> key = in.Key();
        std::memcpy(keys.data() + size_t(i) * keySize, key.data(), keySize);
      }
      Integer deleted = 0;
      if (code == REQUEST_REFRESHRECORDBLOCK)
        cursor.RefreshRecordBlock(count, records.data(), keys.data());
      else
        cursor.DeleteRecordBlock(count, deleted, keys.data(), records.data());
      cursor.PutReplyPosition(reply);
      if (code == REQUEST_DELETERECORDBLOCK) reply.WriteInteger(deleted);
      for (Integer i = 0; i < count; ++i) reply.WriteValue(records.data() + size_t(i) * recordSize, Cardinal(recordSize));
      if (code == REQUEST_REFRESHRECORDBLOCK)
        for (Integer i = 0; i < count; ++i)
          reply.WriteValue(keys.data() + size_t(i) * keySize, Cardinal(keySize));
      return;
    }
    case REQUEST_ADDRECORDBLOCK:
    case REQUEST_UPDATERECORDBLOCK: {
      std::vector<Byte> record = in.Record();
      std::vector<Byte> key = in.Key();
      std::vector<std::vector<Byte>> blobs;
      const std::vector<Byte> values = ReadFieldValues(request, in, cursor, blobs);
      Integer count = 0;
      if (code == REQUEST_ADDRECORDBLOCK)
        cursor.AddRecordBlock(count, values.data(), key.data(), record.data());
      else
        cursor.UpdateRecordBlock(count, values.data(), key.data(), record.data());
      cursor.PutReplyPosition(reply);
      reply.WriteInteger(count);
      reply.WriteValue(record.data(), Cardinal(recordSize));
      reply.WriteValue(key.data(), Cardinal(cursor.GetKeySize()));
      return;
    }
    case REQUEST_SETTOCURSOR: {
      cursor.ReadRequestPosition(request);
      TDataCursor& other = ReadObject<TDataCursor>();
      other.ReadRequestPosition(request);
      cursor.SetToCursor(other);
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_SETINDEXNAME:
      cursor.ReadRequestPosition(request);
      cursor.SetIndexName(request.ReadText(255));
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_APPENDRECORD:
    case REQUEST_MODIFYRECORD:
    case REQUEST_DELETERECORD: {
      cursor.ReadRequestPosition(request);
      std::vector<Byte> record = in.Record();
      if (code == REQUEST_APPENDRECORD) {
        const bool reposition = request.ReadBool();
        ApplyChangedBlobs(cursor);
        cursor.AppendRecord(record.data(), reposition, false, false, false, true);
      } else if (code == REQUEST_MODIFYRECORD) {
        const bool unlock = request.ReadBool();
        const bool reposition = request.ReadBool();
        ApplyChangedBlobs(cursor);
        cursor.ModifyRecord(record.data(), unlock, false, reposition);
      } else {
        cursor.DeleteRecord(record.data(), request.ReadBool());
      }
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_CANCELRECORD:
      cursor.CancelRecord();
      return;
    case REQUEST_FLUSHBUFFERS: {
      const bool force = request.ReadBool();
      const bool drop = request.ReadBool();
      const bool data = request.ReadBool();
      const bool index = request.ReadBool();
      const bool blobs = request.ReadBool();
      cursor.FlushBuffers(force, drop, blobs, index, data);
      return;
    }
    case REQUEST_FLUSHOSBUFFERS:
      cursor.FlushOSBuffers();
      return;
    case REQUEST_FIND: {
      cursor.ReadRequestPosition(request);
      const std::vector<Byte> key = in.Key();
      const Integer fieldCount = request.ReadInteger();
      const bool nearest = request.ReadBool();
      const Integer partial = request.ReadWord();
      const bool want = request.ReadBool();
      std::vector<Byte> record(recordSize, 0);
      reply.WriteBool(cursor.FindNearest(key.data(), true, fieldCount, nearest, partial, want ? record.data() : nullptr));
      cursor.PutReplyPosition(reply);
      if (want) reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_LOCATE: {
      cursor.ReadRequestPosition(request);
      const Integer count = request.ReadWord();
      if (count > MaxLocateFields) in.Bad();
      const std::vector<Byte> list = in.Exact(256);
      std::vector<Word> fields;
      for (Integer i = 0; i < count; ++i) {
        fields.push_back(LoadU16(list.data() + 2 * i));
        if (fields.back() < 1 || fields.back() > cursor.GetFieldDescs().size()) in.Bad();
      }
      const std::vector<Byte> values = in.Record();
      const bool caseInsensitive = request.ReadBool();
      const Integer partial = request.ReadWord();
      const bool want = request.ReadBool();
      std::vector<Byte> record(recordSize, 0);
      reply.WriteBool(cursor.Locate(count, fields.data(), values.data(), caseInsensitive, partial,
                                    want ? record.data() : nullptr));
      cursor.PutReplyPosition(reply);
      if (want) reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_SETRANGE: {
      cursor.ReadRequestPosition(request);
      const std::vector<Byte> low = in.Key();
      const Integer lowCount = request.ReadInteger();
      const std::vector<Byte> high = in.Key();
      const Integer highCount = request.ReadInteger();
      cursor.SetRange(low.data(), lowCount, high.data(), highCount, true);
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_RESETRANGE:
      cursor.ReadRequestPosition(request);
      cursor.ResetRange();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_LOCKTABLE:
      cursor.LockTable();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_UNLOCKTABLE:
      cursor.UnlockTable();
      return;
    case REQUEST_UNLOCKRECORD:
      cursor.ReadRequestPosition(request);
      cursor.UnlockRecord(request.ReadInteger(), false);
      return;
    case REQUEST_LOCKSEMAPHORE:
      reply.WriteBool(cursor.LockSemaphore(request.ReadInteger()));
      return;
    case REQUEST_UNLOCKSEMAPHORE:
      reply.WriteBool(cursor.UnlockSemaphore(request.ReadInteger()));
      return;
    case REQUEST_TABLESIZE:
      reply.WriteInt64(cursor.GetTableSize());
      return;
    case REQUEST_GETDATAHEADER: {
      cursor.SetTableName(request.ReadText(255));
      TTableHeaderImage header{};
      String password;
      cursor.GetDataHeader(header, password);
      reply.WriteValue(header.data(), Cardinal(header.size()));
      reply.WriteText(password);
      return;
    }
    case REQUEST_EMPTYTABLE:
      cursor.EmptyTable();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_DELETETABLE: {
      cursor.SetTableName(request.ReadText(255));
      TWholeTableMode mode(cursor);
      cursor.DeleteTable();
      return;
    }
    case REQUEST_RENAMETABLE: {
      cursor.SetTableName(request.ReadText(255));
      const String newName = request.ReadText(255);
      TWholeTableMode mode(cursor);
      cursor.RenameTable(newName);
      return;
    }
    case REQUEST_CREATETABLE: {
      cursor.SetTableName(request.ReadText(255));
      cursor.Temporary = request.ReadBool();
      TTableCreateParams params;
      ReadTableAttributes(request, params);
      params.FirstAutoInc = request.ReadInteger();
      // -1 hands the create no list at all, 0 an empty one.
      TStringList stopWords;
      TTextCharSet spaces, includes;
      const bool words = ReadTextParams(request, in, stopWords, spaces, includes);
      const bool replace = request.ReadBool();
      ReadTableDescriptors(request, in, params);
      TWholeTableMode mode(cursor);
      cursor.CreateTable(params, words ? &stopWords : nullptr, spaces, includes, replace);
      return;
    }
    case REQUEST_ADDPRIMARYINDEX:
    case REQUEST_ADDSECONDARYINDEX: {
      cursor.ReadRequestPosition(request);
      const std::vector<Byte> image = in.Exact(IndexDescSize);
      const bool progress = request.ReadBool();
      const bool dataLost = FHost.GetClientVersion() >= DataLostFlagVersion ? request.ReadBool() : false;
      TCursorCallbacks callbacks(cursor, FHost, progress, false, false, dataLost);
      if (code == REQUEST_ADDPRIMARYINDEX)
        cursor.AddPrimaryIndex(ReadIndexDesc(image.data()), false, dataLost, progress);
      else
        cursor.AddSecondaryIndex(ReadIndexDesc(image.data()), false, dataLost, progress);
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_DELETEINDEX:
      cursor.ReadRequestPosition(request);
      cursor.DeleteIndex(request.ReadText(255));
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_DELETEALLINDEXES:
      cursor.ReadRequestPosition(request);
      cursor.DeleteAllIndexes();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_OPENBLOB: {
      const Integer field = request.ReadWord();
      if (field < 1 || size_t(field) > cursor.GetFieldDescs().size()) in.Bad();
      std::vector<Byte> record = in.Record();
      const Byte mode = request.ReadByte();
      const bool physical = request.ReadBool();
      const bool autoFree = request.ReadBool();
      Integer size = 0;
      cursor.OpenBlob(field, record.data(), false, size, autoFree, physical, mode);
      if (size < 0 || size_t(size) > MaxReplyBytes) in.Bad();
      std::vector<Byte> bytes(size_t(size), 0);
      Integer copied = 0;
      if (size > 0) cursor.GetBlob(field, record.data(), physical, copied, size, bytes.data(), 0);
      reply.WriteValue(record.data(), Cardinal(recordSize));
      reply.WriteInteger(size);
      if (size > 0) reply.WriteValue(bytes.data(), Cardinal(size));
      return;
    }
    case REQUEST_FREEBLOB: {
      const Integer field = request.ReadWord();
      if (field < 1 || size_t(field) > cursor.GetFieldDescs().size()) in.Bad();
      std::vector<Byte> record = in.Record();
      const bool physical = request.ReadBool();
      const bool passThrough = request.ReadBool();
      cursor.FreeBlob(field, record.data(), passThrough, physical);
      return;
    }
    case REQUEST_FREEALLBLOBS:
      cursor.FreeAllBlobs(true, false);
      return;
    case REQUEST_TEXTINDEXPARAMS: {
      TTextCharSet spaces;
      TTextCharSet includes;
      cursor.GetSpaceChars(spaces);
      cursor.GetIncludeChars(includes);
      PutTextIndexParams(reply, &cursor.GetStopWords(), spaces, includes);
      return;
    }
    default:
      ServeTable(code, cursor);
  }
}
