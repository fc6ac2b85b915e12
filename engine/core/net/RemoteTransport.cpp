#include "engine/core/net/RemoteTransport.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/os/OsError.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"

namespace detail {
namespace {

Cardinal ElapsedSince(uint64_t start) { return static_cast<Cardinal>(OsGetTickCount64() - start); }

}  // namespace
}  // namespace detail

String GetRemoteClientName() {
  String name = OsGetComputerName();
  if (name.size() > 15) name.resize(15);
  return name + std::to_string(OsGetProcessId());
}

// --- socket -------------------------------------------------------------------------------------

void TDataSocket::SocketError(const char* text) {
  if (FEngine) FEngine->LastSocketError = static_cast<Integer>(OsGetLastError());
  throw ESocketError(text);
}

void TDataSocket::Open(Integer timeoutMs) {
  const String target = Host.empty() ? Address : Host;
  if (target.empty()) SocketError("No address specified");
  Integer port = Port;
  if (!Service.empty() && !OsResolveService(Service, port)) SocketError();
  if (port <= 0 || port > 65535) SocketError();
  std::string dotted;
  if (!OsResolveHost(target, dotted)) SocketError();
  if (!FSocket.Connect(dotted, static_cast<uint16_t>(port), timeoutMs)) SocketError();
  FSocket.SetNoDelay(true);
}

void TDataSocket::Close() { FSocket.Close(); }

Integer TDataSocket::SendBuf(const void* buffer, Integer count, Integer timeoutMs) {
  const int64_t n = FSocket.SendWithin(buffer, static_cast<size_t>(count), timeoutMs);
  if (n < 0) SocketError();
  return static_cast<Integer>(n);
}

Integer TDataSocket::ReceiveBuf(void* buffer, Integer count, Integer timeoutMs) {
  const int64_t n = FSocket.ReceiveWithin(buffer, static_cast<size_t>(count), timeoutMs);
  if (n == OsSocket::ReceiveTimedOut) return -1;
  if (n < 0) SocketError();
  return static_cast<Integer>(n);
}

bool TDataSocket::WaitReadable(Integer milliseconds) {
  const int r = FSocket.WaitReadable(milliseconds);
  if (r < 0) SocketError();
  return r == 1;
}

// --- connecting -------------------------------------------------------------------------------------

void TRemoteLink::OpenSocket() {
  FSocket = std::make_unique<TDataSocket>(FEngine);
  FSocket->Host = RemoteHost;
  FSocket->Address = RemoteAddress;
  FSocket->Port = RemotePort;
  FSocket->Service = RemoteService;
  FSocket->Open(GetTimeoutPeriod());
}

void TRemoteLink::Connect() {
  if (Connected) return;
  StopAsking = false;
  SessionId = 0;
  ServerVersion = 0;
  ServerConnectValue = 0;
  const uint64_t start = OsGetTickCount64();
  try {
    OpenSocket();
    Connected = true;
    TraceEvent(0, detail::ElapsedSince(start));
    // The login always uses the cipher, whether or not packets are encrypted.
    KeyDigest = MD5DigestOfString(FRemoteEncryptionPassword);
    Cipher = FEngine->InitCrypto(KeyDigest.data(), static_cast<Integer>(KeyDigest.size()));
  } catch (...) {
    Disconnect();
    FEngine->RaiseError(ZDB_REMOTECONNECT, TEngineErrorContext{.Server = GetServerText()});
  }
  Handshaking = true;
  TScopeExit handshakeDone([this] { Handshaking = false; });
  SendConnectParams();
}

void TRemoteLink::SendConnectParams() {
  TSessionLock lock(*this);
  SetRequestCode(REQUEST_CONNECTPARAMS);
  ClearRequest();
  FRequest.WriteInt64(RemoteClientVersion);
  FRequest.WriteBool(FRemoteEncryption);
  FRequest.WriteText(GetRemoteClientName());
  FRequest.WriteCardinal(RemoteClientTag);
  FinishRequest();
  PostRequest();
  Word kind = 0;
  WaitReply(kind);
  const Word code = GetReplyCode();
  if (code != 0) {
    Disconnect();
    FEngine->RaiseError(code, TEngineErrorContext{.Server = GetServerText()});
  }
  SessionId = FReply.ReadCardinal();
  ServerVersion = FReply.ReadInt64();
  ServerConnectValue = ServerVersion >= ConnectValueVersion ? FReply.ReadCardinal() : 0;
  FReply.ReadText();  // the server's fixed greeting
}

