/*
 * Carries one client connection through connect or reconnect, login, requests and its end. Connect
 * and login pass a list of conditions to Admit, each with its own error code, event and log text,
 * and change the session only when they are met. The engine session can pass from one connection
 * to another, so its hooks look up the thread that owns it at the time of the call. The per-user
 * connection count is taken at login or reconnect and released at logout or when the connection
 * ends.
 */
#include "engine/server/ServerThread.h"

#include <chrono>
#include <thread>

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "engine/server/ConfigRecords.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerSession.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Strings.h"

namespace detail {
namespace {

// Null when no connection owns the session, so callers must check. The cast holds because
// InstallSessionHooks stores a TServerThread as the owner.
TServerThread* OwnerThread(TDataSession* session) { return static_cast<TServerThread*>(session->GetHandlerOwner()); }

}  // namespace
}  // namespace detail

TServerThread::TServerThread(TDataServer* server)
    : TBaseThread(server), DataServer(server), FCountedUser(server->GetConfiguration()) {}

// The cast is unchecked: it relies on this kind of thread being given only TServerSession objects.
// A null session stays null.
TServerSession* TServerThread::GetServerSession() const { return static_cast<TServerSession*>(Session); }

// --- engine session hooks -------------------------------------------------------------------------------

void TServerThread::InstallSessionHooks(TServerSession* session, TServerThread* thread) {
  TDataSession* engineSession = session->EngineSession;
  TDataServer* server = session->DataServer;
  engineSession->SetHandlerOwner(thread);
  // The hooks capture the engine session and not `thread`, which may be gone by the time they run.
  // Without an owner the password request is answered with false, the right check and progress
  // report do nothing, and the stop check does not ask for a stop.
  engineSession->SetPasswordHandler([engineSession] {
    TServerThread* owner = detail::OwnerThread(engineSession);
    return owner ? owner->CallbackPassword() : false;
  });
  // Uses the session and server directly, not the owning thread, so names are still resolved while
  // no connection is attached. The user name is read at each call and follows a later login.
  engineSession->SetResolveDatabaseHandler([session, server](const String& databaseName, String& directory) {
    // Each client process has an in-memory database of its own.
    if (IsMemoryDatabase(databaseName)) {
      directory = session->ClientName;
      return;
    }
    if (!server->GetConfiguration().GetDatabaseDirectory(session->UserName, databaseName, directory))
      server->GetEngine().RaiseError(ZDB_REMOTENODB, TEngineErrorContext{.Database = databaseName});
  });
  engineSession->SetDatabaseRightsHandler([session, server](const String& databaseName) -> Cardinal {
    if (IsMemoryDatabase(databaseName)) return AllDatabaseRights;
    return server->GetConfiguration().GetDatabaseRights(session->UserName, databaseName);
  });
  engineSession->SetCheckRightHandler([engineSession](const String& databaseName, Integer right) {
    if (TServerThread* owner = detail::OwnerThread(engineSession)) owner->CheckDatabaseRight(databaseName, right);
  });
  // Lets long engine work end early once the thread is told to terminate or its client is gone.
  engineSession->SetStopCheck([engineSession] {
    const TServerThread* owner = detail::OwnerThread(engineSession);
    return owner && (owner->GetTerminated() || !owner->GetConnected());
  });
  engineSession->SetProcedureProgressHandler([engineSession](const String& status, Word percent, bool& abort) {
    if (TServerThread* owner = detail::OwnerThread(engineSession))
      owner->CallbackProcedureProgress(status, percent, abort);
  });
}

