/*
 * Answers a remote client session inside the test process. Each request that reaches the fake
 * server is offered to the test's hook first; directory and cursor requests then pass a wire
 * check, the engine's request server and a check of the reply. The reply is built in a scratch
 * packet, so its items can be checked and recorded before being copied to the connection. Connect
 * must run before NewRemoteCursor, because it sets the directory those cursors are made on.
 */
#include "engine/cursor/testsupport/CursorHarness.h"

#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/EngineError.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/CursorRequestServer.h"
#include "engine/cursor/CursorRequestSupport.h"
#include "engine/cursor/CursorWire.h"
#include "engine/cursor/testsupport/CursorHarnessHost.h"
#include "platform/rtl/ByteIO.h"

namespace {

bool IsHarnessRequest(Word code) {
  return code == REQUEST_OPENDATADIR || code == REQUEST_CLOSEDATADIR || TCursorRequestServer::Serves(code);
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

// Clients from TablePasswordClientVersion on get a password pointer and older ones get null, which
// lets the layout writer tell the two versions apart.
void WriteRemoteTableLayout(TRemotePacket& p, TDataTable& t, Int64 serverVersion) {
  const String noPassword;
  TCursorRequestServer::WriteTableLayout(p, t, t.IsReadOnly(),
                                         serverVersion >= cursorrequests::TablePasswordClientVersion ? &noPassword : nullptr);
}

TCursorHarness::TCursorHarness(const String& folder) : Server(*Engine()) {
  ServerSession = std::make_unique<TDataSession>(Engine());
  ServerSession->SetLockRetryCount(2);
  ServerSession->SetLockWaitTime(10);
  ServerDir = ServerSession->OpenDataDirectory("db", folder, false, false, false);
  // Set last, once ServerDir is open, since Dispatch needs it. The handler captures this, so the
  // harness must stay at its address while the handler is set.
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
  // Taken off first, so requests arriving during the teardown no longer reach Dispatch and the
  // server session it uses.
  Server.SetHandler({});
  Client.reset();
  ServerSession.reset();
}

void TCursorHarness::Connect(Int64 serverVersion) {
  // The version must be in place before the client connects. A second Connect replaces the
  // session, and ClientDir then points into the new one.
  Server.Version = serverVersion;
  Client = std::make_unique<TDataSession>(Engine());
  Client->SetRemote(true);
  Client->GetLink().RemotePort = Server.Port();
  // A close that times out on a busy machine is swallowed and leaves the table open on the server.
  Client->GetLink().RemoteTimeout = 30;
  Client->GetLink().RemoteUser = "admin";
  Client->GetLink().RemotePassword = "secret";
  Client->GetLink().Connect();
  Client->GetLink().Login();
  // The folder stays empty: Serve answers with ServerDir whatever the request names.
  ClientDir = Client->OpenDataDirectory("db", "", false, false, false);
}

// Pass open = false to change options before opening. The harness keeps no pointer to this cursor;
// its Cursors map holds the server-side ones.
TDataCursor* TCursorHarness::NewRemoteCursor(const String& table, bool open) {
  auto* c = new TDataCursor(ClientDir, false);
  c->SetTableName(table);
  if (open) c->OpenCursor();
  return c;
}

std::vector<std::vector<Byte>> TCursorHarness::GetLastReply() {
  // The server thread rewrites LastReply, so the caller gets a copy made under the lock.
  std::lock_guard<std::mutex> lock(FReplyLock);
  return LastReply;
}

TDataCursor* TCursorHarness::CursorOf(TRemotePacket& request) {
  // An item is a 4-byte length and then its data. The handle is the first item's data, so it
  // starts 4 bytes past the header and the packet must reach 8 bytes past it. A create request has
  // no cursor yet.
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
  // Apart from a create, a request must start with a 4-byte handle item, which is removed before
  // matching: lengths 4, 8, 2 are compared with the catalogue as 8, 2.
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
  // Looked up before serving, because a free request deletes the cursor; the reply check below is
  // skipped for that code so the pointer is not used again.
  TDataCursor* cursor = CursorOf(request);
  FConnection = &c;
  try {
    Serve(c, request, reply);
  } catch (const EZDBEngineError& e) {
    // An engine error drops the scratch reply and sends a failure instead; LastReply keeps the
    // items of the previous successful request.
    c.Failure(e.EngineErrorCode, ContextOf(e));
    return;
  }
  if (request.GetCode() != REQUEST_FREECURSOR)
    CheckItems(request.GetCode(), true, reply.Data(), reply.Position(), cursor);
  std::vector<Integer> lengths;
  SplitWireItems(reply.Data(), reply.Position(), lengths);
  {
    // Recorded before the reply goes out, so a test whose call has returned finds that call's
    // items. With lengths 4 and 2, the data starts 4 and then 12 bytes past the header.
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
    // The one server directory stands for every open, and a close leaves it open for later
    // requests.
    reply.WriteCardinal(ServerDir->GetHandle());
    reply.WriteBool(false);
    return;
  }
  if (code == REQUEST_CLOSEDATADIR) return;
  TCursorHarnessHost host(*this, c);
  TCursorRequestServer(host, request, reply).Serve(code);
}

// Runs in the middle of serving a request: the client, still waiting for its reply, gets the
// callback and answers on the same connection.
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
  if (!c->ReadRequest(answer, seen, GenerousWaitMs) || seen.Code != REQUEST_CALLBACKRESPONSE || seen.Items.empty() ||
      seen.Items[0].empty())
    return false;
  return seen.Items[0][0] != 0;
}
