#pragma once
// The connection thread of the data port: the session requests (connect, reconnect, login,
// logout, session settings, own password) and the end of a connection; the hooks through which a
// session's engine operations reach their client.
#include "engine/server/BaseThread.h"

class TDataServer;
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

  bool HandleConnect();
  bool HandleReconnect();
  void HandleLogin();
  void HandleLogout();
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
  // Reads the client's details of a connect or reconnect.
  void ReadClientDetails(bool withSessionId, Cardinal* sessionId);
  void Refuse(Word code, Byte eventType, const String& message, const String& userName, Cardinal sessionId);
  void ReplyEmpty();
  void ReleaseUserConnection();

  // The user whose connection count this connection holds; released when it ends.
  String FCountedUser;
  bool FUserCounted = false;
};
