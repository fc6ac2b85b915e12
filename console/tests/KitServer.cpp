/*
 * Runs a data server inside the test process on a freshly made kit folder. The constructor makes
 * the kit, activates the engine, starts both listeners and only then writes the ports they got
 * into the kit's ini. The user and rights methods go straight to the server's configuration,
 * without a client session.
 */
#include "console/tests/KitServer.h"

#include <winsock2.h>

#include "console/ProgramNames.h"
#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/TestFolder.h"
#include "engine/server/DataServer.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/StringList.h"
#include "tools/ConsoleKit.h"

namespace console_test {

// sin_port stays 0, so bind lets the system choose a free port and getsockname reads it back. The
// socket is closed before returning, which leaves the port unreserved.
uint16_t FreePort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}

// Members are destroyed in reverse order: the server goes before the engine it was built on, and
// the folder goes last.
struct TKitServer::TImpl {
  TestFolder Folder;
  TDataEngine Engine;
  std::unique_ptr<TDataServer> Server;
};

TKitServer::TKitServer(const String& ExeName) : FImpl(std::make_unique<TImpl>()) {
  TestFolder& folder = FImpl->Folder;
  MakeConsoleKit(folder.Path(), TConsoleKitOptions{ExeName, 12005, 12006});
  FImpl->Engine.SetServerEngine(true);
  // As the server program does: an inactive engine has no lock regions to take.
  FImpl->Engine.Activate("zdb.lck");
  TDataServerSettings settings;
  settings.ServerName = "Kit server";
  // The / binds tighter than the +, so this is the name rirada inside the DbServer folder.
  settings.ConfigFileName = folder / "DbServer" + "\\rirada";
  settings.EncryptionPassword = DefaultEncryptionPassword;
  settings.MainAddress = "127.0.0.1";
  settings.AdminAddress = "127.0.0.1";
  settings.MainThreadCacheSize = 10;
  settings.AdminThreadCacheSize = 1;
  FImpl->Server = std::make_unique<TDataServer>(FImpl->Engine, settings);
  FImpl->Server->StartAdminServer();
  FImpl->Server->StartMainServer();
  // A restart (the console stops and starts the data port) keeps the port the ini names.
  FImpl->Server->MainPort = FImpl->Server->GetMainBoundPort();
  // The kit names the data folder relative to the server program's folder; this
  // server runs in the test's folder.
  bool failed = false;
  FImpl->Server->GetConfiguration().ModifyDatabase(RemoteDatabaseName, "Zuv Brevanor", folder / "Datos", failed);
  TIniFile ini(folder / "DbServer" + "\\Rirada.ini");
  // DataPort and AdminPort ask the running server, so these writes have to follow both starts.
  ini.WriteInteger("Server Parameters", "Server Port", DataPort());
  ini.WriteInteger("Server Parameters", "Administration Port", AdminPort());
  ini.UpdateFile();
}

TKitServer::~TKitServer() { FImpl->Server.reset(); }

String TKitServer::Root() const { return FImpl->Folder.Path(); }
uint16_t TKitServer::DataPort() const { return FImpl->Server->GetMainBoundPort(); }
uint16_t TKitServer::AdminPort() const { return FImpl->Server->GetAdminBoundPort(); }

void TKitServer::AddUser(const String& Name, const String& Password, bool Administrator) {
  // The arguments follow the order of GetUser: the description is empty and 10 is the connection
  // limit.
  FImpl->Server->GetConfiguration().AddUser(Name, Password, "", Administrator, 10);
}

void TKitServer::DeleteUser(const String& Name) { FImpl->Server->GetConfiguration().DeleteUser(Name); }
std::vector<String> TKitServer::UserNames() {
  // GetUserNames fills a TStringList; copying it into a vector keeps that type out of the header.
  TStringList names;
  FImpl->Server->GetConfiguration().GetUserNames(&names);
  std::vector<String> list;
  for (Integer i = 0; i < names.GetCount(); ++i) list.push_back(names.Get(i));
  return list;
}

bool TKitServer::GetUser(const String& Name, String& Password, String& Description, bool& Administrator,
                         Word& MaxConnections) {
  return FImpl->Server->GetConfiguration().GetUser(Name, Password, Description, Administrator, MaxConnections);
}

// An existing user with no rights gives 0, which callers must tell apart from -1.
Integer TKitServer::DatabaseRights(const String& Name) {
  Cardinal rights = 0;
  if (!FImpl->Server->GetConfiguration().GetDatabaseUser(RemoteDatabaseName, Name, rights)) return -1;
  return Integer(rights);
}

void TKitServer::AddDatabaseUser(const String& Name, Integer Rights) {
  FImpl->Server->GetConfiguration().AddDatabaseUser(RemoteDatabaseName, Name, Cardinal(Rights));
}

void TKitServer::StopData() { FImpl->Server->StopMainServer(); }
void TKitServer::StartData() { FImpl->Server->StartMainServer(); }
void TKitServer::DropConnection(uint32_t SessionId) { FImpl->Server->DisconnectSessionById(SessionId); }

}  // namespace console_test
