#pragma once
// The database component: one open database of a session component (a folder, the in-memory
// database or a server's database), with its transactions.
#include <functional>

#include "platform/rtl/ClassRef.h"
#include "platform/rtl/CustomConnection.h"

class TDataDirectory;
class TStrings;
class TZDBSession;
class TZDBParams;
class TZDBQuery;

using TSteppedProgressEvent = std::function<void(TObject* Sender, const String& Step, Word PercentDone)>;
using TLogEvent = std::function<void(TObject* Sender, const String& LogMessage)>;

class TZDBDatabase : public TCustomConnection {
  RTL_CLASS(TZDBDatabase, TCustomConnection)
 public:
  explicit TZDBDatabase(TComponent* AOwner);
  ~TZDBDatabase() override;

  bool GetConnected() const override { return FDataDirectory != nullptr; }
  String GetEngineVersion() const;
  void SetEngineVersion(const String&) {}

  String GetDatabaseName() const { return FDatabaseName; }
  // "/" becomes "\"; a directory path is refused unless the component is temporary.
  void SetDatabaseName(const String& Value);
  String GetDirectory() const { return FDirectory; }
  void SetDirectory(const String& Value);
  String GetRemoteDatabase() const { return FRemoteDatabase; }
  void SetRemoteDatabase(const String& Value);
  bool GetKeepConnection() const { return FKeepConnection; }
  // Off while unused closes the database.
  void SetKeepConnection(bool Value);
  bool GetKeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool Value);
  String GetSessionName() const { return FSessionName; }
  // Binds the component to that session (without opening it).
  void SetSessionName(const String& Value);
  TZDBSession* GetSession() const { return FSession; }

  // Made by TZDBSession::OpenDatabase and freed at its last use.
  bool GetTemporary() const { return FTemporary; }
  void SetTemporary(bool Value) { FTemporary = Value; }
  Integer GetUseCount() const { return FUseCount; }
  void SetUseCount(Integer Value) { FUseCount = Value; }
  TDataDirectory* GetDataDirectory() const { return FDataDirectory; }

  // "Cannot perform this operation on a closed database" / "... on an open database".
  void CheckOpen() const;
  void CheckClosed() const;
  // The session is going away: close and follow the default session.
  void SessionDestroyed(TZDBSession* Session);

  // Tables: the tables the transaction covers; none or an empty list covers all.
  virtual void StartTransaction(const TStrings* Tables = nullptr);
  virtual void Commit(bool ForceFlush = true);
  virtual void Rollback();
  bool InTransaction() const;
  // Runs SQL text through Query, or through a temporary query freed afterwards; answers the
  // rows affected.
  Integer Execute(const String& SQL, const TZDBParams* Params = nullptr, TZDBQuery* Query = nullptr);

  // Stands for an engine database opened elsewhere; closing only lets go of it.
  void AttachDataDirectory(TDataDirectory* Directory);
  bool IsAttached() const { return FAttached; }
  // Links the session SessionName names and opens it (a dataset's first use).
  void BindSessionOpened() { BindSession(true); }

  // Stored for the caller; nothing here raises them.
  TSteppedProgressEvent OnBackupProgress;
  TSteppedProgressEvent OnRestoreProgress;
  TLogEvent OnBackupLog;
  TLogEvent OnRestoreLog;

 protected:
  void Loaded() override;
  void DoConnect() override;
  void DoDisconnect() override;

 private:
  // Links the session named SessionName (GetSession when Open, else FindSession) and opens it
  // when asked.
  void BindSession(bool Open);
  void LinkSession(TZDBSession* Session);
  // Frees an unused temporary namesake; any other namesake refuses the name.
  void CheckDuplicateName(const String& Name);

  TZDBSession* FSession = nullptr;
  TDataDirectory* FDataDirectory = nullptr;
  String FDatabaseName;
  String FDirectory;
  String FRemoteDatabase;
  String FSessionName;
  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  bool FTemporary = false;
  bool FAttached = false;
  Integer FUseCount = 0;
};
