/*
 * Serves client connections on one thread, one after another. Run sleeps until Serve hands over a
 * socket, then ClientExecute resets the connection's state, loops over receiving, decoding,
 * dispatching and answering requests, and drops the buffers at the end; with a listener the thread
 * then goes back to wait for the next socket. Handlers only build and finish a reply, and
 * ProcessRequest sends it after the dispatch returns. FStateLock covers the hand-over of a
 * connection, FSocketLock the socket and its pending-login marks, and FRequestLock is held while a
 * request is processed, but not while waiting for one. Until a login is seen, tighter limits on
 * packet size and time apply.
 */
#include "engine/server/BaseThread.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/net/RemoteTransport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/server/BaseSession.h"
#include "engine/server/BindServerSocket.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unthrowable.h"

namespace detail {
namespace {

// Counts threads from Start to the end of Run, so threads waiting for a connection are included.
std::atomic<Integer> RunningThreads{0};
// Numbers the connections. The first number is 1, which leaves 0 free to mean that no login is
// pending.
std::atomic<uint64_t> PendingSerials{0};

// Long waits are cut into slices, so that a stop or a close from another thread is seen soon
// on every platform.
constexpr Integer WaitSliceMs = 100;

// Errors that SendErrorReply sends to the client without writing them to the log.
bool IsQuietEngineError(Word code) {
  return code == ZDB_KEYORRECDELETED || code == ZDB_NOCURRREC || code == ZDB_RECNOTFOUND || code == ZDB_KEYVIOL;
}

}  // namespace
}  // namespace detail

TBaseThread::TBaseThread(TConnectionServer* server) : Server(server) { ZDB_ASSERT(server); }

// The thread must be joined before FThread goes away: destroying a joinable std::thread ends the
// process. Terminate first wakes it from either wait, for a connection or for a packet.
TBaseThread::~TBaseThread() {
  Terminate();
  WaitFor();
}

// --- the thread -----------------------------------------------------------------------------------

Integer TBaseThread::GetRunningCount() { return detail::RunningThreads; }

// May be called once per thread object. With a null listener the thread serves a single connection
// and then ends.
void TBaseThread::Start(TBindServerSocket* listener) {
  ZDB_ASSERT(!FThread.joinable());
  FListener = listener;
  // Counted before the thread exists, so that its own decrement at the end of Run can't come
  // first.
  ++detail::RunningThreads;
  FThread = std::thread([this] { Run(); });
}

// Called from outside the thread. The socket is in place before FHasConnection is set, so Run
// never wakes to a connection without its socket.
void TBaseThread::Serve(OsSocket socket) {
  {
    std::lock_guard<std::mutex> socketLock(FSocketLock);
    FSocket = std::move(socket);
    FClosed = false;
    // Zero in FPendingSince means that no login is awaited, so a tick count of 0 is stored as 1.
    FPendingSince = std::max<uint64_t>(OsGetTickCount64(), 1);
    FPendingSerial = ++detail::PendingSerials;
  }
  std::lock_guard<std::mutex> lock(FStateLock);
  FHasConnection = true;
  FWake.notify_all();
}

// The flag is set before the connection is shut down, so a thread woken from its receive already
// sees it.
void TBaseThread::Terminate() {
  FTerminated = true;
  CloseConnection();
  // Taking the lock, though the flag is already set, closes the gap between Run's check of its
  // condition and its sleep; without it the notification could fall there and be lost.
  std::lock_guard<std::mutex> lock(FStateLock);
  FWake.notify_all();
}

// Does nothing when called from the thread itself, since a join on oneself would throw.
void TBaseThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TBaseThread::Run() {
  OsLowerCurrentThreadPriority();
  FThreadId = OsGetThreadId();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(FStateLock);
      FWake.wait(lock, [this] { return FHasConnection || FTerminated; });
      // A connection that was already handed over is still taken up when the thread is stopping:
      // ClientExecute returns at once and the socket is closed below.
      if (!FHasConnection) break;
    }
    ClientExecute();
    {
      // The handle is closed under the lock, so CloseConnection and ClosePending can't shut down a
      // socket that is just going away. Clearing the serial makes a late ClosePending for this
      // connection return false.
      std::lock_guard<std::mutex> socketLock(FSocketLock);
      FClosed = true;
      FPendingSince = 0;
      FPendingSerial = 0;
      FSocket.Close();
    }
    // An exception that left the thread function would end the whole process.
    try {
      Server->ConnectionEnded();
    } catch (...) {
      ReportUnthrowable("Internal error ending a connection");
    }
    {
      // Must come before ReturnToCache: from then on the listener may call Serve again, and a
      // reset after that would wipe out the new connection.
      std::lock_guard<std::mutex> lock(FStateLock);
      FHasConnection = false;
    }
    if (FTerminated || !FListener || !FListener->ReturnToCache(this)) break;
  }
  FFinished = true;
  --detail::RunningThreads;
}

