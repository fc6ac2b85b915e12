#pragma once
// The database server object: the data and administration listeners, the lists of data and
// administration sessions with their counters, the configuration, the cipher every connection
// copies, the dead-session timer, and the log it hands to the engine's log hooks.
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/sys/FreedMemory.h"
#include "engine/core/sys/ThreadTimer.h"
#include "engine/server/BindServerSocket.h"
#include "engine/server/ConnectionServer.h"
#include "engine/server/Configuration.h"
#include "engine/server/ServerBounds.h"
#include "engine/server/ScheduledEventThread.h"

class TBaseSession;
class TBaseThread;
class TServerSession;
class TAdminSession;

// Event types of the server log.
// What the server's sessions keep of all tables' disk images for one another (one budget for the
// process: the number of tables open at once is not known in advance, the server's memory is).
// Index pages come first (records never push them out); the records that fit beside them save
// lookups a read, but each MiB is the server's own memory, with or without sessions.
inline constexpr Cardinal ServerPageCacheSize = 32u << 20;
inline constexpr Byte ServerEventStart = 1;
inline constexpr Byte ServerEventStop = 2;
inline constexpr Byte ServerEventConnect = 3;
inline constexpr Byte ServerEventReconnect = 4;
// 5, the end of a connection, is ServerEventClosed (ServerLogEntry.h).
inline constexpr Byte ServerEventLogin = 6;
inline constexpr Byte ServerEventLogout = 7;
inline constexpr Byte ServerEventDeadSession = 8;
inline constexpr Byte ServerEventNoSession = 9;
inline constexpr Byte ServerEventBlocked = 10;
inline constexpr Byte ServerEventRefused = 11;
inline constexpr Byte ServerEventInvalidLogin = 12;
inline constexpr Byte ServerEventLoginDenied = 13;

// The 416-byte log record of an entry: fields at fixed offsets, texts cut to their fields.
TServerLogRecord MakeServerLogRecord(const TServerLogEntry& entry, const String& requestName);
// The entry a record holds, and the request name stored with it.
TServerLogEntry ReadServerLogRecord(const TServerLogRecord& record, String* requestName = nullptr);

struct TSessionInfo {
  Cardinal SessionId = 0;
  TDateTime Created = 0;
  TDateTime LastActivity = 0;
  String UserName;
  String ConnectAddress;
  bool Encrypted = false;
  String LastConnectAddress;
};

class TDataServer : public TConnectionServer, public TEngineServer {
 public:
  TDataServer(TDataEngine& engine, const TDataServerSettings& settings);
  ~TDataServer() override;
  TDataServer(const TDataServer&) = delete;
  TDataServer& operator=(const TDataServer&) = delete;

  // --- settings ---------------------------------------------------------------------------------
  String ServerName;
  String ServerDescription;
  String ConfigFileName;
  String ConfigPassword;
  String MainAddress;
  Integer MainPort;
  Integer MainThreadCacheSize;
  String AdminAddress;
  Integer AdminPort;
  Integer AdminThreadCacheSize;
  bool EncryptedOnly;
  String EncryptionPassword;
  TMD5Digest EncryptionKey{};

  // --- TConnectionServer -------------------------------------------------------------------------
  TDataEngine& GetEngine() override { return FEngine; }
  Word GetSessionTimeout() override;
  TCryptoContext GetConnectionCipher() override;
  void LogEvent(const TServerLogEntry& entry) override;
  Integer GetReceiveWaitMs() override;
  Integer GetSendWaitMs() override { return SendTimeoutMs; }
  Integer GetLoginTimeoutMs() override { return LoginTimeoutMs; }
  Integer GetMaxPendingLogins() override { return MaxPendingLogins; }
  TDateTime GetNow() override;
  // What the connection's thread and session freed goes back to the system a moment later.
  void ConnectionEnded() override { ReleaseFreedMemorySoon(); }

