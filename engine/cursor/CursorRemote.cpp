// The exchange every remote cursor operation goes through: the request under the session
// lock, the callbacks the server makes while it works, one reconnect after a transport
// failure, the position items and the read-ahead of next and prior reads.
#include <cstring>
#include <optional>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFileFormat.h"
#include "engine/cursor/CursorWire.h"
#include "engine/expr/ExpTreeStream.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"

// --- request path ------------------------------------------------------------------------------------------

void TDataCursor::LockSession() { GetSession()->GetLink().Lock(); }

void TDataCursor::UnlockSession() { GetSession()->GetLink().Unlock(); }

// Called at the start of an exchange, before the request is built, so that the items are written
// for a live connection.
void TDataCursor::CheckConnected() { GetSession()->GetLink().EnsureConnected(); }

void TDataCursor::SetRequestCode(Word code) { GetSession()->GetLink().SetRequestCode(code); }

void TDataCursor::ClearRequest() { GetSession()->GetLink().ClearRequest(); }

// Items carry their length with them, so the reader must take them in the order and number in
// which they were written.
void TDataCursor::PutItem(const void* data, Integer length) {
  GetSession()->GetLink().WriteValue(data, Cardinal(length));
}

void TDataCursor::FinishRequest() {
  TDataSession& s = *GetSession();
#ifndef NDEBUG
  // A request that strays from its catalogue entry would be misread by the server.
  TRemotePacket& request = s.GetLink().GetRequest();
  if (const TWireRequest* entry = FindCursorWireRequest(request.GetCode())) {
    std::vector<Integer> lengths;
    const bool split = SplitWireItems(request.Data(), request.Position(), lengths);
    ZDB_ASSERT(split);
    // Apart from REQUEST_CREATECURSOR, a request starts with the 4-byte cursor handle. It is taken
    // off here because the catalogue entry describes just the items after it.
    if (entry->Code != REQUEST_CREATECURSOR) {
      ZDB_ASSERT(!lengths.empty() && lengths.front() == 4);
      lengths.erase(lengths.begin());
    }
    // Key and record items differ in size from cursor to cursor, and the expected items also
    // depend on the server version, so all three are passed in.
    ZDB_ASSERT(MatchesWireItems(entry->Request, lengths, GetKeySize(), FLayout.RecordSize,
        GetSession()->GetLink().ServerVersion));
    (void)split;
  }
#endif
  s.GetLink().FinishRequest();
}

void TDataCursor::SendRequestOnce() {
  TDataSession& s = *GetSession();
  s.GetLink().PostRequest();
  // The header kept here tells NeedsFetch which request last moved the cursor. Requests that do
  // not position leave it alone, so a read-ahead block stays usable across them.
  if (!IsNonPositioningRequest(s.GetLink().GetRequestCode()))
    FRemote.LastPositioning = s.GetLink().GetLastRequestHeader();
}

void TDataCursor::SendRequest() {
  TDataSession& s = *GetSession();
  // Callback answers reuse the request packet: a resend needs the request itself.
  const TRemotePacket original = s.GetLink().GetRequest();
  // Cleared for each request, or a handler failure in an earlier one would suppress the reconnect
  // in this one.
  FRemote.HandlerFailed = false;
  try {
    SendRequestOnce();
    ReceiveReply();
    return;
  } catch (const EAbort&) {
    // An abort goes straight to the caller without a reconnect or a resend.
    throw;
  } catch (const Exception&) {
    // A request that may change data never runs twice because our own handler failed.
    if (FRemote.HandlerFailed) throw;
  }
  // Put back before the link is reopened, since a callback answer may have overwritten the packet
  // during the first attempt.
  s.GetLink().GetRequest() = original;
  s.GetLink().Disconnect();
  s.GetLink().Reconnect();
  // The second attempt runs outside the try block, so another failure reaches the caller and the
  // request is sent twice at most.
  SendRequestOnce();
  ReceiveReply();
}

// One request may bring several callbacks before its real reply. Each is served here and the wait
// resumes, until a reply with another code arrives.
Word TDataCursor::ReceiveReply() {
  TDataSession& s = *GetSession();
  for (;;) {
    Word kind = 0;
    s.GetLink().WaitReply(kind);
    const Word code = s.GetLink().GetReplyCode();
    if (code != ZDB_REMOTECALLBACK) return code;
    // A callback kind that ServeCallback does not handle is returned like a final reply, and the
    // caller meets its code when it checks the reply.
    if (kind != 1 && kind != 2 && kind != 4 && kind != 5 && kind != 6 && kind != 8) return code;
    ServeCallback(kind);
  }
}

