#pragma once
// The connection thread of the administration port: its own connect, reconnect, login and
// logout (encryption always required, administrators only, no connection limit), and one
// handler per administration request.
#include <functional>

#include "engine/server/BaseThread.h"
#include "engine/server/CountedUser.h"

class TDataServer;

class TAdminThread : public TBaseThread {
 public:
  explicit TAdminThread(TDataServer* server);

  TDataServer* const DataServer;

  bool HandleConnect();
  bool HandleReconnect();
  void HandleLogin();
  void HandleLogout();
  void DispatchAdminRequest(Word requestCode);

 protected:
  void EndConnection() override;
  void DispatchRequest(Word requestCode) override { DispatchAdminRequest(requestCode); }

 private:
  // Runs a handler, answering any failure with the failure reply.
  void Serve(const std::function<void()>& handler);
  // False for a code without a handler.
  bool ServeAdminRequest(Word requestCode);

  // Handlers by subject (AdminThreadRequests.cpp).
  void HandleUserRequest(Word requestCode);
  void HandleDatabaseRequest(Word requestCode);
  void HandleProcedureRequest(Word requestCode);
  void HandleEventRequest(Word requestCode);
  void HandleConfigRequest(Word requestCode);
  void HandleServerRequest(Word requestCode);
  void HandleSessionRequest(Word requestCode);

  // The user whose connection count this connection holds; released when it ends.
  TCountedUser FCountedUser;
};