  // --- listeners -----------------------------------------------------------------------------------
  void StartAdminServer() override;
  void StopAdminServer();
  void StartMainServer() override;
  void StopMainServer();
  std::unique_ptr<TBaseThread> CreateDataThread();
  std::unique_ptr<TBaseThread> CreateAdminThread();
  bool GetMainStopped() const { return FMainStopped; }
  // The ports really listened on (a configured port of 0 takes any free one).
  uint16_t GetMainBoundPort() const { return FMainListener.GetBoundPort(); }
  uint16_t GetAdminBoundPort() const { return FAdminListener.GetBoundPort(); }
  TBindServerSocket& GetMainListener() { return FMainListener; }

  // --- data sessions (under the session lock) -------------------------------------------------------
  TServerSession* AddSession(TBaseThread* thread);
  void SetSessionUser(TServerSession* session, const String& userName);
  // False with `busy` when the session is still bound to another connection, which is closed.
  bool ReattachSession(TBaseThread* thread, Cardinal sessionId, bool& busy);
  bool DisconnectSession(TBaseSession* session);
  bool RemoveSession(TBaseSession* session);
  // By the identity clients send back; false when none is listed.
  bool DisconnectSessionById(Cardinal sessionId);
  bool RemoveSessionById(Cardinal sessionId);
  Integer GetSessionCount();
  // Visits the data sessions in creation order, under the session lock.
  void ForEachSession(const std::function<void(TServerSession*)>& visit);
  Integer GetConnectedSessionCount();
  // Live sessions with a logged-in user: what the configuration's maximum of connections bounds.
  // Connections that have not logged in are bounded by the listeners instead.
  Integer GetLoggedInConnectionCount();
  bool CanAcceptConnection();
  // 1-based position in creation order.
  bool GetSessionInfo(Integer number, TSessionInfo& info);

  // --- administration sessions (under the administration session lock) -------------------------------
  TAdminSession* AddAdminSession(TBaseThread* thread);
  void SetAdminSessionUser(TAdminSession* session, const String& userName);
  bool ReattachAdminSession(TBaseThread* thread, Cardinal sessionId, bool& busy);
  // Re-attaches to a data or administration session, waiting while its old connection still holds
  // it: that one lets go when its thread sees the close; one that never does is given up on after
  // the session time-out (or BusyWaitLimitMs).
  bool ReattachWhenFree(TBaseThread* thread, Cardinal sessionId, bool adminSession);
  bool EndAdminSessionConnection(TBaseSession* session);
  bool RemoveAdminSession(TBaseSession* session);
  Integer GetAdminSessionCount();

  // --- engine events of data sessions ---------------------------------------------------------------
  TObject* DoServerConnect(bool encrypted, const String& address);
  void DoServerReconnect(bool encrypted, const String& address, TObject* userData);
  void DoServerLogin(const String& userName, TObject* userData);
  void DoServerLogout(TObject*& userData);
  void DoServerDisconnect(TObject* userData, const String& lastAddress);

  // --- log and values -----------------------------------------------------------------------------------
  void LogEvent(Byte category, Byte eventType, Cardinal sessionId, Cardinal threadId, Word requestCode,
                const String& userName, bool encrypted, const String& clientAddress, Int64 clientVersion,
                Int64 serverVersion, const String& message, TDateTime dateTime);
  Integer GetLogCount();
  TServerLogRecord GetLogRecord(Integer number);
  Int64 GetUpTime();
  // The server process's resident memory in MB.
  double GetMemoryUsage();
  // The configured port, or the one really listened on when any free port was asked for.
  Integer GetMainPort() const { return MainPort != 0 ? MainPort : Integer(GetMainBoundPort()); }
  Integer GetAdminPort() const { return AdminPort != 0 ? AdminPort : Integer(GetAdminBoundPort()); }
  // Dead data sessions, and detached administration sessions by the same rule.
  void RemoveDeadSessions();
  // The cleanup's period in seconds (0 runs it every second).
  void SetDeadSessionInterval(Word seconds);