// Reads a callback's items in the order the server wrote them and runs the local handler. Kinds 1,
// 6 and 8 then send an answer; kinds 2, 4 and 5 only inform and return early.
void TDataCursor::ServeCallback(Word kind) {
  TDataSession& s = *GetSession();
  TRemotePacket& reply = s.GetLink().GetReply();
  // Handlers run through this wrapper so that a failure of theirs is noted in HandlerFailed, which
  // SendRequest reads to tell it from a transport failure.
  auto guarded = [&](const std::function<void()>& handler) {
    s.GetLink().RunCallbackHandler(FRemote.HandlerFailed, handler);
  };
  std::vector<Byte> answer;
  switch (kind) {
    case 1: {
      // Without a callback filter the record is not in the view; its items stay unread.
      TFilter* filter = FirstCallbackFilter();
      // Stays false unless the filter accepts the record.
      bool keep = false;
      if (filter) {
        std::vector<Byte> record(FLayout.RecordSize, 0);
        GetItem(record.data(), FLayout.RecordSize);
        const Integer physical = reply.ReadInteger();
        guarded([&] { keep = filter->Callback(filter->CallbackData, FLayout.RecordSize, record.data(), physical); });
      }
      answer.push_back(keep ? 1 : 0);
      break;
    }
    case 2: {
      const Word percent = reply.ReadWord();
      guarded([&] { DoProgress(percent); });
      // Returns instead of breaking out of the switch, because an answer sent here would be one
      // the server does not expect.
      return;
    }
    case 4: {
      const String step = reply.ReadText();
      const Word percent = reply.ReadWord();
      guarded([&] { DoSteppedProgress(step, percent); });
      return;
    }
    case 5: {
      const String line = reply.ReadText();
      guarded([&] { DoLogMessage(line); });
      return;
    }
    case 6: {
      const Byte cause = reply.ReadByte();
      const String context = reply.ReadText();
      // Both flags arrive with the server's initial values. The handler may change them, and they
      // go back as two separate one-byte items.
      bool doContinue = reply.ReadBool();
      bool stopAsking = reply.ReadBool();
      guarded([&] { DoDataLost(cause, context, doContinue, stopAsking); });
      answer = {Byte(doContinue ? 1 : 0), Byte(stopAsking ? 1 : 0)};
      break;
    }
    case 8: {
      std::vector<Byte> record(FLayout.RecordSize, 0);
      std::vector<Byte> second(FLayout.RecordSize, 0);
      GetItem(record.data(), FLayout.RecordSize);
      GetItem(second.data(), FLayout.RecordSize);
      const Integer physical = reply.ReadInteger();
      const Byte operation = reply.ReadByte();
      // An older server does not send this flag. Reading it regardless would consume the first
      // byte of the failure body that follows.
      const bool retry = s.GetLink().ServerVersion >= ErrorActionRetryVersion ? reply.ReadBool() : false;
      const TEngineErrorContext context = ReadFailureBody(reply, s.GetLink().ServerVersion);
      Byte action = 0;
      try {
        // Raised and caught on the spot to obtain a real exception object for the error handler.
        // The pointer handed over is valid only inside the catch block.
        s.GetEngine()->RaiseError(ZDB_REMOTECALLBACK, context);
      } catch (const EZDBEngineError& e) {
        guarded([&] { CallErrorHandler(physical, record.data(), action, retry, operation, &e, second.data()); });
      }
      answer.push_back(action);
      break;
    }
    default:
      return;
  }
  // The answer is built in the same request packet as the original request, which is why
  // SendRequest keeps a copy.
  s.GetLink().SetRequestCode(REQUEST_CALLBACKRESPONSE);
  ClearRequest();
  for (Byte b : answer) PutItem(&b, 1);
  FinishRequest();
  // Only posts the answer; the loop in ReceiveReply does the waiting. Calling SendRequest here
  // would nest a second wait and could reconnect in the middle of the exchange.
  SendRequestOnce();
}

void TDataCursor::CheckReplyError() { GetSession()->GetLink().CheckReply(); }

