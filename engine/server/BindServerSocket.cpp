#include "engine/server/BindServerSocket.h"

#include <algorithm>

#include "engine/core/net/RemoteTransport.h"
#include "engine/server/BaseThread.h"
#include "platform/os/OsError.h"
#include "platform/rtl/Format.h"

namespace detail {
namespace {

// The accept loop looks at the stop flag this often.
constexpr int AcceptSliceMs = 100;

}  // namespace
}  // namespace detail

TBindServerSocket::~TBindServerSocket() { Close(); }

void TBindServerSocket::SetActive(bool value) {
  if (value == FActive) return;
  if (value)
    Open();
  else
    Close();
}

void TBindServerSocket::Open() {
  if (Port < 0 || Port > 65535) throw ESocketError(Format("Invalid port %d", {Port}));
  OsSocket listener;
  if (!listener.Listen(Address, static_cast<uint16_t>(Port))) {
    const auto error = static_cast<Integer>(OsGetLastError());
    throw ESocketError(Format("Could not listen on port %d (socket error %d)", {Port, error}));
  }
  FListener = std::move(listener);
  FBoundPort = FListener.GetLocalPort();
  FStopping = false;
  FActive = true;
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TBindServerSocket::Close() {
  if (!FActive) return;
  FStopping = true;
  if (FAcceptThread.joinable()) FAcceptThread.join();
  FListener.Close();
  std::vector<std::unique_ptr<TBaseThread>> threads;
  {
    std::lock_guard<std::mutex> lock(FLock);
    threads.swap(FThreads);
    FIdle.clear();
  }
  for (auto& thread : threads) thread->Terminate();
  for (auto& thread : threads) thread->WaitFor();
  threads.clear();
  FActive = false;
  FBoundPort = 0;
}

void TBindServerSocket::AcceptLoop() {
  while (!FStopping) {
    Reap();
    if (FListener.WaitReadable(detail::AcceptSliceMs) <= 0) continue;
    OsSocket client;
    if (!FListener.Accept(client)) continue;
    client.SetNoDelay(true);
    Hand(std::move(client));
  }
}

void TBindServerSocket::Hand(OsSocket client) {
  TBaseThread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FIdle.empty()) {
      thread = FIdle.back();
      FIdle.pop_back();
    }
  }
  if (!thread) {
    std::unique_ptr<TBaseThread> created;
    try {
      if (OnGetThread) created = OnGetThread();
    } catch (...) {
    }
    if (!created) return;  // the client sees its connection close
    thread = created.get();
    thread->Start(this);
    std::lock_guard<std::mutex> lock(FLock);
    FThreads.push_back(std::move(created));
  }
  thread->Serve(std::move(client));
}

bool TBindServerSocket::ReturnToCache(TBaseThread* thread) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FStopping || FIdle.size() >= size_t(std::max(ThreadCacheSize, 0))) return false;
  FIdle.push_back(thread);
  return true;
}

void TBindServerSocket::Reap() {
  std::vector<std::unique_ptr<TBaseThread>> ended;
  {
    std::lock_guard<std::mutex> lock(FLock);
    auto finished = std::stable_partition(FThreads.begin(), FThreads.end(),
                                          [](const std::unique_ptr<TBaseThread>& t) { return !t->IsFinished(); });
    std::move(finished, FThreads.end(), std::back_inserter(ended));
    FThreads.erase(finished, FThreads.end());
  }
  for (auto& thread : ended) thread->WaitFor();
}

size_t TBindServerSocket::GetThreadCount() {
  std::lock_guard<std::mutex> lock(FLock);
  return size_t(std::count_if(FThreads.begin(), FThreads.end(),
                              [](const std::unique_ptr<TBaseThread>& t) { return !t->IsFinished(); }));
}

size_t TBindServerSocket::GetIdleThreadCount() {
  std::lock_guard<std::mutex> lock(FLock);
  return FIdle.size();
}
