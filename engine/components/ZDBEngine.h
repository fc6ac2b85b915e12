#pragma once
// The engine component: the one component face of the process's engine object, with its
// published settings, its start and stop, and the registry of session components.
#include <memory>
#include <vector>

#include "engine/components/ZDBEngineEvents.h"
#include "engine/components/ZDBFunctions.h"
#include "engine/core/DataEngine.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Sync.h"

class TZDBSession;

enum TEngineType : Byte { etClient = 0, etServer = 1 };

// A reference-counted singleton: every Create gives the same instance. The process holds the
// unit's own reference plus at most one placed component; Release gives a reference back and
// the last one frees the instance.
class TZDBEngine : public TComponent, public TZDBEngineEventTypes {
  RTL_CLASS(TZDBEngine, TComponent)
 public:
  // The instance, with one more reference; a third reference raises "An engine component already
  // exists". The instance is never owned by AOwner: a placed component releases its reference.
  static TZDBEngine* Create(TComponent* AOwner);
  void Release();
  Integer GetReferenceCount() const { return FReferences; }

  TDataEngine* GetDataEngine() const { return FEngine; }

  // --- published settings --------------------------------------------------------------------
  bool GetActive() const { return FEngine->Active; }
  void SetActive(bool Value);
  String GetEngineVersion() const;
  void SetEngineVersion(const String&) {}
  TEngineType GetEngineType() const { return FEngineType; }
  void SetEngineType(TEngineType Value);
  String GetEngineSignature() const { return FEngine->GetSignature(); }
  void SetEngineSignature(const String& Value);
  TZDBFunctions* GetFunctions() const { return FFunctions.get(); }
  // Copies the definitions; refused while the engine is active.
  void SetFunctions(TZDBFunctions* Value);
  bool GetLargeFileSupport() const { return FEngine->GetLargeFileSupport(); }
  void SetLargeFileSupport(bool Value);
  bool GetFilterRecordCounts() const { return FFilterRecordCounts; }
  void SetFilterRecordCounts(bool Value) { FFilterRecordCounts = Value; }
  String GetLockFileName() const { return FLockFileName; }
  void SetLockFileName(const String& Value);

  Integer GetMaxTableDataBufferSize() const { return Integer(FEngine->GetMaxTableDataBufferSize()); }
  void SetMaxTableDataBufferSize(Integer Value);
  Integer GetMaxTableDataBufferCount() const { return Integer(FEngine->GetMaxTableDataBufferCount()); }
  void SetMaxTableDataBufferCount(Integer Value);
  Integer GetMaxTableIndexBufferSize() const { return Integer(FEngine->GetMaxTableIndexBufferSize()); }
  void SetMaxTableIndexBufferSize(Integer Value);
  Integer GetMaxTableIndexBufferCount() const { return Integer(FEngine->GetMaxTableIndexBufferCount()); }
  void SetMaxTableIndexBufferCount(Integer Value);
  Integer GetMaxTableBlobBufferSize() const { return Integer(FEngine->GetMaxTableBlobBufferSize()); }
  void SetMaxTableBlobBufferSize(Integer Value);
  Integer GetMaxTableBlobBufferCount() const { return Integer(FEngine->GetMaxTableBlobBufferCount()); }
  void SetMaxTableBlobBufferCount(Integer Value);

