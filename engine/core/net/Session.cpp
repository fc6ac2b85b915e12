#include "engine/core/net/Session.h"

#include <algorithm>
#include <cstring>

#include "engine/core/DataEngine.h"
#include "engine/core/net/PingThread.h"
#include "engine/core/net/RemoteTransport.h"
#include "engine/core/net/RequestCodes.h"
#include "engine/core/sys/SysWrappers.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

}  // namespace
}  // namespace detail

// --- passwords ------------------------------------------------------------------------------

void TDataPassword::SetPassword(const String& text) {
  TDataEngine* engine = Session ? Session->GetEngine() : Engine();
  Password = detail::ShortText(text);
  Digest = MD5DigestOfString(Password);
  Cipher = engine->InitCrypto(Digest.data(), static_cast<Integer>(Digest.size()));
}

bool TDataPassword::MatchesDigest(const Byte* encryptedDigest) {
  TDataEngine* engine = Session ? Session->GetEngine() : Engine();
  TMD5Digest copy;
  std::memcpy(copy.data(), encryptedDigest, copy.size());
  engine->DecryptBuffer(Cipher, copy.data(), static_cast<Integer>(copy.size()));
  return SameDigest(copy, Digest);
}

void TDataPassword::Assign(const TDataPassword& other) {
  Password = other.Password;
  Digest = other.Digest;
  Cipher = other.Cipher;
}

// --- the session ----------------------------------------------------------------------------

TDataSession::TDataSession(TDataEngine* engine) : FEngine(engine ? engine : Engine()) {
  FPrivateDir = GetTempDirectory();
}

TDataSession::~TDataSession() {
  // The ping thread works on this session: it goes first.
  StopPing();
  FreeDatabases();
  TriggerSessionComponent.reset();
  if (FRemote) {
    try {
      Disconnect();
    } catch (...) {
      // The connection goes with the session either way.
    }
  } else {
    RemoveAllPasswords();
  }
}

String TDataSession::GetPrivateDir() const {
  if (!FPrivateDir.empty()) return FPrivateDir;
  return IncludeTrailingPathDelimiter(Trim(GetCurrentDir()));
}

void TDataSession::SetPrivateDir(const String& value) {
  if (value.empty()) {
    FPrivateDir.clear();
    return;
  }
  const String dir = detail::ShortText(IncludeTrailingPathDelimiter(Trim(value)));
  if (dir != FPrivateDir) FPrivateDir = dir;
}

void TDataSession::SettingChanged() {
  if (FRemote && LoggedIn) SendSessionParams();
}

void TDataSession::SetProgressSteps(Word value) {
  if (value == FProgressSteps) return;
  FProgressSteps = value;
  SettingChanged();
}

void TDataSession::SetForceBufferFlush(bool value) {
  if (value == FForceBufferFlush) return;
  FForceBufferFlush = value;
  SettingChanged();
}

void TDataSession::SetStrictChangeDetection(bool value) {
  if (value == FStrictChangeDetection) return;
  FStrictChangeDetection = value;
  SettingChanged();
}

void TDataSession::SetLockRetryCount(Byte value) {
  if (value == FLockRetryCount) return;
  FLockRetryCount = value;
  SettingChanged();
}

void TDataSession::SetLockWaitTime(Word value) {
  if (value == FLockWaitTime) return;
  FLockWaitTime = value;
  SettingChanged();
}

void TDataSession::SetLockProtocol(TLockProtocol value) {
  if (value == FLockProtocol) return;
  FLockProtocol = value;
  SettingChanged();
}

void TDataSession::SetRemote(bool value) {
  if (!Connected) FRemote = value;
}

void TDataSession::SetRemoteEncryption(bool value) {
  if (!Connected) FRemoteEncryption = value;
}

void TDataSession::SetRemoteEncryptionPassword(const String& value) {
  if (!Connected) FRemoteEncryptionPassword = detail::ShortText(value);
}

void TDataSession::SetRemoteCompression(Byte value) { FRemoteCompression = std::min<Byte>(value, 9); }

String TDataSession::GetServerText() const {
  if (!FRemote) return String();
  return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}

// --- passwords ---------------------------------------------------------------------------------

void TDataSession::RemoteRequest(Word code, const String* text) {
  TSessionLock lock(*this);
  EnsureConnected();
  SetRequestCode(code);
  ClearRequest();
  if (text) FRequest.WriteText(*text);
  FinishAndExchange();
}