Integer TDataCursor::GetItem(void* destination, Integer capacity) {
  return GetSession()->GetLink().ReadValue(destination, size_t(capacity));
}

// --- position items -------------------------------------------------------------------------------------------

void TDataCursor::PutPosition() {
  // The key may be shorter than the buffer, or empty, before the first positioning. Growing it
  // with zeros ensures that GetKeySize bytes can be read from it.
  if (Integer(FView.CurrentKey.size()) < KeyBufferSize) FView.CurrentKey.resize(size_t(KeyBufferSize), 0);
  PutItem(FView.CurrentKey.data(), GetKeySize());
  const Byte bof = FView.AtBOF ? 1 : 0;
  const Byte eof = FView.AtEOF ? 1 : 0;
  PutItem(&bof, 1);
  PutItem(&eof, 1);
}

// Takes the items in exactly the order PutReplyPosition writes them: ordinal, physical number,
// record count, four table counters, key, then the BOF and EOF flags. A change to one side needs
// the same change to the other.
void TDataCursor::ReadPositionFrom(TRemotePacket& packet) {
  FView.Ordinal = packet.ReadInteger();
  FView.PhysicalRecNo = packet.ReadInteger();
  FRemote.RecordCount = packet.ReadInteger();
  // Without a table the four counters are still read and dropped, otherwise the key would be read
  // from the wrong place.
  if (FTable)
    FTable->LoadRemoteCountersFromBlock(packet);
  else
    for (int i = 0; i < 4; ++i) packet.ReadBytes(8);
  // The buffer is cleared at full size first, so the bytes after a shorter key are zero and not
  // left over from the previous one.
  FView.CurrentKey.assign(size_t(KeyBufferSize), 0);
  packet.ReadValue(FView.CurrentKey.data(), FView.CurrentKey.size());
  FView.CurrentKeyLength = Integer(FView.CurrentKey.size());
  FView.AtBOF = packet.ReadBool();
  FView.AtEOF = packet.ReadBool();
}

void TDataCursor::ReadPosition() { ReadPositionFrom(GetSession()->GetLink().GetReply()); }

void TDataCursor::PutReplyPosition(TRemotePacket& packet) {
  packet.WriteInteger(GetRecordNumber());
  // Without a current record the physical number is sent as 0.
  packet.WriteInteger(HasCurrentRecord() ? FView.PhysicalRecNo : 0);
  packet.WriteInteger(GetRecordCount());
  // These four counters are the ones the receiver hands to its table, or skips when it has none.
  packet.WriteInteger(FTable->GetPhysicalRecordCount());
  packet.WriteInteger(FTable->GetDataFile()->GetLastAutoInc());
  packet.WriteDouble(FTable->GetDataFile()->GetLastUpdated());
  packet.WriteInteger(FTable->GetRecordCount());
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  // In physical order the record number itself serves as the key. When the current key is shorter
  // than the key size, the zero-filled buffer goes out as it is.
  if (IsPhysicalOrder())
    StoreI32(key.data(), FView.PhysicalRecNo);
  else if (Integer(FView.CurrentKey.size()) >= GetKeySize())
    std::memcpy(key.data(), FView.CurrentKey.data(), size_t(GetKeySize()));
  packet.WriteValue(key.data(), Cardinal(GetKeySize()));
  packet.WriteBool(FView.AtBOF);
  packet.WriteBool(FView.AtEOF);
}

// The receiving side of PutPosition: key, BOF flag and EOF flag, in that order.
void TDataCursor::ReadRequestPosition(TRemotePacket& packet) {
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  packet.ReadValue(key.data(), key.size());
  const bool bof = packet.ReadBool();
  const bool eof = packet.ReadBool();
  ClearInStep();
  RestorePosition(key.data(), bof, eof);
}

// --- read-ahead -------------------------------------------------------------------------------------------------

void TDataCursor::LoadReadAheadBlock() {
  // Copies the whole reply, because the link's packet is overwritten by the next exchange while
  // the block must last over several reads.
  FRemote.ReadAhead = std::make_unique<TRemotePacket>(GetSession()->GetLink().GetReply());
}

Integer TDataCursor::GetBlockItem(void* destination, Integer capacity) {
  if (!FRemote.ReadAhead) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  return FRemote.ReadAhead->ReadValue(destination, size_t(capacity));
}