void TRemoteLink::Login() {
  {
    TSessionLock lock(*this);
    Integer attempts = 0;
    for (;;) {
      bool ready = !RemoteUser.empty() && !RemotePassword.empty();
      if (!ready) ready = DoLogin();
      if (!ready) {
        const String user = RemoteUser;
        Disconnect();
        FEngine->RaiseError(ZDB_REMOTEINVLOGIN, TEngineErrorContext{.Server = GetServerText(), .User = user});
      }
      const size_t userLength = std::min<size_t>(RemoteUser.size(), 255);
      const size_t passwordLength = std::min<size_t>(RemotePassword.size(), 255);
      std::vector<Byte> block((userLength + passwordLength + 2 + 7) / 8 * 8, 0);
      block[0] = static_cast<Byte>(userLength);
      std::memcpy(block.data() + 1, RemoteUser.data(), userLength);
      block[1 + userLength] = static_cast<Byte>(passwordLength);
      std::memcpy(block.data() + 2 + userLength, RemotePassword.data(), passwordLength);
      FEngine->EncryptBuffer(Cipher, block.data(), static_cast<Integer>(block.size()));
      SetRequestCode(REQUEST_LOGIN);
      ClearRequest();
      FRequest.WriteCardinal(static_cast<Cardinal>(block.size()));
      FRequest.WriteValue(block.data(), static_cast<Cardinal>(block.size()));
      FinishRequest();
      PostRequest();
      Word kind = 0;
      WaitReply(kind);
      const Word code = GetReplyCode();
      if (code == 0) {
        LoggedIn = true;
        break;
      }
      const String user = RemoteUser;
      if (code == ZDB_REMOTEINVLOGIN) {
        RemoteUser.clear();
        RemotePassword.clear();
        if (++attempts < 3) continue;
      }
      Disconnect();
      FEngine->RaiseError(code, TEngineErrorContext{.Server = GetServerText(), .User = user});
    }
  }
  // Outside the lock: replacing a running ping thread waits for it, and it takes the lock.
  StartPing();
}

void TRemoteLink::Logout() {
  if (!LoggedIn) return;
  StopPing();
  TSessionLock lock(*this);
  try {
    EnsureConnected();
    SetRequestCode(REQUEST_LOGOUT);
    ClearRequest();
    FinishRequest();
    PostWithRetry();
  } catch (...) {
    // The server ends a session it can no longer reach as a dead one.
  }
  LoggedIn = false;
  try {
    Disconnect();
  } catch (...) {
    // The session is over here whatever the socket says.
  }
}

void TRemoteLink::RunCallbackHandler(bool& failed, const std::function<void()>& handler) {
  TScopeExit failure([&] {
    failed = true;
    Disconnect();
  });
  handler();
  failure.Dismiss();
}

void TRemoteLink::Disconnect() {
  if (Connected) {
    if (FSocket) FSocket->Close();
    TraceEvent(2, 0);
    Connected = false;
  }
  FSocket.reset();
  FCarry.clear();
}

// --- reconnecting ---------------------------------------------------------------------------------

void TRemoteLink::EnsureConnected() {
  if (Connected || FExchange) return;
  Reconnect();
}

void TRemoteLink::Reconnect() {
  if (StopAsking) Abort();
  if (FOnReconnect) {
    bool doContinue = true;
    bool stopAsking = StopAsking;
    DoReconnect(doContinue, stopAsking);
    StopAsking = stopAsking;
    if (!doContinue) Abort();
    StopAsking = false;
  }
  ReopenConnection();
}

void TRemoteLink::ReopenConnection() {
  if (!Connected) {
    const uint64_t start = OsGetTickCount64();
    try {
      OpenSocket();
      Connected = true;
    } catch (...) {
      Disconnect();
      FEngine->RaiseError(ZDB_REMOTECONNECT, TEngineErrorContext{.Server = GetServerText()});
    }
    TraceEvent(1, detail::ElapsedSince(start));
  }
  Handshaking = true;
  TScopeExit handshakeDone([this] { Handshaking = false; });
  SendReconnect();
}

void TRemoteLink::SendReconnect() {
  // The request being retried waits here and goes out again afterwards.
  {
    TRemotePacket saved = FRequest;
    TScopeExit restore([this, &saved] { FRequest = std::move(saved); });
    SetRequestCode(REQUEST_RECONNECT);
    ClearRequest();
    FRequest.WriteInt64(RemoteClientVersion);
    FRequest.WriteCardinal(SessionId);
    FRequest.WriteBool(FRemoteEncryption);
    FRequest.WriteText(GetRemoteClientName());
    FRequest.WriteCardinal(RemoteClientTag);
    FinishRequest();
    PostRequest();
    Word kind = 0;
    WaitReply(kind);
  }
  const Word code = GetReplyCode();
  if (code != 0) {
    Disconnect();
    FEngine->RaiseError(code, TEngineErrorContext{.Server = GetServerText()});
  }
}

// --- sending and receiving ------------------------------------------------------------------------------

bool TRemoteLink::WaitReadable(Integer milliseconds) { return FSocket && FSocket->WaitReadable(milliseconds); }

