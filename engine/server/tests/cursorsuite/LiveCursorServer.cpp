// The cursor suites' live mode: the test's folder served as database "db" by a data server on
// loopback, reached through a remote engine session of a user with every right on it.
#include <memory>

#include "engine/core/text/PathRoutines.h"
#include "engine/cursor/testsupport/CursorTestMode.h"
#include "engine/server/ConfigRecords.h"
#include "engine/server/tests/DataServerTestSupport.h"

// Linked only into the live suite programs.
const bool LiveSuiteProgram = true;

namespace {

using dataservertest::TServerHarness;

class TLiveCursorServer : public TCursorTestServer {
 public:
  explicit TLiveCursorServer(const String& folder) {
    // Table and record locks need the engines' lock layouts, or their waits spin.
    if (!FServer.Engine.Active) FServer.Engine.Activate("zdb.lck");
    if (!FServer.ClientEngine.Active) FServer.ClientEngine.Activate("client.lck");
    FServer.SetConfig([&](TServerConfigValues& values, TStringList&, TStringList&) {
      values.TempDirectory = FServer.Folder.Path();
    });
    bool failed = false;
    EXPECT_TRUE(FServer.Config().AddDatabase("db", "", folder, failed));
    EXPECT_TRUE(FServer.Config().AddUser("Tester", "pw", "", false, 10));
    EXPECT_TRUE(FServer.Config().AddDatabaseUser("db", "Tester", AllDatabaseRights));
    FFolder = folder;
    FClient = FServer.NewClient("Tester", "pw");
    FClient->GetLink().Connect();
    FClient->GetLink().Login();
    FClientDir = FClient->OpenDataDirectory("db", "", false, false, false);
  }

  ~TLiveCursorServer() override { FClient.reset(); }

  TDataDirectory* ClientDir() override { return FClientDir; }
  // The server session's own directory: its tables see the rows written through the files at
  // once, as the harness's do. Used between requests, while the connection thread waits.
  TDataDirectory* FileDir() override {
    FServer.Engine.LockSessions();
    TDataDirectory* found = nullptr;
    for (int i = 0; i < FServer.Engine.SessionCount() && !found; ++i)
      for (TDataDirectory* d : FServer.Engine.GetSession(i)->GetDatabases())
        if (AppendPathDelimiter(d->GetDirectory()) == AppendPathDelimiter(FFolder)) found = d;
    FServer.Engine.UnlockSessions();
    EXPECT_NE(found, nullptr);
    return found;
  }

 private:
  TServerHarness FServer;
  String FFolder;
  std::unique_ptr<TDataSession> FClient;
  TDataDirectory* FClientDir = nullptr;
};

const bool Registered = [] {
  RegisterLiveCursorTestServer([](const String& folder) { return std::make_unique<TLiveCursorServer>(folder); });
  return true;
}();

}  // namespace
