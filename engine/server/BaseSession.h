#pragma once
// A client's session on the server: it outlives single connections, so that a client whose
// connection broke can come back to it. The data and administration ports derive their own.
#include <atomic>

#include "engine/core/sys/SafeObject.h"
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

  bool IsConnected() const { return Thread != nullptr; }
  // A user logged in, and the session not removed since. The name is written only by the
  // session's own thread (or before it runs): a removal from another thread, while that thread
  // may be inside a request, ends the login through a flag of its own.
  bool IsLoggedIn() const { return !FLoginEnded.load(std::memory_order_acquire) && !UserName.empty(); }
  void EndLogin() { FLoginEnded.store(true, std::memory_order_release); }
  // Binds the connection and takes its client's details.
  void AttachThread(TBaseThread* thread);
  // Unbinds and closes the connection. A session without a user logs out; one with a user
  // only disconnects, and stays for its client to come back.
  void DetachThread();

  virtual void DoConnect() {}
  virtual void DoReconnect() {}
  virtual void DoLogin() {}
  virtual void DoLogout() {}
  virtual void DoDisconnect() {}

 private:
  void Unbind();

  std::atomic<bool> FLoginEnded{false};
};
