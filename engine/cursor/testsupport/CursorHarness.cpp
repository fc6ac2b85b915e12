#include "engine/cursor/testsupport/CursorHarness.h"

#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/core/storage/FieldDescriptor.h"
#include "engine/core/storage/IndexFileFormat.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/text/TextRoutines.h"
#include "platform/rtl/StringList.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/cursor/CursorWire.h"
#include "engine/expr/ExpTreeStream.h"
#include "platform/rtl/ByteIO.h"

namespace {

bool IsHarnessRequest(Word code) {
  return code == REQUEST_OPENDATADIR || code == REQUEST_CLOSEDATADIR || code == REQUEST_TABLEEXISTS ||
         FindCursorWireRequest(code) != nullptr;
}

TEngineErrorContext ContextOf(const EZDBEngineError& e) {
  TEngineErrorContext context;
  context.User = e.ContextUser;
  context.Database = e.ContextDatabase;
  context.Table = e.ContextTable;
  context.Field = e.ContextField;
  context.Index = e.ContextIndex;
  context.Message = e.ContextMessage;
  return context;
}

}  // namespace

void WriteRemoteTableLayout(TRemotePacket& p, TDataTable& t, Int64 serverVersion) {
  p.WriteBool(t.ReadOnly);
  p.WriteBool(t.ReadOnlyFiles);
  p.WriteValue(t.GetDataHeader(), TableHeaderSize);
  if (serverVersion >= 41600) p.WriteText("");
  const std::vector<Byte> fields = EncodeFieldDescriptors(t.GetDataFile()->GetFieldDescs());
  for (size_t i = 0; i < fields.size(); i += FieldDescSize) p.WriteValue(fields.data() + i, FieldDescSize);
  const std::vector<Byte> index = t.GetIndexFile()->GetRemoteHeader();
  p.WriteValue(index.data(), IndexHeaderSize);
  for (size_t i = IndexHeaderSize; i < index.size(); i += IndexDescSize) p.WriteValue(index.data() + i, IndexDescSize);
  // A table without BLOB fields has no BLOB header: its item is all zeros.
  static const TTableHeaderImage noBlobHeader{};
  p.WriteValue(t.GetBlobHeader() != nullptr ? t.GetBlobHeader() : noBlobHeader.data(), TableHeaderSize);
}

namespace {

// The field value entries of a block write, rebuilt in memory with the BLOB bytes they carry.
std::vector<Byte> ReadFieldValues(TDataCursor& cursor, TRemotePacket& request, std::vector<std::vector<Byte>>& blobs) {
  std::vector<Byte> values;
  for (const TFieldDesc& f : cursor.GetFieldDescs()) {
    if (f.DataType == FIELD_TYPE_BLOB) {
      Byte wire[9] = {};
      request.ReadValue(wire, 9);
      blobs.push_back(request.ReadBytes());
      values.push_back(wire[0]);
      Byte length[4];
      StoreI32(length, Integer(blobs.back().size()));
      values.insert(values.end(), length, length + 4);
      const Byte* bytes = blobs.back().data();
      Byte pointer[sizeof(bytes)];
      std::memcpy(pointer, &bytes, sizeof(bytes));
      values.insert(values.end(), pointer, pointer + sizeof(bytes));
    } else {
      std::vector<Byte> entry(size_t(f.PhysicalSize) + 1, 0);
      request.ReadValue(entry.data(), entry.size());
      values.insert(values.end(), entry.begin(), entry.end());
    }
  }
  return values;
}

TTextCharSet CharSetFromText(const String& text) {
  const TCharSet set = TextToCharSet(text);
  TTextCharSet chars;
  for (size_t c = 0; c < 256; ++c)
    if (set.test(c)) chars.Include(Byte(c));
  return chars;
}

// The client's changed BLOB contents go into the server's buffers they name.
void ApplyChangedBlobs(TDataCursor& cursor, TRemotePacket& request) {
  const Integer count = request.ReadInteger();
  for (Integer i = 0; i < count; ++i) {
    const Integer handle = request.ReadInteger();
    const Byte autoFree = request.ReadByte();
    const Integer size = request.ReadInteger();
    std::vector<Byte> bytes;
    if (size > 0) bytes = request.ReadBytes();
    Integer position = 0;
    TBlobBuffer* blob = cursor.CheckBlobHandle(-handle, position);
    blob->SetData(bytes.data(), Integer(bytes.size()));
    blob->Modified = true;
    blob->AutoFree = autoFree;
  }
}

}  // namespace