  // The twelve file extensions: a value without a leading "." gets one.
  String GetTableDataExtension() const { return FEngine->GetTableDataExtension(); }
  void SetTableDataExtension(const String& V) { SetExtension(&TEngineOptions::TableDataExtension, V); }
  String GetTableIndexExtension() const { return FEngine->GetTableIndexExtension(); }
  void SetTableIndexExtension(const String& V) { SetExtension(&TEngineOptions::TableIndexExtension, V); }
  String GetTableBlobExtension() const { return FEngine->GetTableBlobExtension(); }
  void SetTableBlobExtension(const String& V) { SetExtension(&TEngineOptions::TableBlobExtension, V); }
  String GetTableDataBackupExtension() const { return FEngine->GetTableDataBackupExtension(); }
  void SetTableDataBackupExtension(const String& V) { SetExtension(&TEngineOptions::TableDataBackupExtension, V); }
  String GetTableIndexBackupExtension() const { return FEngine->GetTableIndexBackupExtension(); }
  void SetTableIndexBackupExtension(const String& V) { SetExtension(&TEngineOptions::TableIndexBackupExtension, V); }
  String GetTableBlobBackupExtension() const { return FEngine->GetTableBlobBackupExtension(); }
  void SetTableBlobBackupExtension(const String& V) { SetExtension(&TEngineOptions::TableBlobBackupExtension, V); }
  String GetTableDataUpgradeExtension() const { return FEngine->GetTableDataUpgradeExtension(); }
  void SetTableDataUpgradeExtension(const String& V) { SetExtension(&TEngineOptions::TableDataUpgradeExtension, V); }
  String GetTableIndexUpgradeExtension() const { return FEngine->GetTableIndexUpgradeExtension(); }
  void SetTableIndexUpgradeExtension(const String& V) { SetExtension(&TEngineOptions::TableIndexUpgradeExtension, V); }
  String GetTableBlobUpgradeExtension() const { return FEngine->GetTableBlobUpgradeExtension(); }
  void SetTableBlobUpgradeExtension(const String& V) { SetExtension(&TEngineOptions::TableBlobUpgradeExtension, V); }
  String GetTableDataTempExtension() const { return FEngine->GetTableDataTempExtension(); }
  void SetTableDataTempExtension(const String& V) { SetExtension(&TEngineOptions::TableDataTempExtension, V); }
  String GetTableIndexTempExtension() const { return FEngine->GetTableIndexTempExtension(); }
  void SetTableIndexTempExtension(const String& V) { SetExtension(&TEngineOptions::TableIndexTempExtension, V); }
  String GetTableBlobTempExtension() const { return FEngine->GetTableBlobTempExtension(); }
  void SetTableBlobTempExtension(const String& V) { SetExtension(&TEngineOptions::TableBlobTempExtension, V); }

  bool GetCreateTempTablesInDatabase() const { return FEngine->GetCreateTempTablesInDatabase(); }
  void SetCreateTempTablesInDatabase(bool Value);
  Byte GetTableFilterIndexThreshhold() const { return FEngine->GetTableFilterIndexThreshhold(); }
  void SetTableFilterIndexThreshhold(Byte Value);
  Word GetTableReadLockWaitTime() const { return FEngine->GetTableReadLockWaitTime(); }
  void SetTableReadLockWaitTime(Word Value);
  Word GetTableReadLockRetryCount() const { return FEngine->GetTableReadLockRetryCount(); }
  void SetTableReadLockRetryCount(Word Value);
  Word GetTableWriteLockWaitTime() const { return FEngine->GetTableWriteLockWaitTime(); }
  void SetTableWriteLockWaitTime(Word Value);
  Word GetTableWriteLockRetryCount() const { return FEngine->GetTableWriteLockRetryCount(); }
  void SetTableWriteLockRetryCount(Word Value);
  Word GetTableTransLockWaitTime() const { return FEngine->GetTableTransLockWaitTime(); }
  void SetTableTransLockWaitTime(Word Value);
  Word GetTableTransLockRetryCount() const { return FEngine->GetTableTransLockRetryCount(); }
  void SetTableTransLockRetryCount(Word Value);
  Word GetTableMaxReadLockCount() const { return FEngine->GetTableMaxReadLockCount(); }
  void SetTableMaxReadLockCount(Word Value);

