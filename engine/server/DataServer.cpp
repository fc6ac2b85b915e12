/*
 * Runs the database server: two listeners create connection threads, and those threads add, bind,
 * detach and remove sessions in lists kept here. A logged-in data session outlives its connection
 * and waits in the list until a client reattaches to it or the timed cleanup removes it. The
 * session lock guards the data list, the orphans and both counters, while administration sessions
 * have a lock of their own. Where both are needed the session lock is taken first, and
 * configuration values are read before either. Teardown runs in a fixed order: timers, event runs,
 * listeners, sessions, configuration.
 */
#include "engine/server/DataServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/text/Calendar.h"
#include "engine/core/net/Session.h"
#include "engine/server/AdminSession.h"
#include "engine/server/AdminThread.h"
#include "engine/server/ConfigurationSupport.h"
#include "engine/server/ServerPaths.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Assert.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace detail {
namespace {

// Frees sessions on every path out of the destructor, last first; a failing one is skipped.
void FreeAll(std::vector<TBaseSession*>& sessions) {
  // The pointer leaves the list before the delete, so a destructor that throws is not met again on
  // the next turn, which would free the same session twice.
  while (!sessions.empty()) {
    TBaseSession* session = sessions.back();
    sessions.pop_back();
    try {
      delete session;
    } catch (...) {
      ReportUnthrowable("Internal error freeing a session");
    }
  }
}

}  // namespace
}  // namespace detail

// --- creation and destruction ---------------------------------------------------------------------------------

TDataServer::TDataServer(TDataEngine& engine, const TDataServerSettings& settings)
    : ServerName(detail::ShortText(settings.ServerName)),
      ServerDescription(detail::ShortText(settings.Description)),
      MainAddress(detail::ShortText(settings.MainAddress)),
      MainPort(settings.MainPort),
      MainThreadCacheSize(settings.MainThreadCacheSize),
      AdminAddress(detail::ShortText(settings.AdminAddress)),
      AdminPort(settings.AdminPort),
      AdminThreadCacheSize(settings.AdminThreadCacheSize),
      EncryptedOnly(settings.EncryptedOnly),
      EncryptionPassword(detail::ShortText(settings.EncryptionPassword)),
      FEngine(engine),
      FRandom(std::random_device{}()) {
  ConfigPassword = detail::ShortText(settings.ConfigPassword);
  if (ConfigPassword.empty()) ConfigPassword = DefaultEncryptionPassword;
  // The digest gives a key of fixed length, 16 bytes, whatever the length of the password. It has
  // to be filled before InitCrypto reads it on the next line.
  EncryptionKey = MD5DigestOfString(EncryptionPassword);
  FConnectionCipher = FEngine.InitCrypto(EncryptionKey.data(), Integer(EncryptionKey.size()));
  // Many sessions read the same tables here; an engine that chose a size keeps it.
  if (FEngine.GetLimits().SharedPageCacheSize == 0) FEngine.SetSharedPageCacheSize(ServerPageCacheSize);
  // GetNow calls this function, and calling an empty std::function throws, so it is set before the
  // timers start below.
  FClock = [] { return Now(); };
  FConfiguration = std::make_unique<TConfiguration>(
      FEngine, [this](Byte category, Byte eventType, const String& message) { LogServer(category, eventType, message); });
  // An empty setting names "rirada.scf" in the current folder.
  FConfiguration->SetFileName(settings.ConfigFileName);
  // Read back from the configuration because the name it uses can differ from the setting, as when
  // the setting was empty.
  ConfigFileName = FConfiguration->GetFileName();
  FConfiguration->SetConfigPassword(ConfigPassword);
  FConfiguration->LoadFromFile();
  FConfiguration->CheckTempDirectory();
  // Timers are started last: their callbacks read the configuration, which has to exist and be
  // loaded by then.
  FDeadSessionTimer.SetOnTimer([this](TThreadTimer*) { RemoveDeadSessions(); });
  SetDeadSessionInterval(FConfiguration->GetDeadSessionInterval());
  FDeadSessionTimer.SetEnabled(true);
  FEventTimer.SetOnTimer([this](TThreadTimer*) { CheckScheduledEvents(); });
  FEventTimer.SetInterval(60000);
  FEventTimer.SetEnabled(true);
}

