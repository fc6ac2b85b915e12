#pragma once
// The server object as its listeners and connection threads see it. The data server implements
// it; tests put in a small one of their own.
#include "engine/core/codec/EngineCipher.h"
#include "engine/server/ServerLogEntry.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Types.h"

class TDataEngine;

inline constexpr Integer DefaultLoginTimeoutMs = 30000;
inline constexpr Integer DefaultMaxPendingLogins = 256;
inline constexpr Integer DefaultSendTimeoutMs = 30000;

class TConnectionServer {
 public:
  virtual ~TConnectionServer() = default;

  virtual TDataEngine& GetEngine() = 0;
  // Seconds a connection may stay silent (the configuration's session time-out).
  virtual Word GetSessionTimeout() = 0;
  // The cipher every connection starts from; each connection works on its own copy.
  virtual TCryptoContext GetConnectionCipher() = 0;
  virtual void LogEvent(const TServerLogEntry& entry) = 0;
  // One wait for request bytes in milliseconds; tests shorten it below a second.
  virtual Integer GetReceiveWaitMs() { return Integer(GetSessionTimeout()) * 1000; }
  // How long a reply waits for the client to take its next bytes before the connection is dropped.
  virtual Integer GetSendWaitMs() { return DefaultSendTimeoutMs; }
  // Milliseconds a connection has from its accept to its login.
  virtual Integer GetLoginTimeoutMs() { return DefaultLoginTimeoutMs; }
  // Connections of one listener that have not logged in yet, at most.
  virtual Integer GetMaxPendingLogins() { return DefaultMaxPendingLogins; }
  // A connection thread's connection ended and its buffers are freed.
  virtual void ConnectionEnded() {}
  // The server's clock: session activity, up-time and dead-session expiry; tests move it.
  virtual TDateTime GetNow() { return Now(); }
};