  // Passed to the server at start.
  String GetServerName() const { return FServer.ServerName; }
  void SetServerName(const String& V) { SetServerText(&TDataServerSettings::ServerName, V); }
  String GetServerDescription() const { return FServer.Description; }
  void SetServerDescription(const String& V) { SetServerText(&TDataServerSettings::Description, V); }
  String GetServerMainAddress() const { return FServer.MainAddress; }
  void SetServerMainAddress(const String& V) { SetServerText(&TDataServerSettings::MainAddress, V); }
  Integer GetServerMainPort() const { return FServer.MainPort; }
  void SetServerMainPort(Integer V) { SetServerNumber(&TDataServerSettings::MainPort, V); }
  Integer GetServerMainThreadCacheSize() const { return FServer.MainThreadCacheSize; }
  void SetServerMainThreadCacheSize(Integer V) { SetServerNumber(&TDataServerSettings::MainThreadCacheSize, V); }
  String GetServerAdminAddress() const { return FServer.AdminAddress; }
  void SetServerAdminAddress(const String& V) { SetServerText(&TDataServerSettings::AdminAddress, V); }
  Integer GetServerAdminPort() const { return FServer.AdminPort; }
  void SetServerAdminPort(Integer V) { SetServerNumber(&TDataServerSettings::AdminPort, V); }
  Integer GetServerAdminThreadCacheSize() const { return FServer.AdminThreadCacheSize; }
  void SetServerAdminThreadCacheSize(Integer V) { SetServerNumber(&TDataServerSettings::AdminThreadCacheSize, V); }
  bool GetServerEncryptedOnly() const { return FServer.EncryptedOnly; }
  void SetServerEncryptedOnly(bool Value);
  String GetServerEncryptionPassword() const { return FServer.EncryptionPassword; }
  void SetServerEncryptionPassword(const String& V) { SetServerText(&TDataServerSettings::EncryptionPassword, V); }
  String GetServerConfigFileName() const { return FServer.ConfigFileName; }
  void SetServerConfigFileName(const String& V) { SetServerText(&TDataServerSettings::ConfigFileName, V); }
  String GetServerConfigPassword() const { return FServer.ConfigPassword; }
  void SetServerConfigPassword(const String& V) { SetServerText(&TDataServerSettings::ConfigPassword, V); }

  TNotifyEvent OnStartup;
  TNotifyEvent OnShutdown;