Integer TDataCursor::SkipBlockItem() {
  if (!FRemote.ReadAhead) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  // Reads the item and discards it, which moves the block on to the next one whatever the length.
  return Integer(FRemote.ReadAhead->ReadBytes().size());
}

Integer TDataCursor::GetRemainingBlock() const {
  if (!FRemote.ReadAhead) return 0;
  // Positions count from the start of the packet, header included. With a 100-byte body of which
  // 40 bytes are read, 60 remain; the test on the next line keeps the unsigned subtraction from
  // going below zero.
  const Cardinal end = RemoteHeaderSize + FRemote.ReadAhead->Header().BodyLength;
  return FRemote.ReadAhead->Position() >= end ? 0 : Integer(end - FRemote.ReadAhead->Position());
}

void TDataCursor::ReadBlockPosition() {
  if (!FRemote.ReadAhead) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  ReadPositionFrom(*FRemote.ReadAhead);
}

// A block serves only the request code that fetched it: after a run of next reads, a prior read
// has another code and must ask the server again.
bool TDataCursor::NeedsFetch(Word code) const { return GetRemainingBlock() == 0 || GetLastRequestCode() != code; }

Word TDataCursor::GetLastRequestCode() const { return ReadPacketHeader(FRemote.LastPositioning.data()).Code; }

// Serves one record per call from the block and goes to the server only when the block is used up
// or belongs to another code. With a read-ahead of 10 and ten records sent, one exchange covers
// ten calls.
Word TDataCursor::RemoteReadRecord(Word code, Byte* buffer) {
  if (NeedsFetch(code)) {
    // Dropped before the exchange, so that a failed request leaves no old block behind to read
    // from.
    FRemote.ReadAhead.reset();
    TSessionLock lock(*GetSession());
    CheckConnected();
    SetRequestCode(code);
    ClearRequest();
    PutItem(&FRemote.Handle, 4);
    // Sends the cursor's position as of the last record handed out, from which the server
    // continues.
    PutPosition();
    // A read-ahead setting below 1 still asks for one record.
    const Integer count = FSwitches.ReadAheadCount < 1 ? 1 : FSwitches.ReadAheadCount;
    Byte countBytes[4];
    StoreI32(countBytes, count);
    PutItem(countBytes, 4);
    FinishRequest();
    SendRequest();
    CheckReplyError();
    LoadReadAheadBlock();
  }
  Byte resultBytes[2] = {0, 0};
  GetBlockItem(resultBytes, 2);
  const Word result = LoadU16(resultBytes);
  // Each record in the block brings its own position, so the cursor moves record by record and not
  // straight to the end of the block.
  ReadBlockPosition();
  if (result == 0 && buffer) {
    GetBlockItem(buffer, FLayout.RecordSize);
  } else {
    // The record item has to be consumed even when it is not wanted, or the next call would take
    // it for a result code.
    SkipBlockItem();
    if (buffer) ClearRecord(buffer);
  }
  return result;
}

// --- operations of the cursor's own life cycle ------------------------------------------------------------------

void TDataCursor::RemoteSimple(Word code) {
  // The lock is held from building the request until the reply has been checked, since both
  // packets are shared by the whole session.
  TSessionLock lock(*GetSession());
  CheckConnected();
  SetRequestCode(code);
  ClearRequest();
  PutItem(&FRemote.Handle, 4);
  FinishRequest();
  SendRequest();
  CheckReplyError();
}

void TDataCursor::RemotePositionRequest(Word code) {
  TSessionLock lock(*GetSession());
  CheckConnected();
  SetRequestCode(code);
  ClearRequest();
  PutItem(&FRemote.Handle, 4);
  // A refresh alone sends the current position, but the reply to each code handled here brings a
  // new one.
  if (code == REQUEST_REFRESH) PutPosition();
  FinishRequest();
  SendRequest();
  CheckReplyError();
  ReadPosition();
}

