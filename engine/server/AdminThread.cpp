/*
 * Carries a connection on the administration port from connect or reconnect through login and
 * logout to its end. Each entry step reads the client's items, runs them through an ordered list
 * of checks in Admit, and changes the server's state only once they have passed. Exceptions in
 * these steps are answered with an error reply, not passed on. The thread shares its session with
 * the server and holds one user's connection count in FCountedUser, which logout and the end of
 * the connection give back.
 */
#include "engine/server/AdminThread.h"

#include <chrono>
#include <thread>

#include "engine/core/codec/RequestCodes.h"
#include "engine/server/AdminSession.h"
#include "engine/server/DataServer.h"
#include "platform/os/OsSystem.h"

TAdminThread::TAdminThread(TDataServer* server)
    : TBaseThread(server), DataServer(server), FCountedUser(server->GetConfiguration()) {}

// --- connect and reconnect ------------------------------------------------------------------------------------

bool TAdminThread::HandleConnect() {
  try {
    // Comes first because the checks below use the client details. The version check accepts 40000
    // to 49999: 40900 / 10000 is 4, while 39999 gives 3 and 50000 gives 5.
    ReadClientDetails(false, nullptr);
    // Passwords travel on this port: a plain connection is refused whatever the data port allows.
    if (!Admit({{[&] { return ClientVersion / 10000 == 4; }, ZDB_REMOTEVERSION, ServerEventRefused,
                 "Connection rejected, incorrect client version"},
                {[&] { return Encrypted; }, ZDB_REMOTEENCRYPTREQ, ServerEventRefused,
                 "Admin connection rejected, encrypted connection required"},
                {[&] { return DataServer->GetConfiguration().IsAddressAllowed(ClientAddress); },
                 ZDB_REMOTEADDRESSBLOCK, ServerEventBlocked, "Admin connection rejected, address is blocked"}},
               0))
      return false;
    // Added only after the checks, so a refused client leaves no session behind.
    DataServer->AddAdminSession(this);
    LogEvent(ServerLogInformation, ServerEventConnect, "Admin connection accepted");
    ReplyConnected();
    return true;
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
    return false;
  }
}

bool TAdminThread::HandleReconnect() {
  Cardinal sessionId = 0;
  try {
    ReadClientDetails(true, &sessionId);
    // The order of the checks matters: the third one attaches the session found by its id, and the
    // fourth reads that session's user. The user name is handed over as a function for the same
    // reason, so that Session is read only when the name is needed.
    if (!Admit({{[&] { return Encrypted; }, ZDB_REMOTEENCRYPTREQ, ServerEventRefused,
                 "Admin re-connection rejected, encrypted connection required"},
                {[&] { return DataServer->GetConfiguration().IsAddressAllowed(ClientAddress); },
                 ZDB_REMOTEADDRESSBLOCK, ServerEventBlocked, "Admin re-connection rejected, address is blocked"},
                {[&] { return DataServer->ReattachWhenFree(this, sessionId, true); }, ZDB_REMOTECONNECT,
                 ServerEventNoSession, "Admin re-connection rejected, session not found"},
                {[&] { return FCountedUser.Count(Session->UserName); }, ZDB_REMOTEMAXCONNECT, ServerEventRefused,
                 "Connection rejected, max user connections reached", true}},
               sessionId, [&] { return Session->UserName; }))
      return false;
    LogEvent(ServerLogInformation, ServerEventReconnect, "Admin re-connection accepted");
    ReplyEmpty();
    return true;
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
    return false;
  }
}

// --- login and logout -------------------------------------------------------------------------------------------

void TAdminThread::HandleLogin() {
  try {
    String userName, password;
    // Only the credentials come from the request. A wrong password and a user who is no
    // administrator are logged with the same text but answered with different error codes.
    ReadCredentials(userName, password);
    TConfiguration& configuration = DataServer->GetConfiguration();
    // DenyLogins is not asked: an administrator must be able to lift it.
    if (!Admit({{[&] { return configuration.CheckLogin(userName, password); }, ZDB_REMOTEINVLOGIN,
                 ServerEventInvalidLogin, "Invalid admin login", true},
                {[&] { return configuration.IsAdministrator(userName); }, ZDB_REMOTENOTADMIN, ServerEventInvalidLogin,
                 "Invalid admin login", true},
                {[&] { return FCountedUser.Recount(userName); }, ZDB_REMOTEMAXCONNECT, ServerEventRefused,
                 "Connection rejected, max user connections reached", true}},
               Session->SessionId, [&] { return userName; }))
      return;
    // Runs after all checks, so a refused login leaves the session's user as it was. The cast
    // relies on this port's sessions being TAdminSession objects.
    DataServer->SetAdminSessionUser(static_cast<TAdminSession*>(Session), userName);
    LogEvent(ServerLogInformation, ServerEventLogin, "Admin login");
    ReplyEmpty();
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

// The event is logged while the session is still there, and the count is given back before the
// session is removed. On success no reply is written here, unlike in HandleLogin.
void TAdminThread::HandleLogout() {
  try {
    LogEvent(ServerLogInformation, ServerEventLogout, "Logout");
    FCountedUser.Release();
    DataServer->RemoveAdminSession(Session);
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

// --- end of a connection --------------------------------------------------------------------------------------------

void TAdminThread::EndConnection() {
  TBaseThread::EndConnection();
  TServerLogEntry entry = MakeLogEntry(ServerLogInformation, ServerEventClosed, "Admin connection closed");
  // The closing belongs to no request, so the entry must not carry the code of the last one
  // served.
  entry.RequestCode = 0;
  LogEvent(entry);
  // Also reached after a logout has already released the count, so Release has to bear a second
  // call.
  FCountedUser.Release();
  // Session is null when the client never got past connecting. The session's connection is ended
  // here without the removal that logout asks for, as HandleReconnect needs a session to find by
  // its id.
  if (Session) DataServer->EndAdminSessionConnection(Session);
}