  // --- events raised from the engine's hooks (ZDBEngineHooks.cpp) ------------------------------
  // These nine replace engine behaviour: each installs its engine hook exactly while assigned.
  const TCryptoInitEvent& GetOnCryptoInit() const { return FOnCryptoInit; }
  void SetOnCryptoInit(TCryptoInitEvent Value);
  const TEncryptBlockEvent& GetOnEncryptBlock() const { return FOnEncryptBlock; }
  void SetOnEncryptBlock(TEncryptBlockEvent Value);
  const TDecryptBlockEvent& GetOnDecryptBlock() const { return FOnDecryptBlock; }
  void SetOnDecryptBlock(TDecryptBlockEvent Value);
  const TCryptoResetEvent& GetOnCryptoReset() const { return FOnCryptoReset; }
  void SetOnCryptoReset(TCryptoResetEvent Value);
  const TCompressEvent& GetOnCompress() const { return FOnCompress; }
  void SetOnCompress(TCompressEvent Value);
  const TDecompressEvent& GetOnDecompress() const { return FOnDecompress; }
  void SetOnDecompress(TDecompressEvent Value);
  const TTextIndexFilterEvent& GetOnTextIndexFilter() const { return FOnTextIndexFilter; }
  void SetOnTextIndexFilter(TTextIndexFilterEvent Value);
  const TTextIndexTokenFilterEvent& GetOnTextIndexTokenFilter() const { return FOnTextIndexTokenFilter; }
  void SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value);
  const TCustomFunctionEvent& GetOnCustomFunction() const { return FOnCustomFunction; }
  void SetOnCustomFunction(TCustomFunctionEvent Value);

  // Their hooks stay installed and look at the handler at each call.
  TTriggerEvent BeforeInsertTrigger;
  TTriggerEvent AfterInsertTrigger;
  TTriggerEvent BeforeUpdateTrigger;
  TTriggerEvent AfterUpdateTrigger;
  TTriggerEvent BeforeDeleteTrigger;
  TTriggerEvent AfterDeleteTrigger;
  TErrorEvent OnInsertError;
  TErrorEvent OnUpdateError;
  TErrorEvent OnDeleteError;
  TNotifyEvent OnServerStart;
  TNotifyEvent OnServerStop;
  TServerLogEvent OnServerLogEvent;
  TServerLogCountEvent OnServerLogCount;
  TServerLogRecordEvent OnServerLogRecord;
  TServerConnectEvent OnServerConnect;
  TServerReconnectEvent OnServerReconnect;
  TServerLoginEvent OnServerLogin;
  TServerLogoutEvent OnServerLogout;
  TServerDisconnectEvent OnServerDisconnect;
  TServerScheduledEvent OnServerScheduledEvent;
  TServerProcedureEvent OnServerProcedure;

  // The hook bodies, as the engine calls them.
  void CustomFunctionHook(const String& Name, Integer ParamCount, const Byte* const* ParamDescs, const Byte* Data,
                          Byte ResultType, Integer& ResultSize, std::optional<std::vector<Byte>>& Result);
  void TriggerHook(Integer Kind, TDataSession* Session, Byte* OldRecord, Byte* NewRecord, Integer RecordNo,
                   TDataCursor* Cursor, TDataDirectory* Database);
  void RecordErrorHook(Integer Kind, TDataSession* Session, Byte& Action, const std::exception& Error,
                       Byte* Record, Integer RecordNo, TDataCursor* Cursor, TDataDirectory* Database);
  void ProcedureHook(TDataSession* Session, const String& ProcedureName, const TParamBlock& Params,
                     TParamBlock& Results);

  // Raises "Cannot perform this operation when the engine is active" (not while loading).
  void CheckInactive() const;
  // Every setting back to its default, the functions and hook events cleared; OnStartup and
  // OnShutdown stay.
  void SetEngineDefaults();

  // --- session registry (under the component's critical section) -------------------------------
  void AddSession(TZDBSession* Session);
  void RemoveSession(TZDBSession* Session);
  // By SessionName ignoring case, first registered first; "" is the default session.
  TZDBSession* FindSession(const String& SessionName);
  // As FindSession; no match raises "Session name '%s' is not valid".
  TZDBSession* GetSession(const String& SessionName);
  Integer GetSessionCount();
  TZDBSession* GetSessionAt(Integer Index);
  Integer AllocSessionNumber();
  void FreeSessionNumber(Integer Number);
  // The last registered first.
  void CloseSessions();
  void FreeSessions();

 protected:
  void Loaded() override;

 private:
  explicit TZDBEngine(TComponent* AOwner);
  ~TZDBEngine() override;

  void Start();
  void Stop();
  void SetExtension(String TEngineOptions::*Which, const String& Value);
  void SetServerText(String TDataServerSettings::*Which, const String& Value);
  void SetServerNumber(Integer TDataServerSettings::*Which, Integer Value);
  // The fifteen hooks that stay for the instance's lifetime.
  void InstallEngineHooks();
  // The thirty hook events emptied, the nine handler-following hooks removed with them.
  void ClearHookEvents();

  TDataEngine* FEngine;
  Integer FReferences = 0;
  TEngineType FEngineType = etClient;
  bool FFilterRecordCounts = true;
  String FLockFileName;
  TDataServerSettings FServer;
  bool FStreamedActive = false;
  std::unique_ptr<TZDBFunctions> FFunctions;
  TCryptoInitEvent FOnCryptoInit;
  TEncryptBlockEvent FOnEncryptBlock;
  TDecryptBlockEvent FOnDecryptBlock;
  TCryptoResetEvent FOnCryptoReset;
  TCompressEvent FOnCompress;
  TDecompressEvent FOnDecompress;
  TTextIndexFilterEvent FOnTextIndexFilter;
  TTextIndexTokenFilterEvent FOnTextIndexTokenFilter;
  TCustomFunctionEvent FOnCustomFunction;
  TCriticalSection FSessionsLock;
  std::vector<TZDBSession*> FSessions;
  std::vector<bool> FSessionNumbers;
};

// The process's engine component; the first call makes it and the "Default" session.
TZDBEngine* GetEngine();
// The session named "Default" made with the engine component.
TZDBSession* GetDefaultSession();
// The unit's shut-down: releases the unit's engine reference (normally run at exit).
void FinalizeComponents();