TCursorHarness::TCursorHarness(const String& folder) : Server(*Engine()) {
  ServerSession = std::make_unique<TDataSession>(Engine());
  ServerSession->SetLockRetryCount(2);
  ServerSession->SetLockWaitTime(10);
  ServerDir = ServerSession->OpenDataDirectory("db", folder, false, false, false);
  Server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) {
    if (Before && Before(c, request)) return;
    if (!IsHarnessRequest(request.GetCode())) {
      Server.Answer(c, request);
      return;
    }
    Dispatch(c, request);
  });
}

TCursorHarness::~TCursorHarness() {
  Server.SetHandler({});
  Client.reset();
  ServerSession.reset();
}

void TCursorHarness::Connect(Int64 serverVersion) {
  Server.Version = serverVersion;
  Client = std::make_unique<TDataSession>(Engine());
  Client->SetRemote(true);
  Client->RemotePort = Server.Port();
  // A close that times out on a busy machine is swallowed and leaves the table open on the server.
  Client->RemoteTimeout = 30;
  Client->RemoteUser = "admin";
  Client->RemotePassword = "secret";
  Client->Connect();
  Client->Login();
  ClientDir = Client->OpenDataDirectory("db", "", false, false, false);
}

TDataCursor* TCursorHarness::NewRemoteCursor(const String& table, bool open) {
  auto* c = new TDataCursor(ClientDir, false);
  c->SetTableName(table);
  if (open) c->OpenCursor();
  return c;
}

std::vector<std::vector<Byte>> TCursorHarness::GetLastReply() {
  std::lock_guard<std::mutex> lock(FReplyLock);
  return LastReply;
}

TDataCursor* TCursorHarness::CursorOf(TRemotePacket& request) {
  if (request.GetCode() == REQUEST_CREATECURSOR || request.Length() < RemoteHeaderSize + 8) return nullptr;
  const Cardinal handle = LoadU32(request.Data() + RemoteHeaderSize + 4);
  auto found = Cursors.find(handle);
  return found == Cursors.end() ? nullptr : found->second;
}

void TCursorHarness::CheckItems(Word code, bool isReply, const Byte* packet, Cardinal end, TDataCursor* cursor) {
  const TWireRequest* entry = FindCursorWireRequest(code);
  if (!entry) return;
  // The open reply's layout and the read-ahead blocks are read item by item, not by the table.
  if (isReply && (code == REQUEST_OPENCURSOR || code == REQUEST_GETNEXTRECORD || code == REQUEST_GETPRIORRECORD))
    return;
  std::vector<Integer> lengths;
  bool ok = SplitWireItems(packet, end, lengths);
  if (ok && !isReply && code != REQUEST_CREATECURSOR) {
    ok = !lengths.empty() && lengths.front() == 4;
    if (ok) lengths.erase(lengths.begin());
  }
  const Integer keySize = cursor ? cursor->GetKeySize() : 4;
  const Integer recordSize = cursor ? cursor->GetRecordSize() : 0;
  if (!ok || !MatchesWireItems(isReply ? entry->Reply : entry->Request, lengths, keySize, recordSize, Server.Version))
    Mismatches.push_back(String(isReply ? "reply " : "request ") + entry->Name);
}

void TCursorHarness::Dispatch(TFakeConnection& c, TRemotePacket& request) {
  TRemotePacket reply;
  reply.SetCode(0);
  reply.Clear();
  CheckItems(request.GetCode(), false, request.Data(), RemoteHeaderSize + request.Header().BodyLength,
             CursorOf(request));
  TDataCursor* cursor = CursorOf(request);
  FConnection = &c;
  try {
    Serve(c, request, reply);
  } catch (const EZDBEngineError& e) {
    c.Failure(e.EngineErrorCode, ContextOf(e));
    return;
  }
  if (request.GetCode() != REQUEST_FREECURSOR)
    CheckItems(request.GetCode(), true, reply.Data(), reply.Position(), cursor);
  std::vector<Integer> lengths;
  SplitWireItems(reply.Data(), reply.Position(), lengths);
  {
    std::lock_guard<std::mutex> lock(FReplyLock);
    LastReply.clear();
    Cardinal at = RemoteHeaderSize;
    for (Integer n : lengths) {
      LastReply.emplace_back(reply.Data() + at + 4, reply.Data() + at + 4 + n);
      at += 4 + Cardinal(n);
    }
  }
  c.Reply(0, [&](TRemotePacket& p) {
    Cardinal at = RemoteHeaderSize;
    for (Integer n : lengths) {
      p.WriteValue(reply.Data() + at + 4, Cardinal(n));
      at += 4 + Cardinal(n);
    }
  });
}