// A socket that was shut down stays open until Run closes it, so FClosed has to be checked as
// well.
bool TBaseThread::GetConnected() const {
  std::lock_guard<std::mutex> lock(FSocketLock);
  return !FClosed && FSocket.IsOpen();
}

// Closes a connection that has not logged in yet, named by its serial. If Serve gave it 7,
// ClosePending(7) works until the login sets the serial to 0 or the connection ends; after that,
// even with the thread serving connection 8, it returns false. The check and the shutdown share
// one lock, so a login can't slip in between.
bool TBaseThread::ClosePending(uint64_t serial) {
  std::lock_guard<std::mutex> lock(FSocketLock);
  if (serial == 0 || FPendingSerial != serial) return false;
  FPendingSince = 0;
  FPendingSerial = 0;
  if (!FClosed && FSocket.IsOpen()) FSocket.Shutdown();
  FClosed = true;
  return true;
}

// Can be called repeatedly and from other threads. Afterwards GetConnected is false, which ends
// the receive, send and request loops.
void TBaseThread::CloseConnection() {
  // Only the owner thread closes the handle; a shutdown wakes it wherever it waits.
  std::lock_guard<std::mutex> lock(FSocketLock);
  if (!FClosed && FSocket.IsOpen()) FSocket.Shutdown();
  FClosed = true;
}

// --- connection loop --------------------------------------------------------------------------------

void TBaseThread::ClientExecute() {
  if (GetTerminated() || !GetConnected()) return;
  try {
    BeginConnection();
    ServeRequests();
  } catch (const std::exception& e) {
    // The lock taken in ServeRequests was released as the exception left it, so it can be taken
    // again here. It is needed because a log entry reads Session.
    std::lock_guard<std::mutex> logging(FRequestLock);
    LogInternalError("Internal error [", &e);
  } catch (...) {
    std::lock_guard<std::mutex> logging(FRequestLock);
    LogInternalError("Internal error [", nullptr);
  }
  // The session is read and let go here: another thread may unbind it only while this one waits
  // for a request.
  std::lock_guard<std::mutex> ending(FRequestLock);
  try {
    EndConnection();
  } catch (const std::exception& e) {
    LogInternalError("Internal error [", &e);
  } catch (...) {
    LogInternalError("Internal error [", nullptr);
  }
}

// Ends on a stop, a close, or a receive that brings no complete packet.
void TBaseThread::ServeRequests() {
  while (!GetTerminated() && GetConnected()) {
    Integer received = ReceiveNothing;
    try {
      received = ReceiveRequest();
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> logging(FRequestLock);
      LogInternalError("Internal error receiving request [", &e);
      received = ReceiveBad;
    }
    // Everything but the wait for a request runs under the request lock (RequestLock).
    std::lock_guard<std::mutex> inRequest(FRequestLock);
    // A time-out and a broken packet both end the connection without a reply; only a missed login
    // deadline is logged here.
    if (received != ReceiveComplete) {
      if (received == ReceiveNothing && LoginOverdue())
        LogEvent(ServerLogWarning, ServerEventClosed, "Connection closed, no login in time");
      CloseConnection();
      break;
    }
    // What escapes ProcessRequest, such as a failed decode, has no finished reply to send, so the
    // connection is closed.
    try {
      ProcessRequest();
    } catch (const std::exception& e) {
      LogInternalError("Internal error processing request [", &e);
      CloseConnection();
    } catch (...) {
      LogInternalError("Internal error processing request [", nullptr);
      CloseConnection();
    }
  }
}

