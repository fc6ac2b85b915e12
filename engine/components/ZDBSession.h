/*
 * Keeps a session's settings in plain fields, readable whether or not a session is running, and
 * puts one engine session pointer behind them. Opening and closing both end in a single setter,
 * and the checks, the state query and the administration calls depend on the pointer it leaves.
 * Databases are registered as bare pointers and shared by a use count, so each open by name needs
 * a matching close. Events are callbacks that answer through reference parameters, and private
 * bridge methods carry nearly the same arguments without the sender.
 */
#pragma once
// The session component: a local or remote engine session with its settings, its events, its
// database components, its table passwords and the server administration calls.
#include <functional>
#include <memory>
#include <vector>

#include "engine/components/ZDBParams.h"
#include "engine/core/net/DatabaseRight.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/DBLogin.h"
#include "platform/rtl/Set.h"

// Only pointers to these two types appear below, so forward declarations are enough and a user of
// this header does not pull in the database component.
class TZDBDatabase;
class TStrings;

using TTraceRecord = TRemoteTraceRecord;

using TPasswordEvent = std::function<void(TObject* Sender, bool& Continue)>;
using TLoginEvent = std::function<void(TObject* Sender, String& UserName, String& Password, bool& Continue)>;
using TTimeoutEvent = std::function<void(TObject* Sender, bool& StayConnected)>;
using TSendReceiveProgressEvent = std::function<void(TObject* Sender, Integer NumBytes, Word PercentDone)>;
// TraceRecord is a copy: changing it changes nothing.
using TTraceEvent = std::function<void(TObject* Sender, const TTraceRecord& TraceRecord)>;
using TReconnectEvent = std::function<void(TObject* Sender, bool& Continue, bool& StopAsking)>;
using TProcedureProgressEvent =
    std::function<void(TObject* Sender, const String& Status, Word PercentDone, bool& Abort)>;

using TDatabaseRights = TSet<TDatabaseRight>;

class TZDBSession : public TComponent, public IDBSession {
  RTL_CLASS(TZDBSession, TComponent)
 public:
  explicit TZDBSession(TComponent* AOwner);
  ~TZDBSession() override;

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  // Both counters answer -1 and count nothing, so holding an IDBSession reference does not keep
  // the session alive. Its lifetime is that of a component: the owner or an explicit delete ends
  // it, and references must be dropped before that.
  Integer _AddRef() override { return -1; }
  Integer _Release() override { return -1; }

  // A new Name matters beyond the component itself, because RenameAutoSession builds the automatic
  // session name from it.
  void SetName(const String& NewName) override;

  // --- state ---------------------------------------------------------------------------------
  bool GetActive() const { return FEngineSession != nullptr; }
  void SetActive(bool Value);
  // Open and Close have no logic of their own, so a check or event that belongs to a change of
  // state has to sit in SetActive to cover both.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  // "Cannot perform this operation on an inactive session" / "... on an active session".
  void CheckActive() const;
  void CheckInactive() const;
  // The engine session while active, else nullptr.
  TDataSession* GetEngineSession() const { return FEngineSession; }
  // Stands for an engine session made elsewhere, without owning it.
  void AttachEngineSession(TDataSession* Session);
  // Tells a borrowed engine session from one this component made; GetActive answers true for
  // either.
  bool IsAttached() const { return FAttached; }

