#pragma once
// A client's session on the server: it outlives single connections, so that a client whose
// connection broke can come back to it. The data and administration ports derive their own.
#include "engine/core/SafeObject.h"
#include "platform/rtl/Types.h"

class TBaseThread;
class TConnectionServer;

class TBaseSession : public TSafeObject {
 public:
  explicit TBaseSession(TConnectionServer* server);

  TConnectionServer* Server;
  // The identity clients send back; the registry handle until the server gives another.
  Cardinal SessionId = 0;
  TDateTime Created = 0;
  TDateTime LastActivity = 0;
  TBaseThread* Thread = nullptr;  // none while the session is dead
  String UserName;
  String ConnectAddress;
  String LastConnectAddress;
  String ClientName;
  Integer ClientProcess = 0;
  bool Encrypted = false;

  // The owner that handles from this session's clients must belong to.
  virtual const void* GetHandleOwner() const { return this; }

  virtual void DoConnect() {}
  virtual void DoReconnect() {}
  virtual void DoLogin() {}
  virtual void DoLogout() {}
  virtual void DoDisconnect() {}
};