  // --- scheduled events -------------------------------------------------------------------------------
  // Starts every due event that is not running; the event timer calls it every minute.
  void CheckScheduledEvents();
  void StartScheduledEvent(const String& eventName);
  void LogScheduledEvent(Byte category, const String& message);
  // Waits (bounded) until no event run is left; false when one still runs.
  bool WaitForScheduledEvents(Integer timeoutMs);
  TThreadTimer& GetEventTimer() { return FEventTimer; }

  TConfiguration& GetConfiguration() { return *FConfiguration; }
  TThreadTimer& GetDeadSessionTimer() { return FDeadSessionTimer; }

  // --- seams ---------------------------------------------------------------------------------------------
  void SetClock(std::function<TDateTime()> clock);
  // Caps one wait for request bytes (tests keep it below a second); 0 uses the session time-out.
  std::atomic<Integer> ReceiveWaitLimitMs{0};
  // The time from accept to login, and how many connections of a listener may wait for theirs.
  std::atomic<Integer> LoginTimeoutMs{GetServerBounds().LoginTimeoutMs};
  std::atomic<Integer> MaxPendingLogins{GetServerBounds().MaxPendingLogins};
  // How long a reply waits for its client to read, and the tables a statement may name.
  std::atomic<Integer> SendTimeoutMs{GetServerBounds().SendTimeoutMs};
  std::atomic<Integer> MaxStatementTables{GetServerBounds().MaxStatementTables};
  // Caps the wait of a reconnect for a busy session; 0 uses the session time-out.
  std::atomic<Integer> BusyWaitLimitMs{0};
  // How long a reconnect waits between two looks at a busy session.
  std::atomic<Integer> BusyRetryMs{200};

 private:
  void LogServer(Byte category, Byte eventType, const String& message);
  // The listener's part of a start or stop entry: "address A and port P" or "all addresses ...".
  static String Where(const String& address, Integer port);
  Cardinal NewSessionId();
  TServerSession* FindSession(Cardinal sessionId) const;
  // Frees a data session that is off the list, logging a failure.
  void FreeSession(TBaseSession* session, Byte eventType, const char* failurePrefix);
  void Unlist(std::vector<TBaseSession*>& list, TBaseSession* session);
  static bool BusyElsewhere(const TBaseSession* session);
  // Detaches and frees a session that is off the list, or leaves it to its connection.
  void DropSession(TBaseSession* session);
  // One pass of the cleanup over the administration sessions.
  void RemoveDeadAdminSessions(Integer maxDead, Int64 expiry);
  // Joins the runs that ended; all of them when `all`.
  void ReapEventThreads(bool all);

  TDataEngine& FEngine;
  TBindServerSocket FMainListener;
  TBindServerSocket FAdminListener;
  TCryptoContext FConnectionCipher;
  TThreadTimer FDeadSessionTimer;
  TThreadTimer FEventTimer;
  std::atomic<bool> FMainStopped{true};
  TDateTime FMainStartTime = 0;
  std::recursive_mutex FSessionLock;
  std::recursive_mutex FAdminSessionLock;
  std::recursive_mutex FLogLock;
  std::mutex FClockLock;
  std::function<TDateTime()> FClock;
  std::vector<TBaseSession*> FSessions;  // owned; TServerSession each
  Integer FSessionCount = 0;
  Integer FConnectedCount = 0;
  // Off the list, waiting for their connections to end and free them.
  std::vector<TBaseSession*> FOrphans;
  std::vector<TBaseSession*> FAdminSessions;  // owned; TAdminSession each
  std::unique_ptr<TConfiguration> FConfiguration;
  std::mt19937 FRandom;
  std::mutex FEventThreadsLock;
  std::vector<std::unique_ptr<TScheduledEventThread>> FEventThreads;
};

// Installs the engine's server factory, so that a server engine creates a data server when it
// is activated (also done when this unit is linked).
void InstallDataServerFactory();