void TDataCursor::RemoteOpen(bool inExchange) {
  TDataSession& s = *GetSession();
  std::optional<TSessionLock> lock;
  // When the caller is already in an exchange, it has the reply with the open data at hand, so
  // neither a lock nor a request is made here.
  if (!inExchange) {
    lock.emplace(s);
    CheckConnected();
    SetRequestCode(REQUEST_OPENCURSOR);
    ClearRequest();
    PutItem(&FRemote.Handle, 4);
    PutItem(FOptions.TableName.data(), Integer(FOptions.TableName.size()));
    const Byte exclusive = FOptions.Exclusive ? 1 : 0;
    const Byte readOnly = FOptions.ReadOnly ? 1 : 0;
    PutItem(&exclusive, 1);
    PutItem(&readOnly, 1);
    FinishRequest();
    SendRequest();
    CheckReplyError();
  }
  // A layout that others already use is not loaded again, unless exactly one of ResultCursor and
  // SourceCursor is set.
  if (FSwitches.ResultCursor != FOptions.SourceCursor || FTable->GetLayoutUseCount() == 1) FTable->LoadRemoteLayout();
  FView.CurrentKey.assign(size_t(KeyBufferSize), 0);
  ReadPosition();
  // The index number follows the position in the reply and must be read before the lock is
  // released, after which another exchange may replace the packet.
  const Byte indexNo = s.GetLink().GetReply().ReadByte();
  lock.reset();

  if (FTable->ReadOnly) FOptions.ReadOnly = true;
  FOpenState.LockFree = FTable->ReadOnlyFiles;
  // Going without locks is tied to read-only files, so the cursor has to be read-only as well.
  if (FOpenState.LockFree) FOptions.ReadOnly = true;
  FLayout.Locale = FTable->GetLocaleId();
  FTextParams.SetLocale(FLayout.Locale);
  FLayout.CharOrder = s.GetEngine()->GetLocaleCharOrder(FLayout.Locale);
  FKeys.SetKeyLocale(FLayout.Locale, FLayout.CharOrder);
  FLayout.FieldCount = Word(FTable->GetFieldCount());
  FLayout.RecordSize = Word(FTable->GetRecordSize());
  LoadFieldDescriptors();
  // The buffers depend on the record size taken from the table above.
  for (auto& record : FRecords) {
    record = FTable->CreateRecordBuffer();
    record->SetSize(FLayout.RecordSize);
  }
  FFilterSet.Filtered = false;
  FView.Ranged = false;
  // The server's index is selected last, once the locale, descriptors and buffers are in place.
  SelectIndex(indexNo);
}

// --- navigation -------------------------------------------------------------------------------------------------

bool TDataCursor::RemoteSetToRecordNumber(Integer n) {
  {
    TSessionLock lock(*GetSession());
    CheckConnected();
    SetRequestCode(REQUEST_SETTORECNO);
    ClearRequest();
    PutItem(&FRemote.Handle, 4);
    Byte number[4];
    StoreI32(number, n);
    PutItem(number, 4);
    FinishRequest();
    SendRequest();
    CheckReplyError();
    ReadPosition();
  }
  // The server may stop at another record, so success is judged by the position it reported.
  return GetRecordNumber() == n;
}

Word TDataCursor::RemoteCurrentRecord(Word code, Byte* buffer, bool lock) {
  TSessionLock hold(*GetSession());
  CheckConnected();
  SetRequestCode(code);
  ClearRequest();
  PutItem(&FRemote.Handle, 4);
  PutPosition();
  // Only this code carries a record and a lock flag. Without a buffer a zeroed record is sent,
  // which keeps the items the same in number and size.
  if (code == REQUEST_GETCURRECORD) {
    std::vector<Byte> record(FLayout.RecordSize, 0);
    if (buffer) std::memcpy(record.data(), buffer, FLayout.RecordSize);
    PutItem(record.data(), FLayout.RecordSize);
    const Byte flag = lock ? 1 : 0;
    PutItem(&flag, 1);
  }
  FinishRequest();
  SendRequest();
  CheckReplyError();
  TRemotePacket& reply = GetSession()->GetLink().GetReply();
  const Word result = reply.ReadWord();
  ReadPosition();
  // Received into a local copy first, so the caller's buffer gets either a good record or a
  // cleared one.
  std::vector<Byte> record(FLayout.RecordSize, 0);
  GetItem(record.data(), FLayout.RecordSize);
  if (buffer) {
    if (result == 0)
      std::memcpy(buffer, record.data(), FLayout.RecordSize);
    else
      ClearRecord(buffer);
  }
  // Under pessimistic locking the lock is also entered in the local table, unless the record is
  // already marked as locked there.
  if (result == 0 && lock && FTable && GetSession()->GetOptions().LockProtocol == lpPessimistic &&
      FView.PhysicalRecNo > 0 &&
      !FTable->IsRecordLocked(FView.PhysicalRecNo))
    FTable->LockRecord(FView.PhysicalRecNo);
  return result;
}