// The thread object is reused, so whatever the previous client left behind must be reset before
// the first receive.
void TBaseThread::BeginConnection() {
  FirstRequest = true;
  Session = nullptr;
  CloseAfterReply = false;
  {
    std::lock_guard<std::mutex> lock(FSocketLock);
    ClientAddress = FSocket.GetPeerAddress();
  }
  ClientName.clear();
  ClientProcess = 0;
  ClientVersion = 0;
  Encrypted = false;
  CipherContext = Server->GetConnectionCipher();
  ReplyLevel = 0;
  FRequestCode = 0;
  FCarry.clear();
  FLoginSeen = false;
  FLargestRequest = FRequest.Capacity();
  // The time to log in counts from Serve, not from the first packet: a socket handed over at tick
  // 50000 with a time-out of 30000 must log in before tick 80000. A time-out of zero or less makes
  // the login overdue at once.
  FLoginDeadline = FPendingSince + uint64_t(std::max<Integer>(Server->GetLoginTimeoutMs(), 0));
}

void TBaseThread::EndConnection() {
  CipherContext.clear();
  // Assigned anew rather than cleared, because clear would keep the memory while the thread waits
  // for its next connection.
  FCarry = std::vector<Byte>();
  FRequest = TRemotePacket();
  FReply = TRemotePacket();
  FReplyFinished = false;
  FSavedReplies.clear();
  FirstRequest = false;
  CloseAfterReply = false;
}

void TBaseThread::DispatchRequest(Word) { SendInvalidRequestReply(); }

// Returns true when the request is dealt with, refusals included, and false when it is left to the
// caller, which can then rely on a valid, logged-in session. The order matters: connect and
// reconnect come before the session check because there is no session yet, and login comes before
// the login check.
bool TBaseThread::DispatchSessionRequest(Word requestCode) {
  if ((requestCode == REQUEST_CONNECTPARAMS || requestCode == REQUEST_RECONNECT) && Session) {
    // A second session on one connection would leave the first bound to it for ever.
    SendInvalidRequestReply();
    CloseAfterReply = true;
    return true;
  }
  switch (requestCode) {
    // Needs no reply, since ProcessRequest returns before sending for a ping.
    case REQUEST_PING:
      return true;
    case REQUEST_RECONNECT:
      // A failed handler must still have finished a reply; it goes out before the connection
      // closes.
      if (!HandleReconnect()) CloseAfterReply = true;
      return true;
    case REQUEST_CONNECTPARAMS:
      if (!HandleConnect()) CloseAfterReply = true;
      return true;
    default:
      break;
  }
  if (!RequireValidSession()) return true;
  if (requestCode == REQUEST_LOGIN) {
    HandleLogin();
    return true;
  }
  if (!RequireLogin()) return true;
  if (requestCode == REQUEST_LOGOUT) {
    HandleLogout();
    return true;
  }
  return false;
}

// Refuses unless overridden. An override returns false to have the connection closed after its
// reply.
bool TBaseThread::HandleConnect() {
  SendInvalidRequestReply();
  return false;
}

bool TBaseThread::HandleReconnect() {
  SendInvalidRequestReply();
  return false;
}

void TBaseThread::HandleLogin() { SendInvalidRequestReply(); }

void TBaseThread::HandleLogout() { SendInvalidRequestReply(); }

// --- receiving ----------------------------------------------------------------------------------------

int64_t TBaseThread::ReceiveSome(Byte* buffer, size_t count, Integer timeoutMs) {
  // The result is the number of bytes, 0 when the time ran out, or -1 when the connection is
  // closed or failed or the thread is stopping.
  const uint64_t start = OsGetTickCount64();
  for (;;) {
    if (GetTerminated() || !GetConnected()) return -1;
    const int64_t left = int64_t(timeoutMs) - int64_t(OsGetTickCount64() - start);
    if (left <= 0) return 0;
    // With 250 ms to wait, the slices are about 100, 100 and 50 ms, with the stop and close flags
    // checked before each.
    const int slice = static_cast<int>(std::min<int64_t>(left, detail::WaitSliceMs));
    const int64_t n = FSocket.ReceiveWithin(buffer, count, slice);
    // A receive of 0 bytes becomes -1, because 0 tells the caller of a time-out.
    if (n != OsSocket::ReceiveTimedOut) return n > 0 ? n : -1;
  }
}