void TServerThread::CheckDatabaseRight(const String& databaseName, Integer right) {
  // Rights are bit numbers from 0 to 10; anything else, or a thread without a session, passes
  // without a check.
  if (right < 0 || right > 10 || !Session) return;
  const String userName = Session->UserName;
  // The rights set of the open database of that name, else the one it would be opened with.
  Cardinal rights = IsMemoryDatabase(databaseName)
                        ? AllDatabaseRights
                        : DataServer->GetConfiguration().GetDatabaseRights(userName, databaseName);
  if (TServerSession* session = GetServerSession(); session && session->EngineSession)
    for (TDataDirectory* database : session->EngineSession->GetDatabases())
      if (AnsiSameText(Trim(database->GetDatabaseName()), Trim(databaseName))) {
        // If the open database has no recorded set, `rights` keeps the configured value from
        // above. The result is therefore ignored, and the search ends at the first matching name.
        session->FindDatabaseRights(database, rights);
        break;
      }
  // Tests the single bit: a set of 5 (binary 101) grants rights 0 and 2, while right 1 raises the
  // error below.
  if ((rights >> right) & 1u) return;
  DataServer->GetEngine().RaiseError(ZDB_REMOTENOTAUTH,
                                     TEngineErrorContext{.User = userName, .Database = databaseName});
}

// --- dispatch --------------------------------------------------------------------------------------------------

void TServerThread::DispatchRequest(Word requestCode) {
  // Three stages, each taking what the one before left: the shared session requests, the two codes
  // handled here, then the data requests.
  if (DispatchSessionRequest(requestCode)) return;
  switch (requestCode) {
    case REQUEST_SESSIONPARAMS:
      HandleSessionParams();
      return;
    case REQUEST_CHANGEPASSWORD:
      HandleChangePassword();
      return;
    default:
      DispatchDataRequest(requestCode);
  }
}

// --- connect and reconnect ------------------------------------------------------------------------------------

bool TServerThread::HandleConnect() {
  try {
    // Must come first, because the conditions below use the version, encryption flag and address
    // it reads.
    ReadClientDetails(false, nullptr);
    // The version test is an integer division: 42600 / 10000 is 4, so 40000 to 49999 pass, while
    // 39999 gives 3 and is rejected.
    if (!Admit({{[&] { return ClientVersion / 10000 == 4; }, ZDB_REMOTEVERSION, ServerEventRefused,
                 "Connection rejected, incorrect client version"},
                {[&] { return !DataServer->EncryptedOnly || Encrypted; }, ZDB_REMOTEENCRYPTREQ, ServerEventRefused,
                 "Connection rejected, encrypted connection required"},
                {[&] { return DataServer->CanAcceptConnection(); }, ZDB_REMOTEMAXCONNECT, ServerEventRefused,
                 "Connection rejected, max connections reached"},
                {[&] { return DataServer->GetConfiguration().IsAddressAllowed(ClientAddress); },
                 ZDB_REMOTEADDRESSBLOCK, ServerEventBlocked, "Connection rejected, address is blocked"}},
               0))
      return false;
    // The session is added before the reply goes out, so a client that is told it is connected
    // already has one.
    DataServer->AddSession(this);
    LogEvent(ServerLogInformation, ServerEventConnect, "Connection accepted");
    ReplyConnected();
    return true;
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
    return false;
  }
}

bool TServerThread::HandleReconnect() {
  Cardinal sessionId = 0;
  try {
    ReadClientDetails(true, &sessionId);
    // The order matters here: the user count reads Session, which is the old session only after
    // ReattachWhenFree has attached it to this thread. The cheaper tests come first, so a
    // connection they refuse does not take the session over.
    if (!Admit({{[&] { return !DataServer->EncryptedOnly || Encrypted; }, ZDB_REMOTEENCRYPTREQ, ServerEventRefused,
                 "Re-connection rejected, encrypted connection required"},
                {[&] { return DataServer->CanAcceptConnection(); }, ZDB_REMOTEMAXCONNECT, ServerEventRefused,
                 "Re-connection rejected, max connections reached"},
                {[&] { return DataServer->GetConfiguration().IsAddressAllowed(ClientAddress); },
                 ZDB_REMOTEADDRESSBLOCK, ServerEventBlocked, "Re-connection rejected, address is blocked"},
                {[&] { return DataServer->ReattachWhenFree(this, sessionId, false); }, ZDB_REMOTECONNECT,
                 ServerEventNoSession, "Re-connection rejected, session not found"},
                {[&] { return FCountedUser.Count(Session->UserName); }, ZDB_REMOTEMAXCONNECT, ServerEventRefused,
                 "Connection rejected, max user connections reached", true}},
               sessionId, [&] { return Session->UserName; }))
      return false;
    LogEvent(ServerLogInformation, ServerEventReconnect, "Re-connection accepted");
    ReplyEmpty();
    return true;
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
    return false;
  }
}

