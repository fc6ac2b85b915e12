#include "engine/server/AdminThread.h"

#include <chrono>
#include <thread>

#include "engine/core/net/RequestCodes.h"
#include "engine/server/AdminSession.h"
#include "engine/server/DataServer.h"
#include "platform/os/OsSystem.h"

TAdminThread::TAdminThread(TDataServer* server) : TBaseThread(server), DataServer(server) {}

// --- dispatch --------------------------------------------------------------------------------------------------

void TAdminThread::DispatchAdminRequest(Word requestCode) {
  if ((requestCode == REQUEST_CONNECTPARAMS || requestCode == REQUEST_RECONNECT) && Session) {
    // A second session on one connection would leave the first bound to it for ever.
    SendInvalidRequestReply();
    CloseAfterReply = true;
    return;
  }
  switch (requestCode) {
    case REQUEST_PING:
      return;
    case REQUEST_RECONNECT:
      if (!HandleReconnect()) CloseAfterReply = true;
      return;
    case REQUEST_CONNECTPARAMS:
      if (!HandleConnect()) CloseAfterReply = true;
      return;
    default:
      break;
  }
  if (!RequireValidSession()) return;
  if (requestCode == REQUEST_LOGIN) {
    HandleLogin();
    return;
  }
  if (!RequireLogin()) return;
  if (requestCode == REQUEST_LOGOUT) {
    HandleLogout();
    return;
  }
  if (!ServeAdminRequest(requestCode)) SendInvalidRequestReply();
}

void TAdminThread::Serve(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

// --- connect and reconnect ------------------------------------------------------------------------------------

bool TAdminThread::HandleConnect() {
  try {
    ReadClientDetails(false, nullptr);
    if (ClientVersion / 10000 != 4) {
      Refuse(ZDB_REMOTEVERSION, ServerEventRefused, "Connection rejected, incorrect client version", String(), 0);
      return false;
    }
    // Passwords travel on this port: a plain connection is refused whatever the data port allows.
    if (!Encrypted) {
      Refuse(ZDB_REMOTEENCRYPTREQ, ServerEventRefused, "Admin connection rejected, encrypted connection required",
             String(), 0);
      return false;
    }
    if (!DataServer->GetConfiguration().IsAddressAllowed(ClientAddress)) {
      Refuse(ZDB_REMOTEADDRESSBLOCK, ServerEventBlocked, "Admin connection rejected, address is blocked", String(),
             0);
      return false;
    }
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
    if (!Encrypted) {
      Refuse(ZDB_REMOTEENCRYPTREQ, ServerEventRefused,
             "Admin re-connection rejected, encrypted connection required", String(), sessionId);
      return false;
    }
    if (!DataServer->GetConfiguration().IsAddressAllowed(ClientAddress)) {
      Refuse(ZDB_REMOTEADDRESSBLOCK, ServerEventBlocked, "Admin re-connection rejected, address is blocked",
             String(), sessionId);
      return false;
    }
    // As on the data port: a connection that never lets go is given up on after the time-out.
    const Integer limit = DataServer->BusyWaitLimitMs ? Integer(DataServer->BusyWaitLimitMs)
                                                      : Integer(DataServer->GetSessionTimeout()) * 1000;
    const uint64_t start = OsGetTickCount64();
    bool busy = false;
    bool attached = DataServer->ReattachAdminSession(this, sessionId, busy);
    while (!attached && busy && !GetTerminated() && OsGetTickCount64() - start < uint64_t(limit)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(Integer(DataServer->BusyRetryMs)));
      attached = DataServer->ReattachAdminSession(this, sessionId, busy);
    }
    if (!attached) {
      Refuse(ZDB_REMOTECONNECT, ServerEventNoSession, "Admin re-connection rejected, session not found", String(),
             sessionId);
      return false;
    }
    const String userName = Session->UserName;
    if (!DataServer->GetConfiguration().AddUserConnection(userName)) {
      Refuse(ZDB_REMOTEMAXCONNECT, ServerEventRefused, "Connection rejected, max user connections reached",
             userName, sessionId);
      return false;
    }
    FUserCounted = true;
    FCountedUser = userName;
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
    ReadCredentials(userName, password);
    TConfiguration& configuration = DataServer->GetConfiguration();
    const Cardinal sessionId = Session->SessionId;
    // DenyLogins is not asked: an administrator must be able to lift it.
    if (!configuration.CheckLogin(userName, password)) {
      Refuse(ZDB_REMOTEINVLOGIN, ServerEventInvalidLogin, "Invalid admin login", userName, sessionId);
      return;
    }
    if (!configuration.IsAdministrator(userName)) {
      Refuse(ZDB_REMOTENOTADMIN, ServerEventInvalidLogin, "Invalid admin login", userName, sessionId);
      return;
    }
    // A second login gives back the first user's connection before counting the new one.
    const String previousUser = FUserCounted ? FCountedUser : String();
    ReleaseUserConnection();
    if (!configuration.AddUserConnection(userName)) {
      if (!previousUser.empty() && configuration.AddUserConnection(previousUser)) {
        FUserCounted = true;
        FCountedUser = previousUser;
      }
      Refuse(ZDB_REMOTEMAXCONNECT, ServerEventRefused, "Connection rejected, max user connections reached",
             userName, sessionId);
      return;
    }
    FUserCounted = true;
    FCountedUser = userName;
    DataServer->SetAdminSessionUser(static_cast<TAdminSession*>(Session), userName);
    LogEvent(ServerLogInformation, ServerEventLogin, "Admin login");
    ReplyEmpty();
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

void TAdminThread::HandleLogout() {
  try {
    LogEvent(ServerLogInformation, ServerEventLogout, "Logout");
    ReleaseUserConnection();
    DataServer->RemoveAdminSession(Session);
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

void TAdminThread::ReleaseUserConnection() {
  if (!FUserCounted) return;
  FUserCounted = false;
  DataServer->GetConfiguration().RemoveUserConnection(FCountedUser);
  FCountedUser.clear();
}

// --- end of a connection --------------------------------------------------------------------------------------------

void TAdminThread::EndConnection() {
  TBaseThread::EndConnection();
  TServerLogEntry entry = MakeLogEntry(ServerLogInformation, ServerEventClosed, "Admin connection closed");
  entry.RequestCode = 0;
  LogEvent(entry);
  ReleaseUserConnection();
  if (Session) DataServer->EndAdminSessionConnection(Session);
}