// Before a login the wait is cut to what is left until the deadline: of 60000 ms only 5000 remain
// if the deadline is 5000 ms away. Afterwards the full wait applies.
Integer TBaseThread::WaitLeftMs(Integer waitMs) const {
  if (FLoginSeen) return waitMs;
  const uint64_t now = OsGetTickCount64();
  if (now >= FLoginDeadline) return 0;
  return static_cast<Integer>(std::min<uint64_t>(uint64_t(std::max(waitMs, 0)), FLoginDeadline - now));
}

bool TBaseThread::LoginOverdue() const { return !FLoginSeen && OsGetTickCount64() >= FLoginDeadline; }

// Gathers one whole packet in FRequest. The signature is checked once 16 bytes are there and the
// length once 20 are, so a foreign or oversized packet is refused before its body is waited for.
Integer TBaseThread::ReceiveRequest() {
  try {
    const Integer waitMs = Server->GetReceiveWaitMs();
    // Before a login only the connect and login requests can come, and they are small.
    const Cardinal maxTotal = FLoginSeen ? MaxRemotePacketSize : MaxLoginPacketSize;
    Cardinal received = 0;
    // Bytes that arrived behind the previous packet come first; they may already hold a complete
    // request, and then nothing is received.
    if (!FCarry.empty()) {
      received = static_cast<Cardinal>(FCarry.size());
      if (FRequest.ReceiveRoom(0, received) < received) return ReceiveBad;
      std::memcpy(FRequest.Data(), FCarry.data(), received);
      FCarry.clear();
    }
    bool digestChecked = false;
    Cardinal total = 0;
    for (;;) {
      // Whatever is there is taken at once: most packets come in one receive, header and body.
      if (!digestChecked && received >= 16) {
        static const TMD5Digest defaultDigest = MD5DigestOfString(DefaultSignature);
        TMD5Digest digest;
        std::memcpy(digest.data(), FRequest.Data(), digest.size());
        // Both the configured signature and the default one are accepted.
        if (!SameDigest(digest, Server->GetEngine().GetOptions().SignatureDigest) && !SameDigest(digest, defaultDigest))
          return ReceiveBad;
        digestChecked = true;
      }
      if (total == 0 && received >= 20) {
        // The length includes the header, so anything below RemoteHeaderSize can't be right. The
        // check comes before room for the body is asked for.
        total = LoadU32(FRequest.Data() + 16);
        if (total < RemoteHeaderSize || total > maxTotal) return ReceiveBad;
      }
      if (total != 0 && received >= total) break;
      // Pings and a packet dripped byte by byte don't stretch the time to log in.
      const Integer wait = WaitLeftMs(waitMs);
      if (wait <= 0) return ReceiveNothing;
      const size_t room = FRequest.ReceiveRoom(received, total != 0 ? total : 20);
      NoteRequestBuffer();
      if (room == 0) return ReceiveBad;
      // A packet that stops arriving is dropped after one time-out, like a silent client.
      const int64_t n = ReceiveSome(FRequest.Data() + received, std::min<size_t>(room, MaxRemotePacketSize), wait);
      if (n == 0) return ReceiveNothing;
      if (n < 0) return ReceiveBad;
      received += static_cast<Cardinal>(n);
    }
    // If 150 bytes came in and the packet has 100, the other 50 wait in FCarry for the next call.
    if (received > total) FCarry.assign(FRequest.Data() + total, FRequest.Data() + received);
    return ReceiveComplete;
  } catch (const std::bad_alloc&) {
    // A request the server can't hold ends its connection, not the server.
    return ReceiveBad;
  }
}

// Built anew for each packet, because ReplyLevel and ClientVersion can change between decoding a
// request and finishing its reply.
TPacketCodecSettings TBaseThread::CodecSettings() {
  TDataEngine& engine = Server->GetEngine();
  TPacketCodecSettings settings;
  settings.Digest = engine.GetOptions().SignatureDigest;
  settings.AskedLevel = ReplyLevel;
  settings.PeerVersion = ClientVersion;
  settings.Compression = &engine.GetCompressionHooks();
  settings.CipherHooks = &engine.GetCipherHooks();
  settings.Cipher = PacketCipher();
  // The limit on the unpacked size follows the login too, as a small packet could otherwise expand
  // far beyond it.
  settings.MaxDecodedSize = FLoginSeen ? MaxRemotePacketSize : MaxLoginPacketSize;
  return settings;
}

