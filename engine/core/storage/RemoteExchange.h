#pragma once
// One request and its reply at a time over a session's connection: the two packets, the lock
// every exchange holds, and the exchange itself, which the connection's transport provides.
// The remote databases and tables send their requests through it.
#include <functional>

#include "engine/core/codec/RemotePacket.h"
#include "platform/rtl/Sync.h"
#include "platform/rtl/Types.h"

class TStorageSession;

class TRemoteExchange {
 public:
  TRemoteExchange() = default;
  TRemoteExchange(const TRemoteExchange&) = delete;
  TRemoteExchange& operator=(const TRemoteExchange&) = delete;

  Int64 ServerVersion = 0;

  // Re-entrant; the packet buffers shrink back when the outermost hold ends.
  void Lock();
  void Unlock();
  Integer GetLockDepth() const { return FLockDepth; }

  void SetRequestCode(Word code) { FRequest.SetCode(code); }
  Word GetRequestCode() const { return FRequest.GetCode(); }
  void ClearRequest() { FRequest.Clear(); }
  Integer ReadValue(void* dest, size_t capacity) { return FReply.ReadValue(dest, capacity); }
  TRemotePacket& GetRequest() { return FRequest; }
  TRemotePacket& GetReply() { return FReply; }

  virtual void EnsureConnected() = 0;
  // The standard exchange after the items are written: finish, send and receive, check.
  virtual void FinishAndExchange() = 0;
  // The same for requests the server answers with progress (kind 4: text and percentage) and
  // log lines (kind 5: text) before its reply.
  virtual void FinishAndExchange(const std::function<void(const String& text, Word percent)>& onProgress,
                                 const std::function<void(const String& text)>& onMessage) = 0;

 protected:
  ~TRemoteExchange() = default;

  TRemotePacket FRequest;
  TRemotePacket FReply;

 private:
  TCriticalSection FLinkLock;
  Integer FLockDepth = 0;
};

// Holds an exchange's lock for its scope.
class TSessionLock {
 public:
  explicit TSessionLock(TRemoteExchange& exchange) : FExchange(exchange) { FExchange.Lock(); }
  explicit TSessionLock(TStorageSession& session);
  ~TSessionLock() { FExchange.Unlock(); }
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

 private:
  TRemoteExchange& FExchange;
};
