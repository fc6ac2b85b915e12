#pragma once
// A remote session's connection: where the server is and how to reach it, the socket, the
// request and reply packets of the exchange and its lock, pinging and tracing, and the
// administration requests. Owned by its session, which it asks for the settings it hands to the
// server and for the answers to the server's callbacks.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/codec/EngineCipher.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/ParamBlock.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/core/storage/RemoteExchange.h"
#include "engine/core/sys/ThreadTimer.h"
#include "platform/rtl/Types.h"

class TDataEngine;
class TDataSession;
class TDataSocket;
class TPingThread;
class TRemoteLink;
class TStrings;

inline constexpr const char* DefaultEncryptionPassword = "quarnivelto";
inline constexpr Word DefaultRemoteTimeout = 300;
inline constexpr Integer DefaultRemotePort = 12005;
inline constexpr const char* DefaultRemoteAddress = "127.0.0.1";

// One record per connection event for the trace handler.
struct TRemoteTraceRecord {
  double Time = 0;
  Byte Kind = 0;  // 0 connect, 1 reconnect, 2 disconnect, 3 request sent, 4 reply received
  Cardinal Duration = 0;
  bool Encrypted = false;
  Byte Compression = 0;
  String Host;
  String Address;
  Integer Port = 0;
  String Service;
  String User;
  Word RequestCode = 0;
  String RequestName;
  Cardinal RequestSize = 0;
  Word ReplyCode = 0;
  String ReplyName;
  Cardinal ReplySize = 0;
};

using TSessionLoginHandler = std::function<bool(String& userName, String& password)>;
using TSessionTimeoutHandler = std::function<void(bool& stayConnected)>;
using TSessionProgressHandler = std::function<void(Integer bytes, Integer percent)>;
using TSessionTraceHandler = std::function<void(const TRemoteTraceRecord& record)>;
using TSessionReconnectHandler = std::function<void(bool& doContinue, bool& stopAsking)>;
// Carries a finished request to the server and leaves the whole reply in the reply packet,
// still encoded (the remote transport installs it).
using TSessionExchange = std::function<void(TRemoteLink& link)>;

class TRemoteLink final : public TRemoteExchange {
 public:
  TRemoteLink(TDataSession& session, TDataEngine* engine);
  ~TRemoteLink();
  TRemoteLink(const TRemoteLink&) = delete;
  TRemoteLink& operator=(const TRemoteLink&) = delete;

  TDataSession& GetSession() const { return FSession; }
  TDataEngine* GetEngine() const { return FEngine; }

  bool StopAsking = false;
  // Callbacks answered so far: while a server waits for an answer it serves the requests that
  // came before it, so a request sent behind another is answered first then.
  Cardinal AnsweredCallbacks = 0;
  // Set by the ping timer's thread, cleared by the ping thread.
  std::atomic<bool> PingPending{false};
  Cardinal SessionId = 0;
  Cardinal ServerConnectValue = 0;
  TMD5Digest KeyDigest{};
  TCryptoContext Cipher;
  bool Connected = false;
  bool LoggedIn = false;
  bool Handshaking = false;
  String RemoteHost;
  String RemoteAddress = DefaultRemoteAddress;
  Integer RemotePort = DefaultRemotePort;
  String RemoteService;
  String RemoteUser;
  String RemotePassword;
  bool RemoteTrace = false;
  Word RemoteTimeout = DefaultRemoteTimeout;
  TThreadTimer PingTimer;