void TBaseThread::UnpackRequest() {
  FRequest.Decode(CodecSettings());
  FRequestCode = FRequest.GetCode();
  // The reply is packed at the level asked for in the request it answers.
  ReplyLevel = AskedCompressionLevel(FRequest.Header().Compression);
}

void TBaseThread::ProcessRequest() {
  // Runs on every way out, exceptions included, so one large request doesn't keep its buffers.
  TScopeExit shrink([this] {
    NoteRequestBuffer();
    FRequest.Shrink();
    FReply.Shrink();
  });
  UnpackRequest();
  // Without this, a handler that builds nothing would have the previous reply sent again.
  FReplyFinished = false;
  DispatchRequest(FRequestCode);
  // The first request that leaves the session logged in lifts the limits for the rest of the
  // connection; a later logout doesn't bring them back. The marks are cleared under the socket
  // lock because ClosePending compares the serial there.
  if (!FLoginSeen && IsLoggedIn()) {
    FLoginSeen = true;
    std::lock_guard<std::mutex> lock(FSocketLock);
    FPendingSince = 0;
    FPendingSerial = 0;
  }
  if (GetTerminated() || !GetConnected()) return;
  if (FRequestCode == REQUEST_PING) return;
  if (!SendBuffer() || CloseAfterReply) CloseConnection();
  FirstRequest = false;
}

// --- reading ------------------------------------------------------------------------------------------------

Integer TBaseThread::ReadValue(void* destination, size_t capacity) { return FRequest.ReadValue(destination, capacity); }

void TBaseThread::RaiseInvalidRequest() { Server->GetEngine().RaiseError(ZDB_REMOTEINVREQUEST, TEngineErrorContext{}); }

void TBaseThread::RaiseBrokenRequest() { Server->GetEngine().RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{}); }

// The lookup is tied to the session's handle owner, so a handle belonging to another owner is
// refused, as is any handle without a session.
TSafeObject* TBaseThread::ReadHandle() {
  const Cardinal handle = FRequest.ReadCardinal();
  TSafeObject* object = Session ? TSafeObject::Find(handle, Session->GetHandleOwner()) : nullptr;
  if (!object) RaiseInvalidRequest();
  return object;
}

// Reads the layout that WriteTextList writes: a count, then that many texts. A negative count is
// an invalid request.
std::vector<String> TBaseThread::ReadTextList() {
  const Integer count = FRequest.ReadInteger();
  if (count < 0) RaiseInvalidRequest();
  std::vector<String> list;
  for (Integer i = 0; i < count; ++i) list.push_back(FRequest.ReadText());
  return list;
}

void TBaseThread::WriteTextList(TRemotePacket& packet, const TStrings& list) {
  packet.WriteInteger(list.GetCount());
  for (Integer i = 0; i < list.GetCount(); ++i) packet.WriteText(list.Get(i));
}

// --- replies --------------------------------------------------------------------------------------------------

void TBaseThread::BeginReply() {
  // Drops whatever a handler had written, so an error reply can replace a half-built one.
  FReply.Clear();
  FReplyFinished = false;
}

// Only finishes the packet; the bytes leave in SendBuffer, after the handler has returned.
void TBaseThread::SendReply() {
  FReply.Finish(CodecSettings());
  FReplyFinished = true;
}

// Returns true only if the whole reply went out. After a partial send the client could not find
// the start of the next packet, so ProcessRequest closes the connection on false.
bool TBaseThread::SendBuffer() {
  // A handler that built no reply is a fault of the handler, never a stale packet on the wire.
  ZDB_ASSERT(FReplyFinished);
  if (!FReplyFinished) return false;
  try {
    const Cardinal total = FReply.Length();
    const Integer waitMs = Server->GetSendWaitMs();
    Cardinal sent = 0;
    uint64_t lastProgress = OsGetTickCount64();
    while (!GetTerminated() && GetConnected() && sent < total) {
      // A client that stops reading must not hold this thread: the send deadline counts from the
      // last byte it took.
      const int64_t left = int64_t(waitMs) - int64_t(OsGetTickCount64() - lastProgress);
      if (left <= 0) {
        LogEvent(ServerLogWarning, ServerEventClosed, "Connection closed, the client does not read its replies");
        break;
      }
      const int64_t n = FSocket.SendWithin(FReply.Data() + sent, std::min(total - sent, RemoteChunkSize),
                                           static_cast<int>(std::min<int64_t>(left, detail::WaitSliceMs)));
      if (n < 0) break;
      // The slice passed with nothing taken. lastProgress stays as it was, so the deadline keeps
      // running: with a wait of 30000 ms and the last byte taken at tick 20000, it ends at tick
      // 50000.
      if (n == 0) continue;
      sent += static_cast<Cardinal>(n);
      lastProgress = OsGetTickCount64();
    }
    return sent == total;
  } catch (const std::exception&) {
    ReportUnthrowable("Error sending a reply");
    return false;
  }
}