void TDataSession::AddPassword(const String& text) {
  if (FRemote) {
    RemoteRequest(REQUEST_ADDPASSWORD, &text);
    return;
  }
  if (text.empty() || HasPassword(text)) return;
  auto reused = std::find_if(FRemovedPasswords.begin(), FRemovedPasswords.end(),
                             [&](const TDataPassword* p) { return p->Matches(text); });
  if (reused != FRemovedPasswords.end()) {
    FPasswords.push_back(*reused);
    FRemovedPasswords.erase(reused);
    return;
  }
  auto entry = std::make_unique<TDataPassword>(this);
  entry->SetPassword(text);
  FPasswords.push_back(entry.get());
  FPasswordStore.push_back(std::move(entry));
}

void TDataSession::RemovePassword(const String& text) {
  if (FRemote) {
    RemoteRequest(REQUEST_DELPASSWORD, &text);
    return;
  }
  auto it = std::find_if(FPasswords.begin(), FPasswords.end(), [&](const TDataPassword* p) { return p->Matches(text); });
  if (it == FPasswords.end()) return;
  FRemovedPasswords.push_back(*it);
  FPasswords.erase(it);
}

void TDataSession::RemoveAllPasswords() {
  if (FRemote) {
    RemoteRequest(REQUEST_DELALLPASSWORDS, nullptr);
    return;
  }
  FRemovedPasswords.insert(FRemovedPasswords.end(), FPasswords.begin(), FPasswords.end());
  FPasswords.clear();
}

TDataPassword* TDataSession::FindPassword(const String& text) const {
  for (TDataPassword* p : FPasswords)
    if (p->Matches(text)) return p;
  return nullptr;
}

TDataPassword* TDataSession::FindPasswordForDigest(const Byte* encryptedDigest) const {
  for (TDataPassword* p : FPasswords)
    if (p->MatchesDigest(encryptedDigest)) return p;
  return nullptr;
}

// --- lock ------------------------------------------------------------------------------------------

void TDataSession::Lock() {
  FSessionLock.Enter();
  ++FLockDepth;
}

void TDataSession::Unlock() {
  ZDB_ASSERT(FLockDepth > 0);  // an unlock without its lock
  if (FLockDepth <= 0) return;
  // An outer exchange may still be reading the reply: only the last release may cut the buffers.
  if (FLockDepth == 1) {
    FRequest.Shrink();
    FReply.Shrink();
  }
  --FLockDepth;
  FSessionLock.Leave();
}

// --- request and reply -------------------------------------------------------------------------------

TPacketCodecSettings TDataSession::GetCodecSettings() {
  TPacketCodecSettings settings;
  settings.Digest = FEngine->SignatureDigest;
  settings.AskedLevel = FRemoteCompression;
  settings.PeerVersion = ServerVersion;
  settings.Compression = &FEngine->GetCompressionHooks();
  settings.CipherHooks = &FEngine->GetCipherHooks();
  settings.Cipher = FRemoteEncryption && !Handshaking ? &Cipher : nullptr;
  settings.MaxDecodedSize = FEngine->MaxReplySize;
  return settings;
}

void TDataSession::FinishRequest() { FRequest.Finish(GetCodecSettings()); }

void TDataSession::DecodeReply() { FReply.Decode(GetCodecSettings()); }

void TDataSession::CheckReply() {
  const Word code = GetReplyCode();
  if (code == 0) return;
  // A callback is not a failure body; an exchange that does not expect one fails plainly.
  // The server still waits for the callback's answer and holds the real reply: only a fresh
  // connection keeps the next exchange from reading it.
  if (code == ZDB_REMOTECALLBACK) {
    Disconnect();
    FEngine->RaiseError(code, TEngineErrorContext{.Server = GetServerText()});
  }
  RaiseReplyError();
}

void TDataSession::RaiseReplyError() {
  const Word code = GetReplyCode();
  TEngineErrorContext context = ReadFailureBody(FReply, ServerVersion);
  context.Server = GetServerText();
  FEngine->RaiseError(code, context);
}

// --- standard exchange -----------------------------------------------------------------------------------

void TDataSession::FinishAndExchange() {
  FinishRequest();
  SendAndReceive();
  CheckReply();
}