// --- login and logout -------------------------------------------------------------------------------------------

void TServerThread::HandleLogin() {
  try {
    String userName, password;
    ReadCredentials(userName, password);
    TConfiguration& configuration = DataServer->GetConfiguration();
    // The password is checked before the user's connections are counted, so a failed login takes
    // no place in that count. The name is passed separately because the session does not have it
    // yet.
    if (!Admit({{[&] { return !configuration.GetDenyLogins(); }, ZDB_REMOTENOLOGIN, ServerEventLoginDenied,
                 "Login denied", true},
                {[&] { return configuration.CheckLogin(userName, password); }, ZDB_REMOTEINVLOGIN,
                 ServerEventInvalidLogin, "Invalid login", true},
                // Connections count once logged in: the connect let this one in before its login.
                {[&] { return Session->IsLoggedIn() || DataServer->CanAcceptConnection(); },
                 ZDB_REMOTEMAXCONNECT, ServerEventRefused, "Connection rejected, max connections reached", true},
                {[&] { return FCountedUser.Recount(userName); }, ZDB_REMOTEMAXCONNECT, ServerEventRefused,
                 "Connection rejected, max user connections reached", true}},
               Session->SessionId, [&] { return userName; }))
      return;
    // Reached only when every condition holds, so a refused login leaves the session with the user
    // it had.
    DataServer->SetSessionUser(GetServerSession(), userName);
    LogEvent(ServerLogInformation, ServerEventLogin, "Login");
    ReplyEmpty();
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

void TServerThread::HandleLogout() {
  try {
    LogEvent(ServerLogInformation, ServerEventLogout, "Logout");
    // Gives the user's place back before the session is removed. On success this method itself
    // writes no reply; only an exception is answered.
    FCountedUser.Release();
    DataServer->RemoveSession(Session);
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

// --- session settings and own password ---------------------------------------------------------------------------

void TServerThread::HandleSessionParams() {
  try {
    TRemotePacket& request = GetRequest();
    TDataSession* engineSession = GetServerSession()->EngineSession;
    // All fields are read before the first setter runs, so a packet that fails halfway changes no
    // setting.
    const bool forceFlush = request.ReadBool();
    const bool strictDetection = request.ReadBool();
    const Byte retryCount = request.ReadByte();
    const Word waitTime = request.ReadWord();
    const Byte protocol = request.ReadByte();
    const Word progressSteps = request.ReadWord();
    engineSession->SetForceBufferFlush(forceFlush);
    engineSession->SetStrictChangeDetection(strictDetection);
    engineSession->SetLockRetryCount(retryCount);
    engineSession->SetLockWaitTime(waitTime);
    // Zero selects pessimistic locking; every other value counts as optimistic.
    engineSession->SetLockProtocol(protocol == 0 ? lpPessimistic : lpOptimistic);
    engineSession->SetProgressSteps(progressSteps);
    ReplyEmpty();
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

void TServerThread::HandleChangePassword() {
  try {
    TRemotePacket& request = GetRequest();
    const String userName = request.ReadText();
    const String password = request.ReadText();
    // Users can change only their own password. With another name the second test is not
    // evaluated, so nothing is stored, and both failures raise the same error.
    if (!SameText(userName, Session->UserName) ||
        !DataServer->GetConfiguration().SetUserPassword(userName, password))
      DataServer->GetEngine().RaiseError(ZDB_REMOTENOUSER, TEngineErrorContext{.User = userName});
    ReplyEmpty();
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

// --- end of a connection --------------------------------------------------------------------------------------------

void TServerThread::EndConnection() {
  // The base class ends its part first, then the end is logged while the session is still
  // attached.
  TBaseThread::EndConnection();
  LogEvent(ServerLogInformation, ServerEventClosed, "Connection closed");
  // After a logout this is a second call, so releasing must be harmless when nothing is held.
  FCountedUser.Release();
  // Disconnects the session instead of removing it as a logout does, which leaves it to be found
  // by HandleReconnect.
  if (Session) DataServer->DisconnectSession(Session);
}
