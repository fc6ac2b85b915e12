#pragma once
// The connection thread of the administration port: its own connect, reconnect, login and
// logout (encryption always required, administrators only, no connection limit), and one
// handler per administration request.
#include <vector>

#include "engine/server/BaseThread.h"
#include "engine/server/CountedUser.h"

class TDataServer;

class TAdminThread : public TBaseThread {
 public:
  explicit TAdminThread(TDataServer* server);

  TDataServer* const DataServer;

  bool HandleConnect() override;
  bool HandleReconnect() override;
  void HandleLogin() override;
  void HandleLogout() override;

 protected:
  void EndConnection() override;
  void DispatchRequest(Word requestCode) override;

 private:
  // One administration request as its handler sees it: the request's items in, the reply's items
  // out. A handler that fails raises the engine's error and the failure reply answers it.
  struct TAdminRequest {
    TRemotePacket& In;
    TRemotePacket& Out;
    Word Code;
  };
  using TAdminHandler = void (TAdminThread::*)(TAdminRequest&);
  struct TAdminRequestRow {
    Word Code;
    TAdminHandler Handler;
  };
  // The administration port's requests (AdminThreadDispatch.cpp). Null for a code the port does
  // not answer.
  static TAdminHandler FindAdminHandler(Word code);
  static const std::vector<TAdminRequestRow>& AdminRequestRows();

  // --- handlers (AdminThreadRequests.cpp) ---
  void HandleSessionParams(TAdminRequest& r);
  void HandleUserNames(TAdminRequest& r);
  void HandleAddOrModifyUser(TAdminRequest& r);
  void HandleDeleteUser(TAdminRequest& r);
  void HandleGetUser(TAdminRequest& r);
  void HandleDatabaseNames(TAdminRequest& r);
  void HandleAddOrModifyDatabase(TAdminRequest& r);
  void HandleDeleteDatabase(TAdminRequest& r);
  void HandleGetDatabase(TAdminRequest& r);
  void HandleDatabaseUserNames(TAdminRequest& r);
  void HandleDatabaseUser(TAdminRequest& r);
  void HandleProcedureNames(TAdminRequest& r);
  void HandleAddProcedure(TAdminRequest& r);
  void HandleModifyProcedure(TAdminRequest& r);
  void HandleDeleteProcedure(TAdminRequest& r);
  void HandleGetProcedure(TAdminRequest& r);
  void HandleProcedureUserNames(TAdminRequest& r);
  void HandleProcedureUser(TAdminRequest& r);
  void HandleEventNames(TAdminRequest& r);
  void HandleAddOrModifyEvent(TAdminRequest& r);
  void HandleDeleteEvent(TAdminRequest& r);
  void HandleGetEvent(TAdminRequest& r);
  void HandleModifyConfig(TAdminRequest& r);
  void HandleGetConfig(TAdminRequest& r);
  void HandleLogCount(TAdminRequest& r);
  void HandleLogRecord(TAdminRequest& r);
  void HandleStartServer(TAdminRequest& r);
  void HandleStopServer(TAdminRequest& r);
  void HandleServerValue(TAdminRequest& r);
  void HandleSessionCount(TAdminRequest& r);
  void HandleSessionInfo(TAdminRequest& r);
  void HandleEndSession(TAdminRequest& r);

  // The user whose connection count this connection holds; released when it ends.
  TCountedUser FCountedUser;
};
