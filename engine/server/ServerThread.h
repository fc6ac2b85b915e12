#pragma once
// The connection thread of the data port: the session requests (connect, reconnect, login,
// logout, session settings, own password) and the end of a connection; the hooks through which a
// session's engine operations reach their client.
#include <functional>
#include <vector>

#include "engine/server/BaseThread.h"
#include "engine/server/CountedUser.h"

class TDataCursor;
class TDataDirectory;
class TDataServer;
class TQueryStatement;
class TServerSession;
class TStringList;

// Code of the change of a user's own password (no name in the request table).
inline constexpr Word REQUEST_CHANGEPASSWORD = 840;

class TServerThread : public TBaseThread {
 public:
  explicit TServerThread(TDataServer* server);

  TDataServer* const DataServer;

  TServerSession* GetServerSession() const;

  // Installs the engine session's five hooks; each calls the connection thread that owns the
  // session's handlers at that moment, so a reconnect re-points them all at once.
  static void InstallSessionHooks(TServerSession* session, TServerThread* thread);

  bool HandleConnect() override;
  bool HandleReconnect() override;
  void HandleLogin() override;
  void HandleLogout() override;
  void HandleSessionParams();
  void HandleChangePassword();

  // The session's right check on a database; refuses with an engine error.
  virtual void CheckDatabaseRight(const String& databaseName, Integer right);

 protected:
  void EndConnection() override;
  void DispatchRequest(Word requestCode) override;
  // Every code but the session ones, once the guards passed.
  virtual void DispatchDataRequest(Word requestCode);

 private:

  // One data request as its handler sees it: the request's items in, the reply's items out. A
  // handler that fails raises the engine's error; the failure reply then names the statement
  // text it left here.
  struct TDataRequest {
    TRemotePacket& In;
    TRemotePacket& Out;
    Word Code;
    String StatementText;
  };
  using TDataHandler = void (TServerThread::*)(TDataRequest&);
  struct TDataRequestRow {
    Word Code;
    TDataHandler Handler;
  };
  // The data port's requests (ServerThreadDispatch.cpp); the cursor requests come from the cursor
  // request table. Null for a code the data port does not answer.
  static TDataHandler FindDataHandler(Word code);
  static const std::vector<TDataRequestRow>& DataRequestRows();

  // --- session-level data requests (ServerSessionRequests.cpp) ---
  // A database handle of this session, with the request's right checked on it.
  TDataDirectory* ReadDatabase(Word requestCode);
  // The archive name of a backup request, made absolute; 11013 when it lies outside the folders
  // this session's user may use.
  String ResolveArchiveName(const String& fileName);
  // Reads the tail both archive requests end with (tables, progress and message flags) and runs
  // the operation on the archive with the database's events pointed at the client.
  using TArchiveOperation =
      std::function<bool(const String& archive, const TStringList& tables, bool progress, bool messages)>;
  bool RunArchiveOperation(TDataDirectory* database, const String& fileName, const TArchiveOperation& run);
  void HandleDeleteMemoryTables(TDataRequest& r);
  void HandleGetTableNames(TDataRequest& r);
  void HandleOpenDatabase(TDataRequest& r);
  void HandleCloseDatabase(TDataRequest& r);
  void HandlePassword(TDataRequest& r);
  void HandleStartTransaction(TDataRequest& r);
  void HandleCommitTransaction(TDataRequest& r);
  void HandleRollbackTransaction(TDataRequest& r);
  void HandleBackup(TDataRequest& r);
  void HandleBackupInfo(TDataRequest& r);
  void HandleRestore(TDataRequest& r);
  void HandleGetDatabaseNames(TDataRequest& r);
  void HandleGetProcedureNames(TDataRequest& r);
  void HandleGetDatabaseUser(TDataRequest& r);
  void HandleServerText(TDataRequest& r);
  void HandleDateTime(TDataRequest& r);
  void HandleProcedure(TDataRequest& r);
  // --- statements, 790 to 830 (ServerThreadStatements.cpp) ---
  // The statement behind the request's handle; `prepared` refuses one whose Prepare failed.
  TQueryStatement& ReadStatement(TDataRequest& r, bool prepared);
  void HandleCreateStatement(TDataRequest& r);
  void HandlePrepareStatement(TDataRequest& r);
  void HandleExecuteStatement(TDataRequest& r);
  void HandleFreeStatement(TDataRequest& r);
  void HandleSaveResult(TDataRequest& r);
  // The rights of a SELECT's result: the user's own on a live result's database, else all.
  void GrantResultRights(TQueryStatement& statement);
  void WriteStatementResult(TQueryStatement& statement);
  void InstallStatementCallbacks(TQueryStatement& statement, bool progress, bool dataLost, bool log);
  // --- the cursor requests (ServerCursorRequests.cpp) ---
  void HandleCursorRequest(TDataRequest& r);

  // The user whose connection count this connection holds; released when it ends.
  TCountedUser FCountedUser;
};