// An engine error passes on its separate details, while another exception has only its message to
// give.
void TBaseThread::WriteErrorValues(const std::exception& error) {
  TEngineErrorContext context;
  if (const auto* engineError = dynamic_cast<const EZDBEngineError*>(&error)) {
    context.User = engineError->ContextUser;
    context.Database = engineError->ContextDatabase;
    const String& extension = Server->GetEngine().GetOptions().TableDataExtension;
    context.Table = TableNameFromFileName(engineError->ContextTable, extension);
    context.Field = engineError->ContextField;
    context.Index = engineError->ContextIndex;
    context.Message = engineError->ContextMessage;
    context.Procedure = engineError->ContextProcedure;
    context.Event = engineError->ContextEvent;
    context.Line = engineError->ContextLine;
    context.Column = engineError->ContextColumn;
  } else {
    context.Message = error.what();
  }
  WriteFailureBody(FReply, context, ClientVersion);
}

// Replaces any reply begun so far. An engine error keeps its own code; other exceptions are
// reported as ZDB_REMOTEUNKNOWN.
void TBaseThread::SendErrorReply(const std::exception& error, const String& statementText) {
  const auto* engineError = dynamic_cast<const EZDBEngineError*>(&error);
  if (!engineError || !detail::IsQuietEngineError(engineError->EngineErrorCode)) {
    String text = "Engine error [" + String(error.what()) + "]";
    if (!statementText.empty()) text += " SQL [" + statementText + "]";
    LogEvent(ServerLogError, ServerEventRequestError, text);
  }
  SetResultCode(engineError ? engineError->EngineErrorCode : ZDB_REMOTEUNKNOWN);
  BeginReply();
  WriteErrorValues(error);
  SendReply();
}

void TBaseThread::SendInvalidRequestReply() {
  SetResultCode(ZDB_REMOTEINVREQUEST);
  BeginReply();
  WriteFailureBody(FReply, TEngineErrorContext{}, ClientVersion);
  SendReply();
}

// On false the refusal is already built, so the caller must return without making another reply.
// RequireLogin works the same way.
bool TBaseThread::RequireValidSession() {
  if (Session && TSafeObject::IsValid(Session)) return true;
  SendInvalidRequestReply();
  return false;
}

bool TBaseThread::IsLoggedIn() const { return Session && Session->IsLoggedIn(); }

bool TBaseThread::RequireLogin() {
  if (IsLoggedIn()) return true;
  SendInvalidRequestReply();
  return false;
}

// --- shared pieces of the session requests -----------------------------------------------------------------------

void TBaseThread::ReadClientDetails(bool withSessionId, Cardinal* sessionId) {
  // The order of the reads is the order on the wire, with the session id between the version and
  // the encryption flag. When an id is asked for, sessionId must not be null.
  ClientVersion = FRequest.ReadInt64();
  if (withSessionId) *sessionId = FRequest.ReadCardinal();
  Encrypted = FRequest.ReadBool();
  ClientName = FRequest.ReadText();
  ClientProcess = FRequest.ReadInteger();
}

// Logs the refusal and answers with the code and no body. The user and session id are passed in
// because no session need be bound yet, and MakeLogEntry could then fill in neither.
void TBaseThread::Refuse(Word code, Byte eventType, const String& message, const String& userName,
                         Cardinal sessionId) {
  TServerLogEntry entry = MakeLogEntry(ServerLogWarning, eventType, message);
  entry.UserName = userName;
  entry.SessionId = sessionId;
  LogEvent(entry);
  BeginReply();
  SetResultCode(code);
  SendReply();
}

