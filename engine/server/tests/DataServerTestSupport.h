#pragma once
// A data server on loopback ports with a private configuration file, a log hook that keeps the
// 416-byte records, a movable clock, engine clients and raw protocol helpers.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ServerTestSupport.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/server/DataServer.h"

namespace dataservertest {

// A log record read back field by field from its published offsets.
struct TLogView {
  double DateTime = 0;
  Byte Category = 0;
  Byte EventType = 0;
  String Message;
  Int64 ServerVersion = 0;
  Int64 ClientVersion = 0;
  String ClientAddress;
  bool Encrypted = false;
  String UserName;
  Word RequestCode = 0;
  String RequestName;
  Cardinal ThreadId = 0;
  Cardinal SessionId = 0;
};
TLogView ReadLogRecord(const TServerLogRecord& record);

inline constexpr const char* AdminPassword = "KRVetno";

struct TServerOptions {
  bool EncryptedOnly = false;
  bool StartMain = true;
};

class TServerHarness {
 public:
  explicit TServerHarness(TServerOptions options = {});
  ~TServerHarness();

  TestFolder Folder;
  TDataEngine Engine;        // the server's
  TDataEngine ClientEngine;  // the clients'
  std::unique_ptr<TDataServer> Server;
  TDataServerSettings Settings;

  // Makes a server on this harness's file; the previous one is freed first.
  void CreateServer();
  uint16_t Port() const { return Server->GetMainBoundPort(); }
  TConfiguration& Config() { return Server->GetConfiguration(); }
  void SetConfig(const std::function<void(TServerConfigValues&, TStringList&, TStringList&)>& change);

  std::vector<TLogView> Log();
  // The entries of that event type.
  std::vector<TLogView> Log(Byte eventType);
  void ClearLog();

  // An engine client set to this server, not yet connected.
  std::unique_ptr<TDataSession> NewClient(const String& user = "Admin", const String& password = AdminPassword);

  // Polls until the condition holds; false after a bounded wait.
  static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = GenerousWaitMs);
  bool WaitCounts(Integer sessions, Integer connected);

  // The clock the server reads; real time until Freeze.
  void Freeze(TDateTime at);
  void Advance(double seconds);

 private:
  std::mutex FLogLock;
  std::vector<TServerLogRecord> FRecords;
  std::mutex FClockLock;
  TDateTime FNow = 0;
};

// Raw protocol steps of a client that writes its packets by hand.
struct TRawSession {
  TRawSession(TDataEngine& engine, uint16_t port) : Client(engine, port) {}
  servertest::TRawClient Client;
  Cardinal SessionId = 0;

  // The reply's code; on success the session id is kept and `reply` holds the rest.
  Word Connect(Int64 version, bool encrypted = false, const String& name = "RAWCLIENT1", Integer process = 1,
               TRemotePacket* reply = nullptr);
  Word Reconnect(Cardinal sessionId, const String& name = "RAWCLIENT1", Integer process = 1, Int64 version = 42600,
                 bool encrypted = false);
  Word Login(const String& user, const String& password);
  Word Request(Word code, const std::vector<Byte>& body = {});
  void Close() { Client.Socket.Close(); }
};

}  // namespace dataservertest