void TCursorHarness::Serve(TFakeConnection& c, TRemotePacket& request, TRemotePacket& reply) {
  const Word code = request.GetCode();
  if (code == REQUEST_OPENDATADIR) {
    reply.WriteCardinal(1);
    reply.WriteBool(false);
    return;
  }
  if (code == REQUEST_CLOSEDATADIR) return;
  if (code == REQUEST_TABLEEXISTS) {
    request.ReadCardinal();
    reply.WriteBool(ServerDir->TableExists(request.ReadText(), false, false));
    return;
  }
  if (code == REQUEST_CREATECURSOR) {
    request.ReadCardinal();
    const Cardinal handle = FNextHandle++;
    Cursors[handle] = new TDataCursor(ServerDir, false);
    reply.WriteCardinal(handle);
    return;
  }
  const Cardinal handle = request.ReadCardinal();
  auto found = Cursors.find(handle);
  if (found == Cursors.end()) RaiseEngineError(ZDB_REMOTEINVREQUEST);
  TDataCursor& cursor = *found->second;
  const Integer recordSize = cursor.GetRecordSize();
  auto readCount = [&] { return request.ReadInteger(); };
  auto blockReply = [&](Word result, Integer count, const std::vector<Byte>& records, const std::vector<Byte>& keys) {
    reply.WriteWord(result);
    cursor.PutReplyPosition(reply);
    reply.WriteInteger(count);
    const size_t keySize = size_t(cursor.GetKeySize());
    for (Integer i = 0; i < count; ++i) reply.WriteValue(records.data() + size_t(i) * size_t(recordSize), Cardinal(recordSize));
    for (Integer i = 0; i < count; ++i) reply.WriteValue(keys.data() + size_t(i) * keySize, Cardinal(keySize));
  };
  auto blockArrays = [&](Integer count, std::vector<Byte>& records, std::vector<Byte>& keys) {
    records.assign(size_t(count > 0 ? count : 0) * size_t(recordSize), 0);
    keys.assign(size_t(count > 0 ? count : 0) * size_t(KeyBufferSize), 0);
  };
  std::vector<Byte> records;
  std::vector<Byte> keys;
  switch (code) {
    case REQUEST_OPENCURSOR: {
      cursor.SetTableName(request.ReadText());
      cursor.FExclusive = request.ReadBool();
      cursor.FReadOnly = request.ReadBool();
      cursor.OpenCursor();
      TDataTable& table = *cursor.GetTable();
      if (cursor.ResultCursor != cursor.SourceCursor || table.GetLayoutUseCount() == 1)
        WriteRemoteTableLayout(reply, table, Server.Version);
      cursor.PutReplyPosition(reply);
      reply.WriteByte(Byte(cursor.GetIndexNumber()));
      return;
    }
    case REQUEST_CLOSECURSOR:
      cursor.CloseCursor(false);
      return;
    case REQUEST_FREECURSOR:
      delete found->second;
      Cursors.erase(found);
      return;
    case REQUEST_SETTOBEGIN:
    case REQUEST_SETTOEND:
      if (code == REQUEST_SETTOBEGIN)
        cursor.SetToBegin();
      else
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
    case REQUEST_GETCURRECORD:
    case REQUEST_CLONECURRECORD: {
      cursor.ReadRequestPosition(request);
      std::vector<Byte> record(size_t(recordSize), 0);
      Word result = 0;
      if (code == REQUEST_GETCURRECORD) {
        request.ReadValue(record.data(), record.size());
        result = cursor.GetCurrentRecord(record.data(), request.ReadBool());
      } else {
        result = cursor.CloneCurrentRecord(record.data());
      }
      reply.WriteWord(result);
      cursor.PutReplyPosition(reply);
      reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_GETNEXTRECORD:
    case REQUEST_GETPRIORRECORD: {
      cursor.ReadRequestPosition(request);
      const Integer count = request.ReadInteger();
      std::vector<Byte> record(size_t(recordSize), 0);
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
      std::vector<Byte> bookmark(size_t(KeyBufferSize), 0);
      request.ReadValue(bookmark.data(), bookmark.size());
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
      Integer count = readCount();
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
      Integer count = readCount();
      blockArrays(count, records, keys);
      const Word result = cursor.ReadAbsoluteRecordBlock(number, count, keys.data(), records.data());
      blockReply(result, count, records, keys);
      return;
    }
    case REQUEST_READBOOKMARKRECORDBLOCK: {
      const Integer offset = request.ReadInteger();
      std::vector<Byte> bookmark(size_t(KeyBufferSize), 0);
      request.ReadValue(bookmark.data(), bookmark.size());
      const bool back = request.ReadBool();
      Integer count = readCount();
      blockArrays(count, records, keys);
      const Word result =
          cursor.ReadBookmarkRecordBlock(offset, bookmark.data(), keys.data(), records.data(), count, back);
      blockReply(result, count, records, keys);
      return;
    }
    case REQUEST_REFRESHRECORDBLOCK:
    case REQUEST_DELETERECORDBLOCK: {
      const Integer count = readCount();
      blockArrays(count, records, keys);
      const size_t keySize = size_t(cursor.GetKeySize());
      for (Integer i = 0; i < count; ++i) request.ReadValue(records.data() + size_t(i) * size_t(recordSize), size_t(recordSize));
      for (Integer i = 0; i < count; ++i) request.ReadValue(keys.data() + size_t(i) * keySize, keySize);
      Integer deleted = 0;
      if (code == REQUEST_REFRESHRECORDBLOCK)
        cursor.RefreshRecordBlock(count, records.data(), keys.data());
      else
        cursor.DeleteRecordBlock(count, deleted, keys.data(), records.data());
      cursor.PutReplyPosition(reply);
      if (code == REQUEST_DELETERECORDBLOCK) reply.WriteInteger(deleted);
      for (Integer i = 0; i < count; ++i) reply.WriteValue(records.data() + size_t(i) * size_t(recordSize), Cardinal(recordSize));
      if (code == REQUEST_REFRESHRECORDBLOCK)
        for (Integer i = 0; i < count; ++i) reply.WriteValue(keys.data() + size_t(i) * keySize, Cardinal(keySize));
      return;
    }
    case REQUEST_ADDRECORDBLOCK:
    case REQUEST_UPDATERECORDBLOCK: {
      std::vector<Byte> record(size_t(recordSize), 0);
      std::vector<Byte> key(size_t(KeyBufferSize), 0);
      request.ReadValue(record.data(), record.size());
      request.ReadValue(key.data(), key.size());
      std::vector<std::vector<Byte>> blobs;
      const std::vector<Byte> values = ReadFieldValues(cursor, request, blobs);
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
      auto other = Cursors.find(request.ReadCardinal());
      if (other == Cursors.end()) RaiseEngineError(ZDB_REMOTEINVREQUEST);
      other->second->ReadRequestPosition(request);
      cursor.SetToCursor(*other->second);
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_OPENBLOB: {
      const Integer field = request.ReadWord();
      std::vector<Byte> record(size_t(recordSize), 0);
      request.ReadValue(record.data(), record.size());
      const Byte mode = request.ReadByte();
      const bool physical = request.ReadBool();
      const bool autoFree = request.ReadBool();
      Integer size = 0;
      cursor.OpenBlob(field, record.data(), false, size, autoFree, physical, mode);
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
      std::vector<Byte> record(size_t(recordSize), 0);
      request.ReadValue(record.data(), record.size());
      const bool physical = request.ReadBool();
      const bool passThrough = request.ReadBool();
      cursor.FreeBlob(field, record.data(), passThrough, physical);
      return;
    }
    case REQUEST_FREEALLBLOBS:
      cursor.FreeAllBlobs(true, false);
      return;
    case REQUEST_SETINDEXNAME:
      cursor.ReadRequestPosition(request);
      cursor.SetIndexName(request.ReadText());
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_APPENDRECORD:
    case REQUEST_MODIFYRECORD:
    case REQUEST_DELETERECORD: {
      cursor.ReadRequestPosition(request);
      std::vector<Byte> record(size_t(recordSize), 0);
      request.ReadValue(record.data(), record.size());
      if (code == REQUEST_APPENDRECORD) {
        const bool reposition = request.ReadBool();
        ApplyChangedBlobs(cursor, request);
        cursor.AppendRecord(record.data(), reposition, false, false, false, true);
      } else if (code == REQUEST_MODIFYRECORD) {
        const bool unlock = request.ReadBool();
        const bool reposition = request.ReadBool();
        ApplyChangedBlobs(cursor, request);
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
      std::vector<Byte> key(size_t(KeyBufferSize), 0);
      request.ReadValue(key.data(), key.size());
      const Integer fieldCount = request.ReadInteger();
      const bool nearest = request.ReadBool();
      const Integer partial = request.ReadWord();
      const bool want = request.ReadBool();
      std::vector<Byte> record(size_t(recordSize), 0);
      reply.WriteBool(cursor.FindNearest(key.data(), true, fieldCount, nearest, partial, want ? record.data() : nullptr));
      cursor.PutReplyPosition(reply);
      if (want) reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_LOCATE: {
      cursor.ReadRequestPosition(request);
      const Integer count = request.ReadWord();
      Byte list[256] = {};
      request.ReadValue(list, sizeof(list));
      std::vector<Word> fields;
      for (Integer i = 0; i < count && i < 128; ++i) fields.push_back(LoadU16(list + 2 * i));
      std::vector<Byte> values(size_t(recordSize), 0);
      request.ReadValue(values.data(), values.size());
      const bool caseInsensitive = request.ReadBool();
      const Integer partial = request.ReadWord();
      const bool want = request.ReadBool();
      std::vector<Byte> record(size_t(recordSize), 0);
      reply.WriteBool(cursor.Locate(count, fields.data(), values.data(), caseInsensitive, partial,
                                    want ? record.data() : nullptr));
      cursor.PutReplyPosition(reply);
      if (want) reply.WriteValue(record.data(), Cardinal(recordSize));
      return;
    }
    case REQUEST_SETRANGE: {
      cursor.ReadRequestPosition(request);
      std::vector<Byte> low(size_t(KeyBufferSize), 0);
      std::vector<Byte> high(size_t(KeyBufferSize), 0);
      request.ReadValue(low.data(), low.size());
      const Integer lowCount = request.ReadInteger();
      request.ReadValue(high.data(), high.size());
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
      cursor.SetTableName(request.ReadText());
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
    case REQUEST_DELETETABLE:
      cursor.SetTableName(request.ReadText());
      cursor.DeleteTable();
      return;
    case REQUEST_RENAMETABLE: {
      cursor.SetTableName(request.ReadText());
      cursor.RenameTable(request.ReadText());
      return;
    }
    case REQUEST_CREATETABLE: {
      cursor.SetTableName(request.ReadText());
      cursor.Temporary = request.ReadBool();
      TTableCreateParams params;
      params.LocaleId = request.ReadCardinal();
      params.UserMajorVersion = request.ReadWord();
      params.UserMinorVersion = request.ReadWord();
      params.Encrypted = request.ReadBool();
      params.Password = request.ReadText();
      params.Description = request.ReadText();
      params.IndexPageSize = request.ReadInteger();
      params.BlobBlockSize = request.ReadInteger();
      params.FirstAutoInc = request.ReadInteger();
      const Integer words = request.ReadInteger();
      TStringList stopWords;
      for (Integer i = 0; i < words; ++i) stopWords.Add(request.ReadText());
      const TTextCharSet spaces = CharSetFromText(request.ReadText());
      const TTextCharSet includes = CharSetFromText(request.ReadText());
      const bool replace = request.ReadBool();
      const Integer fieldCount = request.ReadWord();
      std::vector<Byte> fields(size_t(fieldCount) * FieldDescSize);
      for (Integer i = 0; i < fieldCount; ++i) request.ReadValue(fields.data() + size_t(i) * FieldDescSize, FieldDescSize);
      params.Fields = DecodeFieldDescriptors(fields.data(), fieldCount);
      params.SecondaryCount = request.ReadByte();
      std::vector<Byte> image(static_cast<size_t>(IndexDescSize), 0);
      for (Integer slot = 0; slot <= params.SecondaryCount; ++slot) {
        request.ReadValue(image.data(), image.size());
        params.Indexes.push_back(ReadIndexDesc(image.data()));
      }
      request.ReadValue(image.data(), image.size());
      params.Indexes.resize(31);
      params.Indexes.push_back(ReadIndexDesc(image.data()));
      const bool wasExclusive = cursor.FExclusive;
      cursor.FExclusive = true;
      cursor.CreateTable(params, words < 0 ? nullptr : &stopWords, spaces, includes, replace);
      cursor.FExclusive = wasExclusive;
      return;
    }
    case REQUEST_ADDPRIMARYINDEX:
    case REQUEST_ADDSECONDARYINDEX: {
      cursor.ReadRequestPosition(request);
      std::vector<Byte> image(size_t(IndexDescSize), 0);
      request.ReadValue(image.data(), image.size());
      const bool progress = request.ReadBool();
      const bool dataLost = Server.Version >= DataLostFlagVersion ? request.ReadBool() : false;
      if (code == REQUEST_ADDPRIMARYINDEX)
        cursor.AddPrimaryIndex(ReadIndexDesc(image.data()), false, dataLost, progress);
      else
        cursor.AddSecondaryIndex(ReadIndexDesc(image.data()), false, dataLost, progress);
      cursor.PutReplyPosition(reply);
      return;
    }
    case REQUEST_DELETEINDEX:
      cursor.ReadRequestPosition(request);
      cursor.DeleteIndex(request.ReadText());
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_DELETEALLINDEXES:
      cursor.ReadRequestPosition(request);
      cursor.DeleteAllIndexes();
      cursor.PutReplyPosition(reply);
      return;
    case REQUEST_TEXTINDEXPARAMS: {
      TTextCharSet spaces;
      TTextCharSet includes;
      cursor.GetSpaceChars(spaces);
      cursor.GetIncludeChars(includes);
      PutTextIndexParams(reply, &cursor.GetStopWords(), spaces, includes);
      return;
    }
    case REQUEST_ADDEXPRFILTER: {
      const Integer size = request.ReadInteger();
      const std::vector<Byte> bytes = request.ReadBytes();
      if (size != Integer(bytes.size())) RaiseEngineError(ZDB_REMOTEINVREQUEST);
      const bool legacy = Server.Version <= LegacyTokenKindsVersion;
      TExpToken* read = nullptr;
      ReadExpTree(bytes.data(), bytes.size(), read, legacy);
      TExpTreePtr tree(read);
      if (legacy) DecodeLegacyTokenKinds(tree.get());
      cursor.CheckReceivedFilterTree(tree.get());
      // The tree read here is the server's own, whatever the client's filter does with its copy.
      request.ReadBool();
      const bool incremental = request.ReadBool();
      if (Server.Version < FilterSpareByteVersion) request.ReadByte();
      const bool estimate = request.ReadBool();
      TFilter* filter = cursor.AddFilter(nullptr, "", false, false, estimate, incremental, {}, false, tree.get());
      filter->OwnsTree = true;
      tree.release();
      reply.WriteCardinal(filter->GetHandle());
      reply.WriteByte(filter->OptimizationLevel);
      return;
    }
    case REQUEST_ADDCALLBACKFILTER: {
      const bool incremental = request.ReadBool();
      if (Server.Version < FilterSpareByteVersion) request.ReadByte();
      const bool estimate = request.ReadBool();
      TFilter* filter = cursor.AddFilter(
          nullptr, "", false, false, estimate, incremental,
          [this](TObject*, Integer size, const Byte* record, Integer physical) {
            return AskClientFilter(record, size, physical);
          },
          false, nullptr);
      reply.WriteCardinal(filter->GetHandle());
      return;
    }
    case REQUEST_DROPFILTER:
    case REQUEST_ACTIVATEFILTER:
    case REQUEST_DEACTIVATEFILTER: {
      cursor.ReadRequestPosition(request);
      const Cardinal filterHandle = request.ReadCardinal();
      TFilter* filter = filterHandle == 0 ? nullptr : cursor.GetFilterByHandle(filterHandle);
      if (code == REQUEST_DROPFILTER) {
        cursor.DropFilter(filter);
      } else if (code == REQUEST_ACTIVATEFILTER) {
        cursor.ActivateFilter(filter);
        if (Server.Version >= FilterTimeVersion) reply.WriteDouble(cursor.GetFilterTime());
      } else {
        cursor.DeactivateFilter(filter);
      }
      cursor.PutReplyPosition(reply);
      return;
    }
    default:
      if (ServeMaintenance(c, request, reply, cursor)) return;
      RaiseEngineError(ZDB_REMOTEINVREQUEST);
  }
}

bool TCursorHarness::AskClientFilter(const Byte* record, Integer recordSize, Integer physicalRecord) {
  TFakeConnection* c = FConnection;
  if (!c) return false;
  c->Reply(ZDB_REMOTECALLBACK, [&](TRemotePacket& p) {
    p.WriteWord(1);
    p.WriteValue(record, Cardinal(recordSize));
    p.WriteInteger(physicalRecord);
  });
  // No answer ends the question with false.
  TRemotePacket answer;
  TFakeRequest seen;
  if (!c->ReadRequest(answer, seen, 2000) || seen.Code != REQUEST_CALLBACKRESPONSE || seen.Items.empty() ||
      seen.Items[0].empty())
    return false;
  return seen.Items[0][0] != 0;
}