void TDataSession::FinishAndExchange(const std::function<void(const String& text, Word percent)>& onProgress,
                                     const std::function<void(const String& text)>& onMessage) {
  FinishRequest();
  Word kind = 0;
  SendAndReceive(kind);
  while (GetReplyCode() == ZDB_REMOTECALLBACK && (kind == 4 || kind == 5)) {
    TRemotePacket& reply = GetReply();
    const String text = reply.ReadText();
    if (kind == 4) {
      const Word percent = reply.ReadWord();
      onProgress(text, percent);
    } else {
      onMessage(text);
    }
    kind = 0;
    WaitReply(kind);
  }
  CheckReply();
}

void TDataSession::SendSessionParams() {
  TSessionLock lock(*this);
  EnsureConnected();
  SetRequestCode(REQUEST_SESSIONPARAMS);
  ClearRequest();
  FRequest.WriteBool(FForceBufferFlush);
  FRequest.WriteBool(FStrictChangeDetection);
  FRequest.WriteByte(FLockRetryCount);
  FRequest.WriteWord(FLockWaitTime);
  FRequest.WriteByte(FLockProtocol);
  FRequest.WriteWord(FProgressSteps);
  FinishAndExchange();
}

// --- handlers -------------------------------------------------------------------------------------------

void TDataSession::SetPasswordHandler(TSessionPasswordHandler h) { FOnPassword = std::move(h); }

bool TDataSession::DoLogin() {
  if (!FOnLogin) return false;
  String user = RemoteUser;
  String password = RemotePassword;
  const bool result = FOnLogin(user, password);
  RemoteUser = detail::ShortText(user);
  RemotePassword = detail::ShortText(password);
  return result;
}

void TDataSession::DoTimeout(bool& stayConnected) {
  if (FOnTimeout) FOnTimeout(stayConnected);
}

void TDataSession::DoSendProgress(Integer bytes, Integer percent) {
  if (FOnSendProgress && !PingPending) FOnSendProgress(bytes, percent);
}

void TDataSession::DoReceiveProgress(Integer bytes, Integer percent) {
  if (FOnReceiveProgress && !PingPending) FOnReceiveProgress(bytes, percent);
}

void TDataSession::DoTrace(const TRemoteTraceRecord& record) {
  if (!RemoteTrace || !FOnTrace) return;
  try {
    const TRemoteTraceRecord copy = record;
    FOnTrace(copy);
  } catch (...) {
    // A failing trace handler must not break the request it traces.
  }
}

void TDataSession::DoReconnect(bool& doContinue, bool& stopAsking) {
  if (FOnReconnect) FOnReconnect(doContinue, stopAsking);
}

String TDataSession::DoResolveDatabase(const String& databaseName) {
  String directory;
  if (FOnResolveDatabase) FOnResolveDatabase(databaseName, directory);
  return detail::ShortText(directory);
}

Cardinal TDataSession::DoGetDatabaseRights(const String& databaseName) {
  return FOnDatabaseRights ? FOnDatabaseRights(databaseName) : 0;
}

void TDataSession::DoCheckRight(const String& databaseName, Integer right) {
  if (FOnCheckRight) FOnCheckRight(databaseName, right);
}

bool TDataSession::DoPassword() { return FOnPassword ? FOnPassword() : false; }

void TDataSession::DoProcedureProgress(const String& status, Word percent, bool& abort) {
  if (FOnProcedureProgress) FOnProcedureProgress(status, percent, abort);
}

void TDataSession::SetInTrigger(bool flag) {
  if (Trusted == flag) return;
  if (flag) {
    FSavedOnPassword = FOnPassword;
  } else {
    FOnPassword = std::move(FSavedOnPassword);
    FSavedOnPassword = nullptr;
  }
  Trusted = flag;
}

// --- free routines and the engine's session factory ------------------------------------------------------

bool HidePathsForSession(const TDataSession* session) {
  return session && session->GetEngine()->ServerEngine && !session->Trusted;
}

void RunServerProcedure(TDataSession* session, const String& procedureName, const TParamBlock& params,
                        TParamBlock& results) {
  session->GetEngine()->DoServerProcedure(session, procedureName, params, results);
}

TDataSession* TDataEngine::CreateSession() {
  auto session = std::make_unique<TDataSession>(this);
  AddSession(session.get(), [](TDataSession* s) { delete s; });
  return session.release();
}