  // --- published properties ------------------------------------------------------------------
  String GetEngineVersion() const;
  // The argument is discarded: writing this property has no effect, and GetEngineVersion keeps
  // giving its own answer.
  void SetEngineVersion(const String&) {}
  bool GetAutoSessionName() const { return FAutoSessionName; }
  void SetAutoSessionName(bool Value);
  bool GetForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool Value);
  bool GetKeepConnections() const { return FKeepConnections; }
  // Stores the flag and does nothing else. Neither the engine session nor an open database hears
  // of it, so a new value counts only when the flag is next read.
  void SetKeepConnections(bool Value) { FKeepConnections = Value; }
  Byte GetLockRetryCount() const { return FLockRetryCount; }
  void SetLockRetryCount(Byte Value);
  Word GetLockWaitTime() const { return FLockWaitTime; }
  void SetLockWaitTime(Word Value);
  TLockProtocol GetLockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(TLockProtocol Value);
  String GetPrivateDir() const { return FPrivateDir; }
  void SetPrivateDir(const String& Value);
  Word GetProgressSteps() const { return FProgressSteps; }
  // Above 100 is ignored.
  void SetProgressSteps(Word Value);
  String GetSessionName() const { return FSessionName; }
  void SetSessionName(const String& Value);
  bool GetStrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool Value);
  TSessionType GetSessionType() const { return FSessionType; }
  void SetSessionType(TSessionType Value);
  bool GetRemoteEncryption() const { return FRemoteEncryption; }
  void SetRemoteEncryption(bool Value);
  String GetRemoteEncryptionPassword() const { return FRemoteEncryptionPassword; }
  void SetRemoteEncryptionPassword(const String& Value);
  Byte GetRemoteCompression() const { return FRemoteCompression; }
  void SetRemoteCompression(Byte Value);
  String GetRemoteHost() const { return FRemoteHost; }
  void SetRemoteHost(const String& Value);
  String GetRemoteAddress() const { return FRemoteAddress; }
  void SetRemoteAddress(const String& Value);
  Integer GetRemotePort() const { return FRemotePort; }
  void SetRemotePort(Integer Value);
  String GetRemoteService() const { return FRemoteService; }
  void SetRemoteService(const String& Value);
  bool GetRemoteTrace() const { return FRemoteTrace; }
  void SetRemoteTrace(bool Value);
  String GetRemoteUser() const { return FRemoteUser; }
  void SetRemoteUser(const String& Value);
  String GetRemotePassword() const { return FRemotePassword; }
  void SetRemotePassword(const String& Value);
  Word GetRemoteTimeout() const { return FRemoteTimeout; }
  // Below 60 becomes 60.
  void SetRemoteTimeout(Word Value);
  bool GetRemotePing() const { return FRemotePing; }
  void SetRemotePing(bool Value);
  Word GetRemotePingInterval() const { return FRemotePingInterval; }
  // Below 30 becomes 30.
  void SetRemotePingInterval(Word Value);

  // The handlers declared above as std::function start out empty, and calling an empty one throws
  // std::bad_function_call, so code that raises them has to test first. It must also give the
  // reference arguments a value before the call, since a handler may leave them untouched.
  TPasswordEvent OnPassword;
  TNotifyEvent OnStartup;
  TNotifyEvent OnShutdown;
  TLoginEvent OnRemoteLogin;
  TTimeoutEvent OnRemoteTimeout;
  TSendReceiveProgressEvent OnRemoteSendProgress;
  TSendReceiveProgressEvent OnRemoteReceiveProgress;
  TTraceEvent OnRemoteTrace;
  TReconnectEvent OnRemoteReconnect;
  TProcedureProgressEvent OnRemoteProcedureProgress;

  // A server procedure's parameters and results while this session stands for a server session.
  TZDBParams* GetProcedureParams() const { return FProcedureParams.get(); }

  // --- table passwords (IDBSession) ------------------------------------------------------------
  void AddPassword(const String& Password) override;
  void RemovePassword(const String& Password) override;
  void RemoveAllPasswords() override;

  // --- databases -------------------------------------------------------------------------------
  // Opens the session and the database of that name, made as a temporary component when
  // there is none, and counts one more use.
  TZDBDatabase* OpenDatabase(const String& DatabaseName);
  // Counts one use less; the last use closes it (frees a temporary one) unless it keeps its
  // connection.
  void CloseDatabase(TZDBDatabase* Database);
  TZDBDatabase* FindDatabase(const String& DatabaseName) const;
  // As FindDatabase, skipping unnamed databases that are not temporary.
  TZDBDatabase* FindNamedDatabase(const String& DatabaseName) const;
  void AddDatabase(TZDBDatabase* Database);
  void RemoveDatabase(TZDBDatabase* Database);
  Integer GetDatabaseCount() const { return Integer(FDatabases.size()); }
  TZDBDatabase* GetDatabase(Integer Index) const;

  // --- server administration (on a local session nothing is sent) ------------------------------
  void GetRemoteUserNames(TStrings* Names);
  // The last four parameters are results. On a local session only the two strings are written, so
  // a caller that may be local should set the flag and the limit beforehand.
  void GetRemoteUser(const String& UserName, String& Password, String& Description, bool& IsAdministrator,
                     Word& MaxConnections);
  void AddRemoteUser(const String& UserName, const String& Password, const String& Description,
                     bool IsAdministrator, Word MaxConnections);
  void ModifyRemoteUser(const String& UserName, const String& Password, const String& Description,
                        bool IsAdministrator, Word MaxConnections);
  void DeleteRemoteUser(const String& UserName);
  void GetRemoteDatabaseUserNames(const String& DatabaseName, TStrings* Names);
  void AddRemoteDatabaseUser(const String& DatabaseName, const String& UserName, TDatabaseRights Rights);
  void ModifyRemoteDatabaseUser(const String& DatabaseName, const String& UserName, TDatabaseRights Rights);
  void DeleteRemoteDatabaseUser(const String& DatabaseName, const String& UserName);
  void GetRemoteConfig(bool& DenyLogins, Word& MaxConnections, Word& SessionTimeout, Word& DeadSessionInterval,
                       Word& DeadSessionExpiry, Word& MaxDeadSessions, String& TempDirectory,
                       TStrings* AllowedAddresses, TStrings* BlockedAddresses);
  void ModifyRemoteConfig(bool DenyLogins, Word MaxConnections, Word SessionTimeout, Word DeadSessionInterval,
                          Word DeadSessionExpiry, Word MaxDeadSessions, const String& TempDirectory,
                          TStrings* AllowedAddresses, TStrings* BlockedAddresses);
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
  bool GetRemoteSessionInfo(Integer SessionNumber, Integer& SessionID, TDateTime& CreatedOn,
                            TDateTime& LastConnectedOn, String& UserName, String& UserAddress, bool& Encrypted,
                            String& LastUserAddress);
  // Takes the session's ID, as handed out by GetRemoteSessionInfo, and not the session number used
  // to walk through the sessions.
  bool RemoveRemoteSession(Integer SessionID);

 protected:
  // Runs once the streamed properties have been read. Before that, settings arrive one by one in
  // stored order, so code that needs several of them together cannot rely on them earlier.
  void Loaded() override;
  // When a component is announced as removed it is about to be destroyed, so a pointer to it that
  // is still kept here has to be dropped during this call.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Start();
  void Stop();
  void StartRemote();
  void InstallRemoteBridges();
  void RemoveRemoteBridges();
  void InstallPasswordBridge();
  // SessionName from Name and the auto-session number; the owner's datasets and databases follow.
  void RenameAutoSession();
  void PassSessionNameToOwner();
  // The engine session of an active session that talks to a server, else nullptr.
  TDataSession* RemoteSession() const;

  // The password and login bridges return a bool where the handler types have a Continue
  // reference; the timeout bridge keeps its reference parameter.
  bool PasswordBridge();
  bool LoginBridge(String& UserName, String& Password);
  void TimeoutBridge(bool& StayConnected);

  // Null means inactive. There is no separate flag, so assigning this pointer is what switches the
  // state that GetActive reports.
  TDataSession* FEngineSession = nullptr;
  // Kept beside the pointer because the pointer alone cannot show ownership: an attached engine
  // session belongs to whoever made it and must not be freed here.
  bool FAttached = false;
  bool FAutoSessionName = false;
  Integer FAutoSessionNumber = -1;
  bool FRenaming = false;
  bool FStreamedActive = false;
  // Bare pointers, not owned through this list. A database has to be taken out before it is
  // destroyed, or the list would keep a dangling entry.
  std::vector<TZDBDatabase*> FDatabases;
  // Owned here. GetProcedureParams lends out the bare pointer, so callers must not free it or keep
  // it beyond the life of this object.
  std::unique_ptr<TZDBParams> FProcedureParams;

  bool FForceBufferFlush = false;
  bool FKeepConnections = true;
  Byte FLockRetryCount = DefaultLockRetryCount;
  Word FLockWaitTime = DefaultLockWaitTime;
  TLockProtocol FLockProtocol = lpPessimistic;
  String FPrivateDir;
  Word FProgressSteps = DefaultProgressSteps;
  String FSessionName;
  bool FStrictChangeDetection = false;
  // A new component starts as a local session, for which the administration calls send nothing.
  TSessionType FSessionType = stLocal;
  bool FRemoteEncryption = false;
  String FRemoteEncryptionPassword = DefaultEncryptionPassword;
  Byte FRemoteCompression = 0;
  String FRemoteHost;
  String FRemoteAddress = DefaultRemoteAddress;
  Integer FRemotePort = DefaultRemotePort;
  String FRemoteService;
  bool FRemoteTrace = false;
  String FRemoteUser;
  String FRemotePassword;
  Word FRemoteTimeout = DefaultRemoteTimeout;
  bool FRemotePing = false;
  // Initial values bypass the setters, so each must already respect its setter's limits; 60 is
  // above the floor of 30 that SetRemotePingInterval applies.
  Word FRemotePingInterval = 60;
};