TDataServer::~TDataServer() {
  // Timers go off first, so that no new cleanup or event run is started while the rest is taken
  // down.
  FEventTimer.SetEnabled(false);
  FDeadSessionTimer.SetEnabled(false);
  // A run still going reads the configuration and logs through this object.
  ReapEventThreads(true);
  // Stopping a listener ends and joins every connection thread it runs, so that no thread is
  // left working on a session or the configuration freed below.
  try {
    StopMainServer();
  } catch (...) {
    // Logged by StopMainServer; the teardown goes on.
  }
  try {
    StopAdminServer();
  } catch (...) {
    // Logged by StopAdminServer; the teardown goes on.
  }
  // Saved after both listeners have stopped, so that changes made through the last connections are
  // in the file.
  try {
    FConfiguration->SaveToFile();
  } catch (...) {
    // Logged by TConfiguration::SaveToFile; the teardown goes on.
  }
  // Sessions go before the configuration: closing what is open in them may still ask the hooks,
  // which read it.
  {
    std::lock_guard<std::recursive_mutex> lock(FSessionLock);
    detail::FreeAll(FSessions);
    // Orphans are normally freed by their own connection through DisconnectSession; those still
    // here had no such call, and no list but this one knows them.
    detail::FreeAll(FOrphans);
    FSessionCount = 0;
    FConnectedCount = 0;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
    detail::FreeAll(FAdminSessions);
  }
  FConfiguration.reset();
}

// --- connection server ---------------------------------------------------------------------------------------------

Word TDataServer::GetSessionTimeout() { return FConfiguration->GetSessionTimeout(); }

TCryptoContext TDataServer::GetConnectionCipher() { return FConnectionCipher; }

// The session time-out in milliseconds, cut to the limit when one is set. With a time-out of 180
// seconds the result is 180000; a limit of 500 makes it 500, and a limit of 0 leaves 180000.
Integer TDataServer::GetReceiveWaitMs() {
  const Integer full = Integer(GetSessionTimeout()) * 1000;
  const Integer limit = ReceiveWaitLimitMs;
  return limit > 0 ? std::min(full, limit) : full;
}

// The clock function runs while FClockLock is held. That mutex is not recursive, so a clock passed
// to SetClock must not call GetNow or SetClock itself.
TDateTime TDataServer::GetNow() {
  std::lock_guard<std::mutex> lock(FClockLock);
  return FClock();
}

// An empty function brings back the system clock. The inner block ends the lock before the
// configuration is called, because the function handed to it goes through GetNow, which takes the
// same lock.
void TDataServer::SetClock(std::function<TDateTime()> clock) {
  {
    std::lock_guard<std::mutex> lock(FClockLock);
    FClock = clock ? std::move(clock) : [] { return Now(); };
  }
  // The configuration stamps event runs by the same clock.
  FConfiguration->SetClock([this] { return GetNow(); });
}

// --- listeners ---------------------------------------------------------------------------------------------------------

String TDataServer::Where(const String& address, Integer port) {
  if (address.empty()) return "all addresses and port " + IntToStr(port);
  return "address " + address + " and port " + IntToStr(port);
}

// A failure is logged and then thrown on, so the caller still learns that the server did not
// start.
void TDataServer::StartAdminServer() {
  LogServer(ServerLogInformation, ServerEventStart, "Starting admin server on " + Where(AdminAddress, AdminPort));
  try {
    FAdminListener.Address = AdminAddress;
    FAdminListener.Port = AdminPort;
    FAdminListener.ThreadCacheSize = AdminThreadCacheSize;
    // Set before the listener becomes active, since a client may connect at once and its thread
    // comes from this function.
    FAdminListener.OnGetThread = [this] { return CreateAdminThread(); };
    FAdminListener.SetActive(true);
  } catch (const std::exception& e) {
    LogServer(ServerLogError, ServerEventStart, "Internal error starting admin server [" + String(e.what()) + "]");
    throw;
  }
}

