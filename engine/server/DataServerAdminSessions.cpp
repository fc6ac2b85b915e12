// The data server's administration sessions: their list, reattaching and ending them.
#include "engine/server/DataServer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/server/AdminSession.h"
#include "engine/server/BaseThread.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Strings.h"

// The new session is listed with an empty user name and the calling thread attached. Until a name
// is set, the end of its connection ends the session too, see EndAdminSessionConnection.
TAdminSession* TDataServer::AddAdminSession(TBaseThread* thread) {
  // The session lock first, as everywhere: ids are unique over both lists.
  std::lock_guard<std::recursive_mutex> sessionLock(FSessionLock);
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
  auto session = std::make_unique<TAdminSession>(this);
  session->SessionId = NewSessionId();
  TAdminSession* raw = session.get();
  FAdminSessions.push_back(session.release());
  raw->UserName.clear();
  raw->AttachThread(thread);
  return raw;
}

// Three outcomes: true means attached; false with busy unset means no session has this id or it
// belongs to another client; false with busy set means another thread still holds it and a later
// try may succeed.
bool TDataServer::ReattachAdminSession(TBaseThread* thread, Cardinal sessionId, bool& busy) {
  busy = false;
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
  auto it = std::find_if(FAdminSessions.begin(), FAdminSessions.end(),
                         [sessionId](const TBaseSession* s) { return s->SessionId == sessionId; });
  if (it == FAdminSessions.end()) return false;
  TBaseSession* session = *it;
  // The id alone is not enough: client name, compared without regard to case, and client process
  // must match too. Busy stays false here, so ReattachWhenFree gives up at once.
  if (!SameText(session->ClientName, thread->ClientName) || session->ClientProcess != thread->ClientProcess)
    return false;
  if (session->Thread && session->Thread != thread) {
    // The old connection is only asked to close. Waiting for it here would hold the lock that
    // EndAdminSessionConnection needs to detach the old thread.
    session->Thread->CloseConnection();
    busy = true;
    return false;
  }
  session->AttachThread(thread);
  return true;
}

// Repeats the attempt while the session is busy. Neither list's lock is taken here, so between two
// tries the old thread can get in and let go of the session.
bool TDataServer::ReattachWhenFree(TBaseThread* thread, Cardinal sessionId, bool adminSession) {
  const auto reattach = [&](bool& busy) {
    return adminSession ? ReattachAdminSession(thread, sessionId, busy) : ReattachSession(thread, sessionId, busy);
  };
  // A nonzero BusyWaitLimitMs wins; otherwise the session timeout is turned into milliseconds, so
  // 180 gives 180000.
  const Integer limit = BusyWaitLimitMs ? Integer(BusyWaitLimitMs) : Integer(GetSessionTimeout()) * 1000;
  const uint64_t start = OsGetTickCount64();
  bool busy = false;
  bool attached = reattach(busy);
  // The first try is made whatever the limit. The loop also ends when busy turns false, as when
  // the session was removed meanwhile, or when this thread is being terminated.
  while (!attached && busy && !thread->GetTerminated() && OsGetTickCount64() - start < uint64_t(limit)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Integer(BusyRetryMs)));
    attached = reattach(busy);
  }
  return attached;
}

bool TDataServer::EndAdminSessionConnection(TBaseSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
  // Only the pointer is compared until it is found in the list, because another thread may have
  // freed the session already.
  if (std::find(FAdminSessions.begin(), FAdminSessions.end(), session) == FAdminSessions.end()) return false;
  session->DetachThread();
  // A session with a user name stays listed without a thread, so that its client can reattach; one
  // without a name is ended here.
  if (session->UserName.empty()) {
    Unlist(FAdminSessions, session);
    FreeSession(session, ServerEventClosed, "Internal error removing admin session [");
  }
  return true;
}

// Ends the session whether or not it has a user name. It returns false, without touching the
// session, when the pointer is no longer listed.
bool TDataServer::RemoveAdminSession(TBaseSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
  if (std::find(FAdminSessions.begin(), FAdminSessions.end(), session) == FAdminSessions.end()) return false;
  session->UserName.clear();
  Unlist(FAdminSessions, session);
  session->DetachThread();
  FreeSession(session, ServerEventClosed, "Internal error removing admin session [");
  return true;
}

// Counts listed sessions, including those that have lost their connection and wait to be
// reattached.
Integer TDataServer::GetAdminSessionCount() {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
  return Integer(FAdminSessions.size());
}
