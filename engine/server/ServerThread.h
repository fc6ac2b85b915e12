#pragma once
// The connection thread of the data port: the session requests (connect, reconnect, login,
// logout, session settings, own password) and the end of a connection; the hooks through which a
// session's engine operations reach their client.
#include "engine/server/BaseThread.h"
#include "engine/server/CountedUser.h"

class TDataCursor;
class TDataDirectory;
class TDataServer;
class TQueryStatement;
class TServerSession;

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

  // --- session-level data requests (ServerSessionRequests.cpp) ---
  // Runs a handler, answering an engine failure with the failure reply.
  template <typename F>
  void Serve(F&& handler);
  // A database handle of this session, with the request's right checked on it.
  TDataDirectory* ReadDatabase(Word requestCode);
  // The archive name of a backup request, made absolute; 11013 when it lies outside the folders
  // this session's user may use.
  String ResolveArchiveName(const String& fileName);
  void HandleDeleteMemoryTables();
  void HandleGetTableNames();
  void HandleOpenDatabase();
  void HandleCloseDatabase();
  void HandlePassword(Word requestCode);
  void HandleStartTransaction();
  void HandleCommitTransaction();
  void HandleRollbackTransaction();
  void HandleBackup();
  void HandleBackupInfo();
  void HandleRestore();
  void HandleGetDatabaseNames();
  void HandleGetProcedureNames();
  void HandleGetDatabaseUser();
  void HandleServerText(Word requestCode);
  void HandleDateTime(Word requestCode);
  void HandleProcedure();
  // Requests 790 to 830 (ServerThreadStatements.cpp).
  void HandleStatementRequest(Word requestCode);
  // `text` takes the statement's text for the failure reply.
  void ServeStatementRequest(Word requestCode, String& text);
  // The rights of a SELECT's result: the user's own on a live result's database, else all.
  void GrantResultRights(TQueryStatement& statement);
  void WriteStatementResult(TQueryStatement& statement);
  void InstallStatementCallbacks(TQueryStatement& statement, bool progress, bool dataLost, bool log);
  // Cursor requests, 140 to 460 and the record blocks (ServerCursorRequests.cpp).
  void HandleCursorRequest(Word requestCode);
  void ServeCursorRequest(Word requestCode);

  // The user whose connection count this connection holds; released when it ends.
  TCountedUser FCountedUser;
};
