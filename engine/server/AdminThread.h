#pragma once
// The connection thread of the administration port: its own connect, reconnect, login and
// logout (encryption always required, administrators only, no connection limit), and one
// handler per administration request.
#include <functional>

#include "engine/server/BaseThread.h"
#include "engine/server/CountedUser.h"

class TDataServer;
class TStringList;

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
  // Runs a handler, answering any failure with the failure reply.
  void Serve(const std::function<void()>& handler);
  // False for a code without a handler.
  bool ServeAdminRequest(Word requestCode);

  // A names request answers the list; any other reads the object's name and hands it to `serveOne`,
  // whose reply is then sent.
  void ServeNamedRequest(bool namesRequest, const std::function<void(TStringList&)>& listNames,
                         const std::function<void(const String&)>& serveOne);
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