bool TRemoteLink::SendRequest() {
  try {
    const uint64_t start = OsGetTickCount64();
    DoSendProgress(0, 0);
    const Cardinal total = FRequest.Length();
    Cardinal sent = 0;
    Integer lastPercent = 0;
    while (FSocket && FSocket->GetConnected() && sent < total) {
      const Cardinal chunk = std::min(total - sent, RemoteChunkSize);
      // A peer that stops reading must not hold the client in send for ever.
      const Integer n = FSocket->SendBuf(FRequest.Data() + sent, static_cast<Integer>(chunk), GetTimeoutPeriod());
      if (n <= 0) break;
      sent += static_cast<Cardinal>(n);
      const Integer percent = static_cast<Integer>(uint64_t(sent) * 100 / total);
      if (percent >= lastPercent + GetProgressStep()) {
        DoSendProgress(static_cast<Integer>(sent), percent);
        lastPercent = percent;
      }
    }
    if (sent < total) return false;
    DoSendProgress(static_cast<Integer>(total), 100);
    TraceEvent(3, detail::ElapsedSince(start));
    return true;
  } catch (const Exception&) {
    // Socket and engine failures mean the request did not go; the caller reconnects or reports.
    return false;
  }
}

void TRemoteLink::PostRequest() {
  if (SendRequest()) return;
  Disconnect();
  FEngine->RaiseError(ZDB_REMOTECOMMLOST, TEngineErrorContext{.Server = GetServerText()});
}

void TRemoteLink::PostWithRetry() {
  try {
    PostRequest();
    return;
  } catch (const Exception&) {
    // Once more on a new connection; a failure that lasts is thrown from there. Anything else
    // (memory, a fault of ours) is no lost connection and goes to the caller as it is.
  }
  Reconnect();
  PostRequest();
}

Integer TRemoteLink::ReceiveUntil(Cardinal until, Cardinal& received, Cardinal total, Integer& lastPercent,
                                   uint64_t deadline) {
  // Every receive waits one whole period: the same time-out each time costs the socket no change
  // of setting, and a reply dripped byte by byte still ends at the deadline.
  const Integer period = GetTimeoutPeriod();
  while (received < until) {
    if (!FSocket || !FSocket->GetConnected()) return 2;
    if (OsGetTickCount64() >= deadline) return 2;
    const size_t room = FReply.ReceiveRoom(received, until);
    if (room == 0) return 2;
    // Whatever has come is taken at once, the start of a next packet included.
    const Cardinal chunk = static_cast<Cardinal>(std::min<size_t>(RemoteChunkSize, room));
    const Integer n = FSocket->ReceiveBuf(FReply.Data() + received, static_cast<Integer>(chunk), period);
    if (n < 0) {
      if (OsGetTickCount64() >= deadline) return 2;
      // A reply that stops halfway: the user decides whether to wait on.
      if (!FOnTimeout) return 2;
      bool stayConnected = false;
      DoTimeout(stayConnected);
      if (!stayConnected) return 3;
      continue;
    }
    if (n == 0) return 2;
    received += static_cast<Cardinal>(n);
    if (total > 0) {
      const Integer percent = static_cast<Integer>(uint64_t(std::min(received, total)) * 100 / total);
      if (percent >= lastPercent + GetProgressStep()) {
        DoReceiveProgress(static_cast<Integer>(std::min(received, total)), percent);
        lastPercent = percent;
      }
    }
  }
  return 1;
}

