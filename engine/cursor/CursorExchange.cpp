// The exchange every remote cursor operation and remote statement goes through: the request
// under the session lock, the server's callbacks while it works, one reconnect after a transport
// failure, the position items and the read-ahead block.
#include <algorithm>
#include <array>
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

void TDataCursor::LockSession() { GetSession()->GetLink().Lock(); }

void TDataCursor::UnlockSession() { GetSession()->GetLink().Unlock(); }

void TDataCursor::CheckConnected() { GetSession()->GetLink().EnsureConnected(); }

void TDataCursor::SetRequestCode(Word code) { GetSession()->GetLink().SetRequestCode(code); }

void TDataCursor::ClearRequest() { GetSession()->GetLink().ClearRequest(); }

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
    if (entry->Code != REQUEST_CREATECURSOR) {
      ZDB_ASSERT(!lengths.empty() && lengths.front() == 4);
      lengths.erase(lengths.begin());
    }
    ZDB_ASSERT(MatchesWireItems(entry->Request, lengths, GetKeySize(), FLayout.RecordSize,
        GetSession()->GetLink().ServerVersion));
    (void)split;
  }
#endif
  s.GetLink().FinishRequest();
}

void TDataCursor::SendRequestOnce() {
  TDataSession& s = *GetSession();
  FRemote.AtExecutedBegin = false;
  FRemote.ServerAhead = false;
  s.GetLink().PostRequest();
  if (!IsNonPositioningRequest(s.GetLink().GetRequestCode()))
    FRemote.LastPositioning = s.GetLink().GetLastRequestHeader();
}

void TDataCursor::SendRequest() {
  TDataSession& s = *GetSession();
  // Callback answers reuse the request packet: a resend needs the request itself.
  const TRemotePacket original = s.GetLink().GetRequest();
  FRemote.HandlerFailed = false;
  try {
    SendRequestOnce();
    ReceiveReply();
    return;
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    // A request that may change data never runs twice because our own handler failed.
    if (FRemote.HandlerFailed) throw;
  }
  s.GetLink().GetRequest() = original;
  s.GetLink().Disconnect();
  s.GetLink().Reconnect();
  SendRequestOnce();
  ReceiveReply();
}

Word TDataCursor::ReceiveReply() {
  TDataSession& s = *GetSession();
  for (;;) {
    Word kind = 0;
    s.GetLink().WaitReply(kind);
    const Word code = s.GetLink().GetReplyCode();
    if (code != ZDB_REMOTECALLBACK) return code;
    if (kind != 1 && kind != 2 && kind != 4 && kind != 5 && kind != 6 && kind != 8) return code;
    ServeCallback(kind);
  }
}

void TDataCursor::CheckReplyError() { GetSession()->GetLink().CheckReply(); }

Integer TDataCursor::GetItem(void* destination, Integer capacity) {
  return GetSession()->GetLink().ReadValue(destination, size_t(capacity));
}

void TDataCursor::ReadPosition() { ReadPositionFrom(GetSession()->GetLink().GetReply()); }

void TDataCursor::ReadExecutedPosition(Integer rows) {
  // Rows beyond these are left to the caller's own read-ahead.
  constexpr Integer MaxRowsWithEnd = 16;
  constexpr Integer MaxBytesWithEnd = 8192;
  ReadPosition();
  FRemote.AtExecutedBegin = FView.AtBOF;
  const bool small = rows > 0 && rows < MaxRowsWithEnd && (rows + 1) * Integer(FLayout.RecordSize) <= MaxBytesWithEnd;
  FRemote.ExecutedReadAhead = small ? rows + 1 : 0;
  // The read posted behind the execution asked for the rows from before the first one.
  FRemote.PostedReadMatches = FRemote.ReadPosted && FView.AtBOF;
  FRemote.ServerAhead = false;
}

