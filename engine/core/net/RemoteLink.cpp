/*
 * Turns a link's settings into packets, runs the standard exchange with the server and passes
 * events on to the application's handlers. A request takes the session lock, connects, sets its
 * code, clears the packet, writes its items and calls FinishAndExchange, as SendSessionParams
 * shows. That call encodes the request, waits for the reply and raises an engine error for a reply
 * code other than 0, so callers go on to read a good reply. Encoding and decoding both take their
 * settings from GetCodecSettings.
 */
#include "engine/core/net/RemoteLink.h"

#include <algorithm>

#include "engine/core/DataEngine.h"
#include "engine/core/net/PingThread.h"
#include "engine/core/net/RemoteTransport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/Assert.h"

namespace detail {
namespace {

// Keeps the first 255 characters: a text of 300 loses its last 45 without an error.
String ShortText(const String& text) { return text.size() > 255 ? text.substr(0, 255) : text; }

}  // namespace
}  // namespace detail

// The codec settings and the error paths use the engine without a null check, so it must be given
// and must outlive the link.
TRemoteLink::TRemoteLink(TDataSession& session, TDataEngine* engine) : FSession(session), FEngine(engine) {}

// The socket and the ping thread are complete types here.
TRemoteLink::~TRemoteLink() = default;

bool TRemoteLink::IsRemote() const { return FSession.GetRemote(); }

Integer TRemoteLink::GetProgressStep() const { return FSession.GetOptions().ProgressStep(); }

// --- settings -------------------------------------------------------------------------------------

void TRemoteLink::SetRemoteEncryption(bool value) {
  // Ignored without an error while connected, so both ends keep the encryption the connection
  // began with.
  if (!Connected) FRemoteEncryption = value;
}

void TRemoteLink::SetRemoteEncryptionPassword(const String& value) {
  if (!Connected) FRemoteEncryptionPassword = detail::ShortText(value);
}

// Levels above 9 become 9. Unlike the encryption settings this may change while connected, as the
// level is read anew for each packet.
void TRemoteLink::SetRemoteCompression(Byte value) { FRemoteCompression = std::min<Byte>(value, 9); }

String TRemoteLink::GetServerText() const {
  if (!IsRemote()) return String();
  return RemoteHost.empty() ? RemoteAddress : RemoteHost;
}


// --- request and reply -------------------------------------------------------------------------------

TPacketCodecSettings TRemoteLink::GetCodecSettings() {
  // Built afresh for each packet, so a change in server version, compression or handshake state
  // counts from the next one.
  TPacketCodecSettings settings;
  settings.Digest = FEngine->GetOptions().SignatureDigest;
  settings.AskedLevel = FRemoteCompression;
  settings.PeerVersion = ServerVersion;
  settings.Compression = &FEngine->GetCompressionHooks();
  settings.CipherHooks = &FEngine->GetCipherHooks();
  // Handshake packets get no cipher even with encryption on. The pointer is to the link's own
  // cipher, so the settings must not outlive the link.
  settings.Cipher = FRemoteEncryption && !Handshaking ? &Cipher : nullptr;
  settings.MaxDecodedSize = FEngine->GetLimits().MaxReplySize;
  return settings;
}

void TRemoteLink::FinishRequest() { FRequest.Finish(GetCodecSettings()); }

void TRemoteLink::DecodeReply() { FReply.Decode(GetCodecSettings()); }

void TRemoteLink::CheckReply() {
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

void TRemoteLink::RaiseReplyError() {
  const Word code = GetReplyCode();
  // Reads the failure items off the reply, in the layout of the server's version; the server's
  // name is then filled in from the link's own settings.
  TEngineErrorContext context = ReadFailureBody(FReply, ServerVersion);
  context.Server = GetServerText();
  FEngine->RaiseError(code, context);
}

// --- standard exchange -----------------------------------------------------------------------------------

void TRemoteLink::FinishAndExchange() {
  FinishRequest();
  SendAndReceive();
  CheckReply();
}

void TRemoteLink::FinishAndExchange(const std::function<void(const String& text, Word percent)>& onProgress,
                                     const std::function<void(const String& text)>& onMessage) {
  FinishRequest();
  Word kind = 0;
  SendAndReceive(kind);
  // Kind 4 carries a text and a percentage, kind 5 only a text. Replies of kind 4, kind 5 and then
  // code 0 call each handler once and end normally; a callback of another kind leaves the loop and
  // CheckReply disconnects. Both handlers must be set, since calling an empty std::function
  // throws.
  while (GetReplyCode() == ZDB_REMOTECALLBACK && (kind == 4 || kind == 5)) {
    TRemotePacket& reply = GetReply();
    const String text = reply.ReadText();
    if (kind == 4) {
      const Word percent = reply.ReadWord();
      onProgress(text, percent);
    } else {
      onMessage(text);
    }
    // Reset so that the kind of the last callback can't be taken for that of the next reply.
    kind = 0;
    WaitReply(kind);
  }
  CheckReply();
}

void TRemoteLink::SendSessionParams() {
  const TSessionOptions& options = FSession.GetOptions();
  TSessionLock lock(*this);
  EnsureConnected();
  SetRequestCode(REQUEST_SESSIONPARAMS);
  ClearRequest();
  FRequest.WriteBool(options.ForceBufferFlush);
  FRequest.WriteBool(options.StrictChangeDetection);
  FRequest.WriteByte(options.LockRetryCount);
  FRequest.WriteWord(options.LockWaitTime);
  FRequest.WriteByte(options.LockProtocol);
  FRequest.WriteWord(options.ProgressSteps);
  FinishAndExchange();
}


bool TRemoteLink::DoLogin() {
  if (!FOnLogin) return false;
  String user = RemoteUser;
  String password = RemotePassword;
  // The handler edits copies, so one that throws leaves the stored login alone. Once it returns,
  // the texts are stored even if the result is false.
  const bool result = FOnLogin(user, password);
  RemoteUser = detail::ShortText(user);
  RemotePassword = detail::ShortText(password);
  return result;
}

void TRemoteLink::DoTimeout(bool& stayConnected) {
  // Without a handler the caller's own value of stayConnected decides.
  if (FOnTimeout) FOnTimeout(stayConnected);
}

void TRemoteLink::DoSendProgress(Integer bytes, Integer percent) {
  // OnPingTimer sets PingPending before it wakes the ping thread, so a ping never shows as
  // progress; a request that runs while a ping is waiting shows none either.
  if (FOnSendProgress && !PingPending) FOnSendProgress(bytes, percent);
}

void TRemoteLink::DoReceiveProgress(Integer bytes, Integer percent) {
  if (FOnReceiveProgress && !PingPending) FOnReceiveProgress(bytes, percent);
}

void TRemoteLink::DoTrace(const TRemoteTraceRecord& record) {
  if (!RemoteTrace || !FOnTrace) return;
  try {
    // Copied inside the try block, so a failure to copy is swallowed like one in the handler.
    const TRemoteTraceRecord copy = record;
    FOnTrace(copy);
  } catch (...) {
    // A failing trace handler must not break the request it traces.
  }
}

void TRemoteLink::DoReconnect(bool& doContinue, bool& stopAsking) {
  // With no handler both flags keep the values the caller set, which are therefore the defaults.
  if (FOnReconnect) FOnReconnect(doContinue, stopAsking);
}

