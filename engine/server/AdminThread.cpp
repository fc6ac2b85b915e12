#include "engine/server/AdminThread.h"

#include <chrono>
#include <thread>

#include "engine/core/net/RequestCodes.h"
#include "engine/server/AdminSession.h"
#include "engine/server/DataServer.h"
#include "platform/os/OsSystem.h"

TAdminThread::TAdminThread(TDataServer* server)
    : TBaseThread(server), DataServer(server), FCountedUser(server->GetConfiguration()) {}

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
    if (!DataServer->ReattachWhenFree(this, sessionId, true)) {
      Refuse(ZDB_REMOTECONNECT, ServerEventNoSession, "Admin re-connection rejected, session not found", String(),
             sessionId);
      return false;
    }
    const String userName = Session->UserName;
    if (!FCountedUser.Count(userName)) {
      Refuse(ZDB_REMOTEMAXCONNECT, ServerEventRefused, "Connection rejected, max user connections reached",
             userName, sessionId);
      return false;
    }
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
    if (!FCountedUser.Recount(userName)) {
      Refuse(ZDB_REMOTEMAXCONNECT, ServerEventRefused, "Connection rejected, max user connections reached",
             userName, sessionId);
      return;
    }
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
  entry.RequestCode = 0;
  LogEvent(entry);
  FCountedUser.Release();
  if (Session) DataServer->EndAdminSessionConnection(Session);
}