  // --- settings: the packet cipher's are fixed while connected ---------------------------
  bool GetRemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool value);
  const String& GetRemoteEncryptionPassword() const { return FRemoteEncryptionPassword; }
  void SetRemoteEncryptionPassword(const String& value);
  Byte GetRemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(Byte value);  // clamped to 9
  bool GetRemotePing() const { return FRemotePing; }
  // Starts or stops pinging on a change.
  void SetRemotePing(bool value);
  Word GetRemotePingInterval() const { return FRemotePingInterval; }
  // Restarts pinging with the new interval.
  void SetRemotePingInterval(Word value);

  // The server named in error messages: RemoteHost, else RemoteAddress; empty when local.
  String GetServerText() const;

  // --- request and reply ------------------------------------------------------------
  void WriteValue(const void* data, Cardinal count) { FRequest.WriteValue(data, count); }
  void WriteParams(const TParamBlock& params) { WriteParamBlock(FRequest, params); }
  void FinishRequest();
  void DecodeReply();
  Word GetReplyCode() const { return FReply.Header().Code; }
  void CheckReply();
  [[noreturn]] void RaiseReplyError();
  const Byte* GetReplyBuffer() const { return FReply.Data(); }
  const std::array<Byte, RemoteHeaderSize>& GetLastRequestHeader() const { return FRequest.LastHeader(); }
  TPacketCodecSettings GetCodecSettings();
  // The session's settings to the server (after login and at each change).
  void SendSessionParams();

  // --- transport (RemoteTransport.cpp) ------------------------------------------------------
  // Replaces the socket by an in-process exchange (tests of the request layouts).
  void SetExchange(TSessionExchange exchange) { FExchange = std::move(exchange); }
  // Opens the socket, builds the cipher and identifies the client.
  void Connect();
  void SendConnectParams();
  // Sends the enciphered credentials; three refusals end the connection.
  void Login();
  void Logout();
  void Disconnect();
  // Runs the client's handler of a server callback. Its failure sets `failed` and drops the
  // connection (the server still waits for the answer), then reaches the caller unchanged.
  void RunCallbackHandler(bool& failed, const std::function<void()>& handler);
  void EnsureConnected() override;
  // One reconnection to the same server session; the silent abort when the user declines.
  void Reconnect();
  void ReopenConnection();
  void SendReconnect();
  // Whether every byte of the finished request went out.
  bool SendRequest();
  // 0 nothing arrived in time, 1 a complete reply, 2 a bad or broken one, 3 the user gave up
  // waiting for the rest of a reply, 4 a complete reply refused by the decoder (too large or
  // badly compressed; the connection stays in step).
  Integer ReceiveResponse();
  void PostRequest();
  // Waits for the reply, answering password and procedure-progress callbacks; other
  // callbacks return with their kind.
  void WaitReply(Word& kind);
  // Sends the finished request and receives and decodes its reply, retrying once over a
  // reconnection.
  void SendAndReceive();
  void SendAndReceive(Word& kind);
  void FinishAndExchange() override;
  void FinishAndExchange(const std::function<void(const String& text, Word percent)>& onProgress,
                         const std::function<void(const String& text)>& onMessage) override;
  bool WaitReadable(Integer milliseconds);
  // One time-out period in milliseconds: RemoteTimeout seconds, or the period a test set.
  Integer GetTimeoutPeriod() const { return FTimeoutPeriodMs > 0 ? FTimeoutPeriodMs : Integer(RemoteTimeout) * 1000; }
  // Test seam: a period in milliseconds in place of RemoteTimeout (0 restores it).
  void SetTimeoutPeriod(Integer milliseconds) { FTimeoutPeriodMs = milliseconds; }

  // --- pinging (PingThread.cpp) ---------------------------------------------------------------
  void StartPing();
  void StopPing();
  void OnPingTimer();
  TPingThread* GetPingThread() const { return FPingThread.get(); }

  // --- administration (RemoteAdmin.cpp): nothing is sent on a local session --------------------
  void GetRemoteUserNames(TStrings& names);
  void GetRemoteUser(const String& userName, String& password, String& description, bool& administrator,
                     Word& maxConnections);
  void AddRemoteUser(const String& userName, const String& password, const String& description,
                     bool administrator, Word maxConnections);
  void ModifyRemoteUser(const String& userName, const String& password, const String& description,
                        bool administrator, Word maxConnections);
  void DeleteRemoteUser(const String& userName);
  // Registers a folder on the server's machine as a database of that name.
  void AddRemoteDatabase(const String& databaseName, const String& description, const String& directory);
  // Unregisters a database; its folder and tables stay on the server's machine.
  void DeleteRemoteDatabase(const String& databaseName);
  void GetRemoteDatabaseUserNames(const String& databaseName, TStrings& names);
  void AddRemoteDatabaseUser(const String& databaseName, const String& userName, Cardinal rights);
  void ModifyRemoteDatabaseUser(const String& databaseName, const String& userName, Cardinal rights);
  void DeleteRemoteDatabaseUser(const String& databaseName, const String& userName);
  void GetRemoteConfig(bool& denyLogins, Word& maxConnections, Word& sessionTimeout, Word& deadSessionInterval,
                       Word& deadSessionExpiry, Word& maxDeadSessions, String& tempDirectory,
                       TStrings& allowedAddresses, TStrings& blockedAddresses);
  void ModifyRemoteConfig(bool denyLogins, Word maxConnections, Word sessionTimeout, Word deadSessionInterval,
                          Word deadSessionExpiry, Word maxDeadSessions, const String& tempDirectory,
                          const TStrings& allowedAddresses, const TStrings& blockedAddresses);
  void StartRemoteServer();
  void StopRemoteServer();
  Int64 GetRemoteUpTime();
  double GetRemoteMemoryUsage();
  String GetRemoteMainAddress();
  Integer GetRemoteMainPort();
  String GetRemoteAdminAddress();
  Integer GetRemoteAdminPort();
  Integer GetRemoteSessionCount();
  Integer GetRemoteConnectedSessionCount();
  bool GetRemoteSessionInfo(Integer index, Cardinal& sessionId, TDateTime& created, TDateTime& lastActivity,
                            String& userName, String& currentAddress, bool& encrypted, String& lastAddress);
  bool RemoveRemoteSession(Cardinal sessionId);

  // --- handlers ------------------------------------------------------------------------------
  // Under the session lock: the ping thread's requests call them.
  void SetLoginHandler(TSessionLoginHandler h) { SetHandler(FOnLogin, std::move(h)); }
  void SetTimeoutHandler(TSessionTimeoutHandler h) { SetHandler(FOnTimeout, std::move(h)); }
  void SetSendProgressHandler(TSessionProgressHandler h) { SetHandler(FOnSendProgress, std::move(h)); }
  void SetReceiveProgressHandler(TSessionProgressHandler h) { SetHandler(FOnReceiveProgress, std::move(h)); }
  void SetTraceHandler(TSessionTraceHandler h) { SetHandler(FOnTrace, std::move(h)); }
  void SetReconnectHandler(TSessionReconnectHandler h) { SetHandler(FOnReconnect, std::move(h)); }

  bool DoLogin();
  void DoTimeout(bool& stayConnected);
  void DoSendProgress(Integer bytes, Integer percent);
  void DoReceiveProgress(Integer bytes, Integer percent);
  void DoTrace(const TRemoteTraceRecord& record);
  // Without a handler the reconnection goes ahead.
  void DoReconnect(bool& doContinue, bool& stopAsking);

 private:
  template <class THandler>
  void SetHandler(THandler& handler, THandler value) {
    TSessionLock lock(*this);
    handler = std::move(value);
  }
  bool IsRemote() const;
  Integer GetProgressStep() const;
  // Trace of one connection event (RemoteTrace.cpp).
  void TraceEvent(Byte kind, Cardinal duration);
  // Opens FSocket from the settings; raises on failure.
  void OpenSocket();
  // Receives reply bytes up to `until`, waiting for each piece (see ReceiveResponse).
  // Gives up (result 2) once the tick count reaches `deadline`.
  Integer ReceiveUntil(Cardinal until, Cardinal& received, Cardinal total, Integer& lastPercent, uint64_t deadline);
  // Posts the finished request, reconnecting and posting once more after a failure.
  void PostWithRetry();

  TDataSession& FSession;
  TDataEngine* FEngine;
  bool FRemoteEncryption = false;
  String FRemoteEncryptionPassword = DefaultEncryptionPassword;
  Byte FRemoteCompression = 0;
  bool FRemotePing = false;
  Word FRemotePingInterval = 0;

  TSessionExchange FExchange;
  Integer FTimeoutPeriodMs = 0;
  std::unique_ptr<TDataSocket> FSocket;
  // Bytes that arrived behind the last reply: the start of the next one.
  std::vector<Byte> FCarry;
  std::unique_ptr<TPingThread> FPingThread;
  // The ping timer's tick may still run after the timer stopped: it reaches the thread only
  // under this lock.
  std::mutex FPingThreadLock;

  TSessionLoginHandler FOnLogin;
  TSessionTimeoutHandler FOnTimeout;
  TSessionProgressHandler FOnSendProgress;
  TSessionProgressHandler FOnReceiveProgress;
  TSessionTraceHandler FOnTrace;
  TSessionReconnectHandler FOnReconnect;
};