Integer TRemoteLink::ReceiveResponse() {
  try {
    if (!FSocket || !FSocket->GetConnected()) return 2;
    // The trace's duration includes the wait for the first byte.
    const uint64_t start = OsGetTickCount64();
    const Integer period = GetTimeoutPeriod();
    Cardinal received = 0;
    if (!FCarry.empty()) {
      received = static_cast<Cardinal>(FCarry.size());
      if (FReply.ReceiveRoom(0, received) < received) return 2;
      std::memcpy(FReply.Data(), FCarry.data(), received);
      FCarry.clear();
    } else {
      // One receive waits for the reply and takes what has come of it.
      const size_t room = FReply.ReceiveRoom(0, RemoteHeaderSize);
      const Integer n = FSocket->ReceiveBuf(FReply.Data(), static_cast<Integer>(std::min<size_t>(room, RemoteChunkSize)),
                                            period);
      if (n < 0) return 0;
      if (n == 0) return 2;
      received = static_cast<Cardinal>(n);
    }
    // From the first byte on, the whole reply gets four periods.
    const uint64_t deadline = OsGetTickCount64() + uint64_t(period) * 4;
    DoReceiveProgress(0, 0);
    Integer lastPercent = 0;
    // TCP may split the digest and the length like any other bytes.
    Integer result = ReceiveUntil(16, received, 0, lastPercent, deadline);
    if (result != 1) return result;
    static const TMD5Digest defaultDigest = MD5DigestOfString(DefaultSignature);
    TMD5Digest digest;
    std::memcpy(digest.data(), FReply.Data(), digest.size());
    if (!SameDigest(digest, FEngine->GetOptions().SignatureDigest) && !SameDigest(digest, defaultDigest)) return 2;
    result = ReceiveUntil(20, received, 0, lastPercent, deadline);
    if (result != 1) return result;
    const Cardinal total = LoadU32(FReply.Data() + 16);
    if (total < RemoteHeaderSize || total % 8 != 0 || total > MaxRemotePacketSize) return 2;
    if (total > FEngine->GetLimits().MaxReplySize) {
      // Refused unread: the rest of the stream goes with the connection.
      Disconnect();
      return 4;
    }
    result = ReceiveUntil(total, received, total, lastPercent, deadline);
    if (result != 1) return result;
    // Bytes behind this reply begin the next one (the server sends some callbacks unasked).
    if (received > total) FCarry.assign(FReply.Data() + total, FReply.Data() + received);
    DoReceiveProgress(static_cast<Integer>(total), 100);
    try {
      DecodeReply();
    } catch (const EZDBEngineError& e) {
      // A sound frame whose body was refused (too large, bad deflate data) leaves the stream in
      // step; a frame that contradicts itself does not.
      if (e.EngineErrorCode == ZDB_UNCOMPRESS && FReply.Header().BodyLength <= total - RemoteHeaderSize) return 4;
      throw;
    }
    TraceEvent(4, detail::ElapsedSince(start));
    return 1;
  } catch (const Exception&) {
    // A socket failure or a frame that contradicts itself: the stream is lost either way.
    return 2;
  }
}

void TRemoteLink::WaitReply(Word& kind) {
  // Answering a callback reuses the request buffer: the request itself comes back afterwards,
  // so that a retry resends it and cursors still see its header.
  std::optional<TRemotePacket> original;
  TScopeExit restore([&] {
    if (original) FRequest = std::move(*original);
  });

  Integer passwordCallbacks = 0;
  for (;;) {
    const Integer result = ReceiveResponse();
    if (result == 0) {
      if (!FOnTimeout) {
        Disconnect();
        FEngine->RaiseError(ZDB_REMOTECOMMLOST, TEngineErrorContext{.Server = GetServerText()});
      }
      bool stayConnected = false;
      DoTimeout(stayConnected);
      if (stayConnected) continue;
      Disconnect();
      Abort();
    }
    if (result == 3) {
      Disconnect();
      Abort();
    }
    if (result == 4) FEngine->RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{.Server = GetServerText()});
    if (result != 1) {
      Disconnect();
      FEngine->RaiseError(ZDB_REMOTECOMMLOST, TEngineErrorContext{.Server = GetServerText()});
    }
    if (GetReplyCode() != ZDB_REMOTECALLBACK) {
      kind = 0;  // the final reply: callers loop on the kind of the last callback
      return;
    }
    kind = FReply.ReadWord();
    Byte answer = 0;
    if (kind == 0) {
      // Progress callbacks may go on as long as the work does; password questions may not.
      if (++passwordCallbacks > MaxPasswordCallbacks) {
        Disconnect();
        FEngine->RaiseError(ZDB_REMOTECOMMLOST, TEngineErrorContext{.Server = GetServerText()});
      }
      answer = FSession.DoPassword() ? 1 : 0;
    } else if (kind == 7) {
      const String status = FReply.ReadText();
      const Word percent = FReply.ReadWord();
      bool abort = FReply.ReadBool();
      FSession.DoProcedureProgress(status, percent, abort);
      answer = abort ? 1 : 0;
    } else {
      return;  // the cursor's callback loop answers the other kinds
    }
    if (!original) original.emplace(FRequest);
    ++AnsweredCallbacks;
    SetRequestCode(REQUEST_CALLBACKRESPONSE);
    ClearRequest();
    FRequest.WriteByte(answer);
    FinishRequest();
    PostRequest();
  }
}

void TRemoteLink::SendAndReceive() {
  Word kind = 0;
  SendAndReceive(kind);
}

void TRemoteLink::SendAndReceive(Word& kind) {
  if (FExchange) {
    FExchange(*this);
    DecodeReply();
    return;
  }
  try {
    PostRequest();
    WaitReply(kind);
    return;
  } catch (const EZDBEngineError& e) {
    // A refused reply came whole; sending again would only bring it back.
    if (e.EngineErrorCode == ZDB_UNCOMPRESS) throw;
  } catch (...) {
    // The silent abort too: the failure table retries every failure once.
  }
  // Whatever the old connection still carries belongs to the failed attempt.
  Disconnect();
  Reconnect();
  PostRequest();
  WaitReply(kind);
}