bool TDataCursor::PostReadAfterExecution() {
  DropReadAfterExecution();
  if (FRemote.Handle == 0) return false;
  // The count the first step from the executed begin would ask for, by the last result's rows;
  // at least a row and the end, which is all of a point SELECT.
  const Integer count = std::max({FSwitches.ReadAheadCount, Integer(2), FRemote.ExecutedReadAhead});
  // Before the first row, on no record: the bookmark of a cursor at its beginning, so the server
  // reads on from where the execution left it without looking for a record.
  std::array<Byte, KeyBufferSize> key{};
  const Byte bof = 1;
  const Byte eof = 0;
  TRemoteLink& link = GetSession()->GetLink();
  SetRequestCode(REQUEST_GETNEXTRECORD);
  ClearRequest();
  PutItem(&FRemote.Handle, 4);
  PutItem(key.data(), GetKeySize());
  PutItem(&bof, 1);
  PutItem(&eof, 1);
  Byte countBytes[4];
  StoreI32(countBytes, count);
  PutItem(countBytes, 4);
  FinishRequest();
  link.PostRequest();
  FRemote.ReadPosted = true;
  FRemote.PostedReadHeader = link.GetLastRequestHeader();
  return true;
}

void TDataCursor::DropReadAfterExecution() {
  FRemote.ReadPosted = false;
  FRemote.PostedReadMatches = false;
}

void TDataCursor::TakeReadAfterExecution() noexcept {
  const bool matches = FRemote.PostedReadMatches;
  DropReadAfterExecution();
  // Whatever its reply says, the read moved the server's cursor.
  FRemote.ServerAhead = true;
  TRemoteLink& link = GetSession()->GetLink();
  try {
    Word kind = 0;
    link.WaitReply(kind);
    const Word code = link.GetReplyCode();
    // A question now would put the exchange out of step.
    if (code == ZDB_REMOTECALLBACK) link.Disconnect();
    if (code != 0 || !matches) return;
    LoadReadAheadBlock();
    FRemote.LastPositioning = FRemote.PostedReadHeader;
  } catch (...) {
    // The execution stands; a lost connection shows at the next request.
  }
}

void TDataCursor::LoadReadAheadBlock() {
  FRemote.ReadAhead = std::make_unique<TRemotePacket>(GetSession()->GetLink().GetReply());
}

Integer TDataCursor::GetBlockItem(void* destination, Integer capacity) {
  if (!FRemote.ReadAhead) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  return FRemote.ReadAhead->ReadValue(destination, size_t(capacity));
}

Integer TDataCursor::SkipBlockItem() {
  if (!FRemote.ReadAhead) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  return Integer(FRemote.ReadAhead->ReadBytes().size());
}

Integer TDataCursor::GetRemainingBlock() const {
  if (!FRemote.ReadAhead) return 0;
  const Cardinal end = RemoteHeaderSize + FRemote.ReadAhead->Header().BodyLength;
  return FRemote.ReadAhead->Position() >= end ? 0 : Integer(end - FRemote.ReadAhead->Position());
}

void TDataCursor::ReadBlockPosition() {
  if (!FRemote.ReadAhead) GetSession()->GetEngine()->RaiseError(ZDB_UNCOMPRESS, {});
  ReadPositionFrom(*FRemote.ReadAhead);
}

bool TDataCursor::NeedsFetch(Word code) const { return GetRemainingBlock() == 0 || GetLastRequestCode() != code; }

Word TDataCursor::GetLastRequestCode() const { return ReadPacketHeader(FRemote.LastPositioning.data()).Code; }

void TDataCursor::ReadResultFields() {
  TDataSession& s = *GetSession();
  TRemotePacket& reply = s.GetLink().GetReply();
  auto bad = [&] { s.GetEngine()->RaiseError(ZDB_UNCOMPRESS, {}); };
  const Integer count = reply.ReadWord();
  if (count > MaxTableFieldCount) bad();
  const bool legacy = s.GetLink().ServerVersion <= LegacyTokenKindsVersion;
  std::vector<TFieldDesc> fields;
  std::vector<std::pair<Integer, TExpTreePtr>> trees;
  std::vector<Byte> image(static_cast<size_t>(FieldDescSize), 0);
  for (Integer i = 0; i < count; ++i) {
    if (reply.ReadValue(image.data(), image.size()) != FieldDescSize) bad();
    fields.push_back(DecodeFieldDescriptors(image.data(), 1).front());
    fields.back().Expression = 0;
    if (!fields.back().Computed) continue;
    const Integer length = reply.ReadInteger();
    const std::vector<Byte> bytes = reply.ReadBytes();
    if (length < 0 || size_t(length) != bytes.size()) bad();
    TExpToken* tree = nullptr;
    ReadExpTree(bytes.data(), bytes.size(), tree, legacy);
    TExpTreePtr owned(tree);
    if (legacy) DecodeLegacyTokenKinds(owned.get());
    trees.emplace_back(i + 1, std::move(owned));
  }
  SetResultFields(fields);
  for (auto& [position, tree] : trees) SetFieldExpression(position, std::move(tree));
}

