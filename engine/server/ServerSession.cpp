/*
 * Ties a client's session to one engine session, created in the constructor and freed with it, and
 * passes connection events on to the server object. The rights given to each open database are
 * kept in a map under its own lock.
 */
#include "engine/server/ServerSession.h"

#include "engine/core/storage/DataDirectory.h"
#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "engine/server/DataServer.h"
#include "platform/rtl/Unthrowable.h"

TServerSession::TServerSession(TDataServer* server, const String& privateDir)
    : TBaseSession(server), DataServer(server) {
  EngineSession = server->GetEngine().CreateSession();
  EngineSession->SetPrivateDir(privateDir);
}

TServerSession::~TServerSession() {
  try {
    FreeEngineSession();
  } catch (...) {
    ReportUnthrowable("Internal error freeing a session");
  }
}

// The field is cleared before the engine is called, so if FreeSession raises, the destructor finds
// null and does not free the same session twice.
void TServerSession::FreeEngineSession() {
  TDataSession* engineSession = EngineSession;
  EngineSession = nullptr;
  if (engineSession) DataServer->GetEngine().FreeSession(engineSession);
}

void TServerSession::DoConnect() { UserData = DataServer->DoServerConnect(Encrypted, ConnectAddress); }

void TServerSession::DoReconnect() { DataServer->DoServerReconnect(Encrypted, ConnectAddress, UserData); }

void TServerSession::DoLogin() { DataServer->DoServerLogin(UserName, UserData); }

void TServerSession::DoLogout() { DataServer->DoServerLogout(UserData); }

void TServerSession::DoDisconnect() { DataServer->DoServerDisconnect(UserData, LastConnectAddress); }

void TServerSession::SetDatabaseRights(TDataDirectory* database, Cardinal rights) {
  std::lock_guard<std::mutex> lock(FRightsLock);
  FDatabaseRights[database->GetHandle()] = rights;
}

// Leaves `rights` untouched when there is no entry; CheckDatabaseRight relies on this to keep the
// configured rights it has already put there.
bool TServerSession::FindDatabaseRights(TDataDirectory* database, Cardinal& rights) const {
  std::lock_guard<std::mutex> lock(FRightsLock);
  auto it = FDatabaseRights.find(database->GetHandle());
  if (it == FDatabaseRights.end()) return false;
  rights = it->second;
  return true;
}

void TServerSession::ForgetDatabaseRights(TDataDirectory* database) {
  std::lock_guard<std::mutex> lock(FRightsLock);
  FDatabaseRights.erase(database->GetHandle());
}