// Checks the rules in order, and the first that fails decides: if the second of three fails, the
// third isn't looked at. False means the refusal is already built, true that the caller still has
// to reply. The user function is called only for a failing rule that names the user.
bool TBaseThread::Admit(std::initializer_list<TAdmissionRule> rules, Cardinal sessionId,
                        const std::function<String()>& user) {
  for (const TAdmissionRule& rule : rules) {
    if (rule.Passes()) continue;
    Refuse(rule.Code, rule.EventType, rule.Message, rule.NamesUser && user ? user() : String(), sessionId);
    return false;
  }
  return true;
}

void TBaseThread::ReplyEmpty() {
  Reply([](TRemotePacket&) {});
}

void TBaseThread::ReplyConnected() {
  // The connect reply carries the value 3 for clients from this version.
  constexpr Int64 connectValueClientVersion = 42300;
  ZDB_ASSERT(Session != nullptr);  // enforced by HandleConnect, which answers only an added session
  Reply([&](TRemotePacket& out) {
    out.WriteCardinal(Session->SessionId);
    out.WriteInt64(RemoteServerVersion);
    // A client of version 42299 gets the reply without this value, one of 42300 with it. The field
    // is left out, not sent as zero.
    if (ClientVersion >= connectValueClientVersion) out.WriteCardinal(3);
    out.WriteValue("REDORODOZID", 11);
  });
}

// The decrypted block holds a length byte and the name, then a length byte and the password. For
// "bob" and "pw" that is 3, b, o, b, 2, p, w: 7 bytes, with the second length at index 4 and the
// password from index 5. Each length is checked against the block before the bytes it covers are
// read.
void TBaseThread::ReadCredentials(String& userName, String& password) {
  TDataEngine& engine = Server->GetEngine();
  const Cardinal length = FRequest.ReadCardinal();
  std::vector<Byte> block = FRequest.ReadBytes(length);
  // Two bytes are the least possible: both lengths, for an empty name and an empty password.
  if (block.size() != length || block.size() < 2) engine.RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{});
  engine.DecryptBuffer(CipherContext, block.data(), Integer(block.size()));
  const size_t userLength = block[0];
  if (1 + userLength + 1 > block.size()) engine.RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{});
  userName.assign(reinterpret_cast<const char*>(block.data() + 1), userLength);
  const size_t passwordLength = block[1 + userLength];
  if (2 + userLength + passwordLength > block.size()) engine.RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{});
  password.assign(reinterpret_cast<const char*>(block.data() + 2 + userLength), passwordLength);
}

// --- log -------------------------------------------------------------------------------------------------------

TServerLogEntry TBaseThread::MakeLogEntry(Byte category, Byte eventType, const String& message) const {
  TServerLogEntry entry;
  entry.DateTime = Now();
  entry.Category = category;
  entry.EventType = eventType;
  entry.Message = message;
  entry.ClientVersion = ClientVersion;
  entry.ClientAddress = ClientAddress;
  entry.Encrypted = Encrypted;
  // Before a session is bound, entries carry an empty user and session id 0. Session is read here,
  // so the request lock should be held.
  entry.UserName = Session ? Session->UserName : String();
  entry.RequestCode = FRequestCode;
  entry.ThreadId = FThreadId;
  entry.SessionId = Session ? Session->SessionId : 0;
  return entry;
}

void TBaseThread::LogEvent(Byte category, Byte eventType, const String& message) {
  LogEvent(MakeLogEntry(category, eventType, message));
}

// A failure to write the log is reported and swallowed, so it can't break the request being
// logged.
void TBaseThread::LogEvent(const TServerLogEntry& entry) {
  try {
    Server->LogEvent(entry);
  } catch (...) {
    ReportUnthrowable("Internal error writing the server log");
  }
}

// The prefix opens the bracket that is closed here: "Internal error [" with "disk full" gives
// "Internal error [disk full]". A null error stands for an exception not derived from
// std::exception.
void TBaseThread::LogInternalError(const char* prefix, const std::exception* error) {
  LogEvent(ServerLogError, ServerEventRequestError,
           String(prefix) + (error ? error->what() : "Unknown exception") + "]");
}
