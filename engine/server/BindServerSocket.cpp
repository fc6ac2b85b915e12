/*
 * Listens on a port and hands each accepted connection to a connection thread, taken from the idle
 * cache or newly created. One accept thread does the accepting, makes room among connections that
 * have not logged in yet, and frees finished threads. FThreads owns the connection threads, while
 * FIdle holds plain pointers to those waiting for reuse; FLock guards both lists. Closing stops
 * the accept thread first, so that no thread is added while the rest are ended and joined.
 */
#include "engine/server/BindServerSocket.h"

#include <algorithm>
#include <chrono>

#include "engine/core/net/RemoteTransport.h"
#include "engine/server/BaseThread.h"
#include "platform/os/OsError.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Unthrowable.h"

namespace detail {
namespace {

// The accept loop looks at the stop flag this often.
constexpr int AcceptSliceMs = 100;
// Asks for the longest queue of connections waiting for their accept: the system cuts it to its
// own maximum.
constexpr int SystemMaxBacklog = 0x7FFFFFFF;
// A burst of real logins fills the pending connections only for a moment: while the oldest one is
// younger than this, the next accept waits rather than closing it.
constexpr uint64_t PendingPatienceMs = 1000;
constexpr int PendingPollMs = 10;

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

// The listener is built in a local variable, so a bad port or a failed listen throws with the
// object still inactive.
void TBindServerSocket::Open() {
  if (Port < 0 || Port > 65535) throw ESocketError(Format("Invalid port %d", {Port}));
  OsSocket listener;
  if (!listener.Listen(Address, static_cast<uint16_t>(Port), detail::SystemMaxBacklog)) {
    const auto error = static_cast<Integer>(OsGetLastError());
    throw ESocketError(Format("Could not listen on port %d (socket error %d)", {Port, error}));
  }
  FListener = std::move(listener);
  // Read back from the socket because Port may be 0, which lets the system choose a free port.
  FBoundPort = FListener.GetLocalPort();
  // Must be cleared before the thread starts, or the loop would end at once after an earlier
  // Close.
  FStopping = false;
  FActive = true;
  FAcceptThread = std::thread([this] { AcceptLoop(); });
}

void TBindServerSocket::Close() {
  if (!FActive) return;
  FStopping = true;
  // The accept thread uses FListener and adds to FThreads, so it has to be gone before either is
  // taken apart.
  if (FAcceptThread.joinable()) FAcceptThread.join();
  FListener.Close();
  std::vector<std::unique_ptr<TBaseThread>> threads;
  {
    // The list is swapped out and joined without the lock: a connection thread inside
    // ReturnToCache needs FLock and could not finish otherwise.
    std::lock_guard<std::mutex> lock(FLock);
    threads.swap(FThreads);
    FIdle.clear();
  }
  // All are told to end before the first is waited for, so they wind down side by side.
  for (auto& thread : threads) thread->Terminate();
  for (auto& thread : threads) thread->WaitFor();
  threads.clear();
  FActive = false;
  FBoundPort = 0;
}

void TBindServerSocket::AcceptLoop() {
  while (!FStopping) {
    Reap();
    // A time-out and an error both lead back to the stop flag and another Reap.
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
      ReportUnthrowable("Internal error creating a connection thread");
    }
    if (!created) return;  // the client sees its connection close
    thread = created.get();
    // Started before it enters FThreads, so Reap and Close find only started threads there.
    thread->Start(this);
    std::lock_guard<std::mutex> lock(FLock);
    FThreads.push_back(std::move(created));
  }
  // False means the listener is stopping: the thread goes back unused and the client's socket
  // closes with the parameter.
  if (!MakeRoomForLogin(thread)) {
    std::lock_guard<std::mutex> lock(FLock);
    FIdle.push_back(thread);
    return;
  }
  thread->Serve(std::move(client));
}

// Runs on the accept thread, so while it waits, further clients stay in the system's queue.
bool TBindServerSocket::MakeRoomForLogin(TBaseThread* thread) {
  const size_t maxPending = size_t(std::max<Integer>(thread->Server->GetMaxPendingLogins(), 1));
  // Half the login time when that is shorter than a second: a time-out of 600 ms gives 300, one of
  // 5000 gives 1000.
  const uint64_t patience =
      std::min<uint64_t>(detail::PendingPatienceMs, uint64_t(std::max<Integer>(thread->Server->GetLoginTimeoutMs(), 0)) / 2);
  while (!FStopping) {
    TBaseThread* oldest = nullptr;
    uint64_t oldestSerial = 0, oldestSince = 0;
    size_t pending = 0;
    {
      std::lock_guard<std::mutex> lock(FLock);
      for (const auto& t : FThreads) {
        const uint64_t serial = t->GetPendingSerial();
        if (serial == 0) continue;
        ++pending;
        // Serials follow the order of accepts, so the lowest is the oldest: of 7 and 9 pending, 7
        // is picked.
        if (oldestSerial == 0 || serial < oldestSerial) {
          oldestSerial = serial;
          oldestSince = t->GetPendingSince();
          oldest = t.get();
        }
      }
    }
    if (pending < maxPending) return true;
    // Threads are freed only by this thread or after it stopped: `oldest` is still there.
    if (OsGetTickCount64() - oldestSince >= patience) {
      // The serial is checked again there, so a connection that has logged in since the count is
      // spared. Either way the pending ones are counted anew.
      oldest->ClosePending(oldestSerial);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(detail::PendingPollMs));
  }
  return false;
}

bool TBindServerSocket::ReturnToCache(TBaseThread* thread) {
  std::lock_guard<std::mutex> lock(FLock);
  // FStopping is set before Close takes the lock, so a thread either gets in before FIdle is
  // cleared or is turned away here. A negative cache size counts as 0.
  if (FStopping || FIdle.size() >= size_t(std::max(ThreadCacheSize, 0))) return false;
  FIdle.push_back(thread);
  return true;
}

void TBindServerSocket::Reap() {
  std::vector<std::unique_ptr<TBaseThread>> ended;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Running threads move to the front in their old order; the finished tail is moved out, then
    // joined and freed without holding the lock.
    auto finished = std::stable_partition(FThreads.begin(), FThreads.end(),
                                          [](const std::unique_ptr<TBaseThread>& t) { return !t->IsFinished(); });
    std::move(finished, FThreads.end(), std::back_inserter(ended));
    FThreads.erase(finished, FThreads.end());
  }
  for (auto& thread : ended) thread->WaitFor();
}

size_t TBindServerSocket::GetThreadCount() {
  std::lock_guard<std::mutex> lock(FLock);
  // Finished threads stay in the list until the next Reap, so they are left out here.
  return size_t(std::count_if(FThreads.begin(), FThreads.end(),
                              [](const std::unique_ptr<TBaseThread>& t) { return !t->IsFinished(); }));
}

size_t TBindServerSocket::GetPendingCount() {
  std::lock_guard<std::mutex> lock(FLock);
  return size_t(std::count_if(FThreads.begin(), FThreads.end(),
                              [](const std::unique_ptr<TBaseThread>& t) { return t->GetPendingSerial() != 0; }));
}

size_t TBindServerSocket::GetIdleThreadCount() {
  std::lock_guard<std::mutex> lock(FLock);
  return FIdle.size();
}