void TDataServer::StopAdminServer() {
  LogServer(ServerLogInformation, ServerEventStop, "Stopping admin server on " + Where(AdminAddress, AdminPort));
  try {
    FAdminListener.SetActive(false);
  } catch (const std::exception& e) {
    LogServer(ServerLogError, ServerEventStop, "Internal error stopping admin server [" + String(e.what()) + "]");
    throw;
  }
}

void TDataServer::StartMainServer() {
  // A second start while the server runs does nothing, not even a log entry.
  if (!FMainStopped) return;
  LogServer(ServerLogInformation, ServerEventStart, "Starting server on " + Where(MainAddress, MainPort));
  try {
    FMainListener.Address = MainAddress;
    FMainListener.Port = MainPort;
    FMainListener.ThreadCacheSize = MainThreadCacheSize;
    FMainListener.OnGetThread = [this] { return CreateDataThread(); };
    FMainListener.SetActive(true);
    // The start time is stored before the flag is cleared. GetUpTime tests the flag first, so it
    // cannot pair a running server with the start time of an earlier run.
    FMainStartTime = GetNow();
    FMainStopped = false;
    FEngine.DoServerStart();
  } catch (const std::exception& e) {
    LogServer(ServerLogError, ServerEventStart, "Internal error starting server [" + String(e.what()) + "]");
    throw;
  }
}

void TDataServer::StopMainServer() {
  if (FMainStopped) return;
  LogServer(ServerLogInformation, ServerEventStop, "Stopping server on " + Where(MainAddress, MainPort));
  try {
    // Set before the listener closes, so the connection counts read 0 and the up time reads -1
    // while the remaining connections are still ending.
    FMainStopped = true;
    FMainListener.SetActive(false);
    FEngine.DoServerStop();
  } catch (const std::exception& e) {
    LogServer(ServerLogError, ServerEventStop, "Internal error stopping server [" + String(e.what()) + "]");
    throw;
  }
}

std::unique_ptr<TBaseThread> TDataServer::CreateDataThread() { return std::make_unique<TServerThread>(this); }

std::unique_ptr<TBaseThread> TDataServer::CreateAdminThread() { return std::make_unique<TAdminThread>(this); }

// --- data sessions -----------------------------------------------------------------------------------------------------

Cardinal TDataServer::NewSessionId() {
  // A reconnect needs no password, so an id must not follow from another one.
  std::lock_guard<std::recursive_mutex> adminLock(FAdminSessionLock);
  // Draws until a number is neither 0 nor in use in either list, so one id cannot mean both a data
  // and an administration session. The caller must already hold the session lock, because
  // FSessions is read here and only the administration lock is taken.
  for (;;) {
    const Cardinal id = Cardinal(FRandom());
    if (id == 0) continue;
    const auto same = [id](const TBaseSession* s) { return s->SessionId == id; };
    if (std::none_of(FSessions.begin(), FSessions.end(), same) &&
        std::none_of(FAdminSessions.begin(), FAdminSessions.end(), same))
      return id;
  }
}

// The caller holds the session lock and keeps it while using the result, as another thread could
// free the session otherwise. The cast is valid because this list holds only TServerSession
// objects.
TServerSession* TDataServer::FindSession(Cardinal sessionId) const {
  for (TBaseSession* s : FSessions)
    if (s->SessionId == sessionId) return static_cast<TServerSession*>(s);
  return nullptr;
}

// Takes the pointer out without freeing the session. A pointer that is not in the list changes
// nothing, and the order of the others, which GetSessionInfo numbers by, is kept.
void TDataServer::Unlist(std::vector<TBaseSession*>& list, TBaseSession* session) {
  list.erase(std::remove(list.begin(), list.end(), session), list.end());
}

