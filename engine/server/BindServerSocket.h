#pragma once
// A TCP listener bound to an address and port. Every accepted connection runs on a connection
// thread of its own, taken from a cache of idle threads or made by OnGetThread; a thread whose
// connection ended waits in the cache for the next one while the cache has room. Connections that
// have not logged in are bounded: when the threads' server allows no more, the oldest of them is
// closed for a new one. The server object the threads serve must outlive them: stop the listener
// before freeing it.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/OsSocket.h"
#include "platform/rtl/Types.h"

class TBaseThread;

using TGetThreadEvent = std::function<std::unique_ptr<TBaseThread>()>;

class TBindServerSocket {
 public:
  TBindServerSocket() = default;
  ~TBindServerSocket();
  TBindServerSocket(const TBindServerSocket&) = delete;
  TBindServerSocket& operator=(const TBindServerSocket&) = delete;

  String Address;  // empty: every interface
  Integer Port = 0;  // 0: any free port (GetBoundPort)
  Integer ThreadCacheSize = 10;
  TGetThreadEvent OnGetThread;

  bool GetActive() const { return FActive; }
  // True binds and listens (ESocketError when the address or port can't be had); false stops
  // accepting, ends every live connection and joins every connection thread.
  void SetActive(bool value);
  uint16_t GetBoundPort() const { return FBoundPort; }
  // Connection threads alive, busy or idle.
  size_t GetThreadCount();
  size_t GetIdleThreadCount();
  // Connections that have not logged in yet.
  size_t GetPendingCount();

  // A connection thread whose connection ended asks whether it waits in the cache.
  bool ReturnToCache(TBaseThread* thread);

 private:
  void Open();
  void Close();
  void AcceptLoop();
  void Hand(OsSocket client);
  // Waits until `thread`'s server allows one more connection that has not logged in, closing the
  // oldest such connection once it had a fair time; false when the listener stops meanwhile.
  bool MakeRoomForLogin(TBaseThread* thread);
  // Joins and frees the threads that ended.
  void Reap();

  OsSocket FListener;
  std::thread FAcceptThread;
  std::atomic<bool> FStopping{false};
  bool FActive = false;
  uint16_t FBoundPort = 0;
  std::mutex FLock;
  std::vector<std::unique_ptr<TBaseThread>> FThreads;
  std::vector<TBaseThread*> FIdle;
};