void TDataCursor::PrepareStarColumns() {
  std::vector<TFieldDesc> fields = FLayout.Descs;
  // Only a remote result comes here: the server's directory is not the client's to show.
  ZDB_ASSERT(!FBackend->ReadsTableFiles());
  const String database = FDatabase->GetDatabaseName();
  for (size_t i = 0; i < fields.size(); ++i) {
    TFieldDesc& d = fields[i];
    d.OriginName = (FOptions.TableName + "." + d.FieldName).substr(0, 100);
    d.OriginFieldNo = SmallInt(i + 1);
    d.OriginDatabase = database.substr(0, 100);
    d.Expression = 0;
  }
  SetResultFields(fields);
}

void TDataCursor::ClearCachedState() {
  FRemote.ReadAhead.reset();
  FRemote.AtExecutedBegin = false;
  FView.InStep = false;
}

void TDataCursor::ServeCallback(Word kind) {
  TDataSession& s = *GetSession();
  TRemotePacket& reply = s.GetLink().GetReply();
  const Word recordSize = FLayout.RecordSize;
  auto guarded = [&](const std::function<void()>& handler) {
    s.GetLink().RunCallbackHandler(FRemote.HandlerFailed, handler);
  };
  std::vector<Byte> answer;
  switch (kind) {
    case 1: {
      // Without a callback filter the record is not in the view; its items stay unread.
      TFilter* filter = FFilterSet.FirstCallback();
      bool keep = false;
      if (filter) {
        std::vector<Byte> record(recordSize, 0);
        GetItem(record.data(), recordSize);
        const Integer physical = reply.ReadInteger();
        guarded([&] { keep = filter->Callback(filter->CallbackData, recordSize, record.data(), physical); });
      }
      answer.push_back(keep ? 1 : 0);
      break;
    }
    case 2: {
      const Word percent = reply.ReadWord();
      guarded([&] { DoProgress(percent); });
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
      bool doContinue = reply.ReadBool();
      bool stopAsking = reply.ReadBool();
      guarded([&] { DoDataLost(cause, context, doContinue, stopAsking); });
      answer = {Byte(doContinue ? 1 : 0), Byte(stopAsking ? 1 : 0)};
      break;
    }
    case 8: {
      std::vector<Byte> record(recordSize, 0);
      std::vector<Byte> second(recordSize, 0);
      GetItem(record.data(), recordSize);
      GetItem(second.data(), recordSize);
      const Integer physical = reply.ReadInteger();
      const Byte operation = reply.ReadByte();
      const bool retry = s.GetLink().ServerVersion >= ErrorActionRetryVersion ? reply.ReadBool() : false;
      const TEngineErrorContext context = ReadFailureBody(reply, s.GetLink().ServerVersion);
      Byte action = 0;
      try {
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
  s.GetLink().SetRequestCode(REQUEST_CALLBACKRESPONSE);
  ClearRequest();
  for (Byte b : answer) PutItem(&b, 1);
  FinishRequest();
  SendRequestOnce();
}

void TDataCursor::ReadPositionFrom(TRemotePacket& packet) {
  TCursorViewState& view = FView;
  view.Ordinal = packet.ReadInteger();
  view.PhysicalRecNo = packet.ReadInteger();
  FRemote.RecordCount = packet.ReadInteger();
  if (FTable)
    FTable->LoadRemoteCountersFromBlock(packet);
  else
    for (int i = 0; i < 4; ++i) packet.ReadBytes(8);
  view.CurrentKey.assign(size_t(KeyBufferSize), 0);
  packet.ReadValue(view.CurrentKey.data(), view.CurrentKey.size());
  view.CurrentKeyLength = Integer(view.CurrentKey.size());
  view.AtBOF = packet.ReadBool();
  view.AtEOF = packet.ReadBool();
}
