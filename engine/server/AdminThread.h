#pragma once
// The connection thread of the administration port. Until its requests are served it answers
// every code with the invalid-request reply; its session ends with its connection unless a
// user is logged in.
#include "engine/server/BaseThread.h"

class TDataServer;

class TAdminThread : public TBaseThread {
 public:
  explicit TAdminThread(TDataServer* server);

  TDataServer* const DataServer;

 protected:
  void EndConnection() override;
};