TServerSession* TDataServer::AddSession(TBaseThread* thread) {
  auto* serverThread = dynamic_cast<TServerThread*>(thread);
  ZDB_ASSERT(serverThread);
  // Read before the session lock: the configuration's lock is never taken inside it.
  const String privateDir = ExpandServerPath(FConfiguration->GetTempDirectory());
  // Held to the end, so that no other thread finds the session before it has its id, hooks and
  // thread.
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  auto session = std::make_unique<TServerSession>(this, privateDir);
  session->SessionId = NewSessionId();
  TServerSession* raw = session.get();
  FSessions.push_back(session.release());
  ++FSessionCount;
  raw->UserName.clear();
  TServerThread::InstallSessionHooks(raw, serverThread);
  raw->AttachThread(thread);
  ++FConnectedCount;
  raw->DoConnect();
  return raw;
}

// The engine session is named after the user and the id: user "clerk" with id 42 gives "clerk_42".
// The id is widened to Int64 so that one above 2147483647 is not written as a negative number. The
// login event comes last and sees the new names.
void TDataServer::SetSessionUser(TServerSession* session, const String& userName) {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  session->UserName = detail::ShortText(userName);
  session->EngineSession->SessionName = detail::ShortText(session->UserName + "_" + IntToStr(Int64(session->SessionId)));
  session->EngineSession->GetLink().RemoteUser = session->UserName;
  session->DoLogin();
}

void TDataServer::SetAdminSessionUser(TAdminSession* session, const String& userName) {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
  session->UserName = detail::ShortText(userName);
}

// An id alone is not enough: the client name, compared without regard to case, and the client
// process must match those of the session. False with `busy` unset means that waiting will not
// help. False with `busy` set means that the old connection has been told to close and a later try
// may succeed.
bool TDataServer::ReattachSession(TBaseThread* thread, Cardinal sessionId, bool& busy) {
  busy = false;
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  TServerSession* session = FindSession(sessionId);
  if (!session || !SameText(session->ClientName, thread->ClientName) || session->ClientProcess != thread->ClientProcess)
    return false;
  if (session->Thread && session->Thread != thread) {
    session->Thread->CloseConnection();
    busy = true;
    return false;
  }
  // The handlers installed for the old connection are moved to the new thread before the session
  // is bound to it.
  session->EngineSession->SetHandlerOwner(thread);
  session->AttachThread(thread);
  ++FConnectedCount;
  session->DoReconnect();
  return true;
}

// Expects a session that is already off the list. Name, address and id are copied first, so the
// entry does not depend on what is left of the session after a failure. The prefix ends with an
// opening bracket that is closed here, and the session is deleted even when its engine session
// failed to close.
void TDataServer::FreeSession(TBaseSession* session, Byte eventType, const char* failurePrefix) {
  const String userName = session->UserName;
  const String address = session->LastConnectAddress;
  const Cardinal sessionId = session->SessionId;
  try {
    if (auto* serverSession = dynamic_cast<TServerSession*>(session)) serverSession->FreeEngineSession();
  } catch (const std::exception& e) {
    TServerLogEntry entry;
    entry.DateTime = GetNow();
    entry.Category = ServerLogError;
    entry.EventType = eventType;
    entry.Message = String(failurePrefix) + e.what() + "]";
    entry.UserName = userName;
    entry.ClientAddress = address;
    entry.SessionId = sessionId;
    LogEvent(entry);
  }
  delete session;
}

// True only for a running thread other than the caller's. A connection that removes its own
// session therefore gets it freed directly, while a session whose thread has finished or has no
// thread id yet does not have to wait for anybody.
bool TDataServer::BusyElsewhere(const TBaseSession* session) {
  const TBaseThread* thread = session->Thread;
  return thread && thread->GetThreadId() != 0 && thread->GetThreadId() != OsGetThreadId() && !thread->IsFinished();
}

void TDataServer::DropSession(TBaseSession* session) {
  // Another connection's thread may be inside a request on this session: it is closed and frees
  // the session itself when it ends.
  if (BusyElsewhere(session)) {
    // Logged out at once although the object lives on, so the login does not last until the old
    // connection has ended.
    session->DoLogout();
    session->Thread->CloseConnection();
    FOrphans.push_back(session);
    return;
  }
  session->DetachThread();
  FreeSession(session, ServerEventClosed, "Internal error removing session [");
}