bool TDataCursor::RemoteSetToBookmark(const Byte* bookmark, bool restore, bool readLockHeld) {
  TSessionLock lock(*GetSession());
  CheckConnected();
  SetRequestCode(REQUEST_SETTOBOOKMARK);
  ClearRequest();
  PutItem(&FRemote.Handle, 4);
  PutItem(bookmark, GetKeySize());
  // The two flags travel as separate one-byte items, not as one item of two bytes.
  const Byte flags[2] = {Byte(restore ? 1 : 0), Byte(readLockHeld ? 1 : 0)};
  PutItem(&flags[0], 1);
  PutItem(&flags[1], 1);
  FinishRequest();
  SendRequest();
  CheckReplyError();
  // The found flag comes ahead of the position, which is read in either case because the cursor
  // may have moved.
  const bool found = GetSession()->GetLink().GetReply().ReadBool();
  ReadPosition();
  return found;
}

// --- result fields -------------------------------------------------------------------------------------------

void TDataCursor::ReadResultFields() {
  TDataSession& s = *GetSession();
  TRemotePacket& reply = s.GetLink().GetReply();
  auto bad = [&] { s.GetEngine()->RaiseError(ZDB_UNCOMPRESS, {}); };
  const Integer count = reply.ReadWord();
  // Checked before anything is read on the strength of this count.
  if (count > MaxTableFieldCount) bad();
  const bool legacy = s.GetLink().ServerVersion <= LegacyTokenKindsVersion;
  std::vector<TFieldDesc> fields;
  std::vector<std::pair<Integer, TExpTreePtr>> trees;
  std::vector<Byte> image(static_cast<size_t>(FieldDescSize), 0);
  for (Integer i = 0; i < count; ++i) {
    // An image of any other length cannot be decoded as a descriptor, so it is refused.
    if (reply.ReadValue(image.data(), image.size()) != FieldDescSize) bad();
    fields.push_back(DecodeFieldDescriptors(image.data(), 1).front());
    // Reset here and set again through SetFieldExpression, once the field's own tree has been
    // read.
    fields.back().Expression = 0;
    if (!fields.back().Computed) continue;
    const Integer length = reply.ReadInteger();
    const std::vector<Byte> bytes = reply.ReadBytes();
    // The length is sent twice, as a number and as the size of the item; a difference means the
    // reply is damaged.
    if (length < 0 || size_t(length) != bytes.size()) bad();
    TExpToken* tree = nullptr;
    ReadExpTree(bytes.data(), bytes.size(), tree, legacy);
    // Takes ownership at once, so a later exception still frees the tree.
    TExpTreePtr owned(tree);
    if (legacy) DecodeLegacyTokenKinds(owned.get());
    // Field positions count from 1, so the first field, i = 0, is stored as 1.
    trees.emplace_back(i + 1, std::move(owned));
  }
  SetResultFields(fields);
  // The fields must be set before this, because each expression is attached to a field by its
  // position.
  for (auto& [position, tree] : trees) SetFieldExpression(position, std::move(tree));
}

void TDataCursor::PrepareStarColumns() {
  std::vector<TFieldDesc> fields = FLayout.Descs;
  // Only a remote result comes here: the server's directory is not the client's to show.
  ZDB_ASSERT(!FBackend->ReadsTableFiles());
  const String database = FDatabase->GetDatabaseName();
  for (size_t i = 0; i < fields.size(); ++i) {
    TFieldDesc& d = fields[i];
    // Cut to 100 characters: a table name of 60, the dot and a field name of 45 make 106, and the
    // last 6 are dropped.
    d.OriginName = (FOptions.TableName + "." + d.FieldName).substr(0, 100);
    d.OriginFieldNo = SmallInt(i + 1);
    d.OriginDatabase = database.substr(0, 100);
    d.Expression = 0;
  }
  SetResultFields(fields);
}

void TDataCursor::ClearCachedState() {
  // Without a block GetRemainingBlock gives 0, so the next read has to fetch from the server.
  FRemote.ReadAhead.reset();
  FView.InStep = false;
}