bool TDataServer::DisconnectSession(TBaseSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  // A session off the list may still be an orphan left by DropSession, and this is the call in
  // which its own connection frees it. RemoveSession has already lowered the counters for it, so
  // they are not touched here.
  if (std::find(FSessions.begin(), FSessions.end(), session) == FSessions.end()) {
    auto orphan = std::find(FOrphans.begin(), FOrphans.end(), session);
    if (orphan != FOrphans.end()) {
      FOrphans.erase(orphan);
      // The thread outlives the session here, so its pointer is cleared before the session is
      // freed.
      if (session->Thread) session->Thread->Session = nullptr;
      session->Thread = nullptr;
      FreeSession(session, ServerEventClosed, "Internal error removing session [");
    }
    return false;
  }
  if (session->IsLoggedIn()) {
    // Another connection's thread inside a request on this session keeps it: unbinding it there
    // would pull the session from under the request. That connection is closed, and its thread
    // detaches the session as the connection ends. Between requests the thread starts none while
    // its request lock is held here.
    std::unique_lock<std::mutex> betweenRequests;
    if (BusyElsewhere(session)) {
      // Only tried, not waited for: waiting would keep the session lock, and everybody who needs
      // it, blocked for as long as the request runs.
      betweenRequests = std::unique_lock<std::mutex>(session->Thread->RequestLock(), std::try_to_lock);
      if (!betweenRequests.owns_lock()) {
        session->Thread->CloseConnection();
        return true;
      }
    }
    // Lowered here because this branch unbinds the session itself. The early return above leaves
    // the count alone, as that session stays bound until its own thread comes through here.
    if (session->IsConnected()) --FConnectedCount;
    session->DetachThread();
    return true;
  }
  // Without a login there is nothing to come back to, so the session leaves the list now instead
  // of staying as a dead one.
  if (session->IsConnected()) --FConnectedCount;
  --FSessionCount;
  Unlist(FSessions, session);
  DropSession(session);
  return true;
}

// Ends the login and takes the session off the list for good, where DisconnectSession would keep a
// logged-in one for a reconnect. A session that is not listed gives false, so a second call cannot
// lower the counters twice.
bool TDataServer::RemoveSession(TBaseSession* session) {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  if (std::find(FSessions.begin(), FSessions.end(), session) == FSessions.end()) return false;
  session->EndLogin();
  if (session->IsConnected()) --FConnectedCount;
  --FSessionCount;
  Unlist(FSessions, session);
  DropSession(session);
  return true;
}

bool TDataServer::DisconnectSessionById(Cardinal sessionId) {
  // Held over both the search and the call, so the session found cannot be freed in between. The
  // callee takes the same lock again, which works because the mutex is recursive.
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  TServerSession* session = FindSession(sessionId);
  return session && DisconnectSession(session);
}

bool TDataServer::RemoveSessionById(Cardinal sessionId) {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  TServerSession* session = FindSession(sessionId);
  return session && RemoveSession(session);
}

Integer TDataServer::GetSessionCount() {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  return FSessionCount;
}

// The callback must not add or remove sessions. The recursive lock would let such a call through
// on this thread, and the change would invalidate the loop's iterators.
void TDataServer::ForEachSession(const std::function<void(TServerSession*)>& visit) {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  for (TBaseSession* s : FSessions) visit(static_cast<TServerSession*>(s));
}

Integer TDataServer::GetConnectedSessionCount() {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  // FConnectedCount itself is not reset by a stop, since sessions lower it one by one as they are
  // detached. The flag hides what is left of it.
  return FMainStopped ? 0 : FConnectedCount;
}

Integer TDataServer::GetLoggedInConnectionCount() {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  if (FMainStopped) return 0;
  return Integer(std::count_if(FSessions.begin(), FSessions.end(),
                               [](const TBaseSession* s) { return s->IsConnected() && s->IsLoggedIn(); }));
}

bool TDataServer::CanAcceptConnection() {
  // Read before the session lock: the configuration's lock is never taken inside it.
  const Integer maximum = Integer(FConfiguration->GetMaxConnections());
  // The maximum is itself allowed: with a maximum of 100, 99 logged-in connections leave room for
  // one more and 100 do not.
  return GetLoggedInConnectionCount() < maximum;
}

bool TDataServer::GetSessionInfo(Integer number, TSessionInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  // With three sessions, 1 to 3 are valid and 3 reads index 2; 0 and 4 return false and leave
  // `info` as it was. Positions move down when an earlier session is removed, so a number is no
  // lasting name for a session.
  if (number < 1 || number > Integer(FSessions.size())) return false;
  const TBaseSession* s = FSessions[size_t(number - 1)];
  info.SessionId = s->SessionId;
  info.Created = s->Created;
  info.LastActivity = s->LastActivity;
  info.UserName = s->UserName;
  info.ConnectAddress = s->ConnectAddress;
  info.Encrypted = s->Encrypted;
  info.LastConnectAddress = s->LastConnectAddress;
  return true;
}

// --- engine events -------------------------------------------------------------------------------------------------------------

TObject* TDataServer::DoServerConnect(bool encrypted, const String& address) {
  return FEngine.DoServerConnect(encrypted, address);
}

void TDataServer::DoServerReconnect(bool encrypted, const String& address, TObject* userData) {
  FEngine.DoServerReconnect(encrypted, address, userData);
}

void TDataServer::DoServerLogin(const String& userName, TObject* userData) { FEngine.DoServerLogin(userName, userData); }

// The pointer is passed on by reference, so the engine can change the caller's own copy.
void TDataServer::DoServerLogout(TObject*& userData) { FEngine.DoServerLogout(userData); }

void TDataServer::DoServerDisconnect(TObject* userData, const String& lastAddress) {
  FEngine.DoServerDisconnect(userData, lastAddress);
}

// --- values and dead sessions --------------------------------------------------------------------------------------------------

double TDataServer::GetMemoryUsage() { return static_cast<double>(OsGetResidentMemory()) / (1024.0 * 1024.0); }

// Gives -1 while the server is stopped, which keeps that state apart from 0, a server started
// within the last second.
Int64 TDataServer::GetUpTime() {
  if (FMainStopped) return -1;
  return SecondsBetweenDateTimes(GetNow(), FMainStartTime);
}

void TDataServer::SetDeadSessionInterval(Word seconds) {
  // An interval of 0 would spin; the stored value stays as it was given.
  FDeadSessionTimer.SetInterval(std::max<Cardinal>(seconds, 1) * 1000);
}

// The administration lock is held only in here and is free again before the caller takes the
// session lock. Holding it longer could deadlock with NewSessionId, which takes it while the
// session lock is held.
void TDataServer::RemoveDeadAdminSessions(Integer maxDead, Int64 expiry) {
  std::lock_guard<std::recursive_mutex> lock(FAdminSessionLock);
  for (;;) {
    const TDateTime now = GetNow();
    TBaseSession* victim = nullptr;
    Integer dead = 0;
    for (TBaseSession* s : FAdminSessions) {
      // A session that still has a thread is in use and does not count towards the limit.
      if (s->Thread) continue;
      ++dead;
      if (dead > maxDead || (expiry != 0 && SecondsBetweenDateTimes(now, s->LastActivity) > expiry)) {
        victim = s;
        break;
      }
    }
    if (!victim) return;
    Unlist(FAdminSessions, victim);
    TServerLogEntry entry;
    entry.DateTime = now;
    entry.Category = ServerLogWarning;
    entry.EventType = ServerEventDeadSession;
    entry.Message = "Dead session removed";
    // Everything the entry needs is read before the delete. A failure there only changes its
    // category and message.
    entry.UserName = victim->UserName;
    entry.ClientAddress = victim->LastConnectAddress;
    entry.SessionId = victim->SessionId;
    try {
      delete victim;
    } catch (const std::exception& e) {
      entry.Category = ServerLogError;
      entry.Message = "Internal error removing dead session [" + String(e.what()) + "]";
    }
    LogEvent(entry);
  }
}

// Removes one session per turn and scans again from the start until none qualifies. Call it
// without the session lock held, because the configuration and the administration lock come first.
void TDataServer::RemoveDeadSessions() {
  // Read before the session lock: the configuration's lock is never taken inside it.
  const Integer maxDead = FConfiguration->GetMaxDeadSessions();
  const Int64 expiry = FConfiguration->GetDeadSessionExpiry();
  // A client that logs in and drops again and again would grow this list without end.
  RemoveDeadAdminSessions(maxDead, expiry);
  std::lock_guard<std::recursive_mutex> lock(FSessionLock);
  for (;;) {
    const TDateTime now = GetNow();
    TBaseSession* victim = nullptr;
    Integer dead = 0;
    for (TBaseSession* s : FSessions) {
      if (s->IsConnected()) continue;
      ++dead;
      // Either rule is enough. With maxDead 2 and dead sessions A, B and C in creation order, C is
      // the third and goes, and the next scan finds two and stops. With an expiry of 300, 300 idle
      // seconds are still allowed and 301 are not. An expiry of 0 turns the time rule off, while a
      // maxDead of 0 removes every dead session.
      if (dead > maxDead || (expiry != 0 && SecondsBetweenDateTimes(now, s->LastActivity) > expiry)) {
        victim = s;
        break;
      }
    }
    if (!victim) return;
    // Only the session count goes down. A dead session is not connected, so FConnectedCount no
    // longer includes it.
    --FSessionCount;
    Unlist(FSessions, victim);
    const String userName = victim->UserName;
    const String address = victim->LastConnectAddress;
    const Cardinal sessionId = victim->SessionId;
    try {
      // The logout comes before the engine session is freed. If it fails, the failure is reported
      // and the removal goes on, as the session is already off the list and would be lost
      // otherwise.
      victim->DoLogout();
    } catch (...) {
      ReportUnthrowable("Internal error logging out a dead session",
                        [this](const String& text) { LogServer(ServerLogError, ServerEventDeadSession, text); });
    }
    TServerLogEntry entry;
    entry.DateTime = now;
    entry.UserName = userName;
    entry.ClientAddress = address;
    entry.SessionId = sessionId;
    try {
      static_cast<TServerSession*>(victim)->FreeEngineSession();
      entry.Category = ServerLogWarning;
      entry.EventType = ServerEventDeadSession;
      entry.Message = "Dead session removed";
    } catch (const std::exception& e) {
      entry.Category = ServerLogError;
      entry.EventType = ServerEventDeadSession;
      entry.Message = "Internal error removing dead session [" + String(e.what()) + "]";
    }
    // Outside the try block, so the session is deleted whether or not its engine session closed
    // cleanly. The entry holds copies and can be logged afterwards.
    delete victim;
    LogEvent(entry);
  }
}

// --- the engine's factory -------------------------------------------------------------------------------------------------------

void InstallDataServerFactory() {
  // The engine reaches this class only through the function stored here, so the engine's code
  // needs no reference to the server's.
  TDataEngine::ServerFactory = [](const TDataServerSettings& settings) -> std::unique_ptr<TEngineServer> {
    return std::make_unique<TDataServer>(*Engine(), settings);
  };
}

namespace detail {
namespace {
// The comma runs the installation and then yields true, so the factory is set during static
// initialization without any call from the program.
const bool gFactoryInstalled = (InstallDataServerFactory(), true);
}  // namespace
}  // namespace detail

// Every program linked with the server library gets this unit, and with it the factory.
extern "C" int ZdbDataServerLinked;
// A linker takes an object file from a static library only when one of its symbols is needed. A
// reference to this one brings in the initializer above; its value does not matter.
int ZdbDataServerLinked = 0;
