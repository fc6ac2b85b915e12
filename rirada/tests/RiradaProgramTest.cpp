// The server program as a real process.
#include <gtest/gtest.h>

#include "RiradaProcess.h"
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/components/ZDBSession.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/EngineError.h"
#include "engine/core/EngineErrorCodes.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSocket.h"
#include "platform/rtl/StringList.h"
#include "engine/sql/QueryStatement.h"
#include "tools/AdminProbeCommand.h"
#include "platform/os/testsupport/ToolRun.h"

namespace {

// For runs that end by themselves: the wait is bounded to 20 seconds, and -1 stands for a program
// that couldn't be started.
int RunProgram(const std::vector<std::string>& arguments) {
  OsProcess process;
  if (!process.Start(RIRADA_PROGRAM, arguments)) return -1;
  int code = -1;
  process.Wait(20000, code);
  return code;
}

TEST(RiradaProgram, HelpAndBadArguments) {
  EXPECT_EQ(RunProgram({"--help"}), 0);
  // Bad arguments end with 2, which keeps them apart from the 1 of ports in use, the code on which
  // TRiradaProcess::Start tries again.
  EXPECT_EQ(RunProgram({"--bogus"}), 2);
  EXPECT_EQ(RunProgram({"--folder"}), 2);
}

TEST(RiradaProgram, TheProbeReadsTheAdministrationValuesOfARunningServer) {
  TRiradaProcess rirada;
  ASSERT_TRUE(rirada.Start());
  // The probe's command runs inside this test with its two output streams captured; only the
  // server is a separate process.
  const TToolRun r = CaptureToolRun([&](std::FILE* out, std::FILE* err) {
    return RunAdminProbe({"127.0.0.1", std::to_string(rirada.AdminPort), "Admin", DefaultAdminPassword}, out, err);
  });
  EXPECT_EQ(r.Code, 0) << r.Err;
  // Each text is looked for anywhere in the output, so "Sessions: 0" also matches the line that
  // goes on with the connected count. Start has logged its own administrator out by now.
  for (const std::string& line :
       {"Main listener: 127.0.0.1 port " + std::to_string(rirada.DataPort),
        "Administration listener: 127.0.0.1 port " + std::to_string(rirada.AdminPort), std::string("Sessions: 0"),
        std::string("Maximum connections: 100"), std::string("Allowed addresses: *"), std::string("Users: Admin")})
    EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;
  // The session component, as the console uses it, is refused a wrong password.
  TZDBSession session(nullptr);
  session.SetSessionName("console");
  session.SetSessionType(stRemote);
  session.SetRemoteAddress("127.0.0.1");
  session.SetRemotePort(rirada.AdminPort);
  session.SetRemoteEncryption(true);
  session.SetRemoteUser("Admin");
  session.SetRemotePassword("wrong");
  // Stays 0 if the login is accepted, which fails the check below just as a different error would.
  Word code = 0;
  try {
    session.SetActive(true);
  } catch (const EZDBEngineError& e) {
    code = e.EngineErrorCode;
  }
  EXPECT_EQ(code, ZDB_REMOTEINVLOGIN);
  EXPECT_FALSE(session.GetActive());
  // The same session object is used again: a refused login must leave it inactive but usable with
  // the right password.
  session.SetRemotePassword(DefaultAdminPassword);
  session.SetActive(true);
  EXPECT_EQ(session.GetRemoteAdminPort(), rirada.AdminPort);
  session.SetActive(false);
}

TEST(RiradaProgram, TheIniFileSetsTheLoginTimeout) {
  TRiradaProcess rirada("Login Timeout=1\n");
  ASSERT_TRUE(rirada.Start());
  // This client connects to the data port and never sends a byte, so only the server's login
  // time-out can end the connection.
  OsSocket idle;
  ASSERT_TRUE(idle.Connect("127.0.0.1", rirada.DataPort, 5000));
  // Closed after the key's second, long before the default half minute.
  const uint64_t start = OsGetTickCount64();
  char byte;
  // 0 means that the server closed the connection, as opposed to data arriving.
  EXPECT_EQ(idle.ReceiveWithin(&byte, 1, 15000), 0);
  const uint64_t took = OsGetTickCount64() - start;
  // The server's second may start a little before this clock does, hence 800 ms and not 1000. The
  // upper bound is half of the default 30 seconds, so a key that was ignored can't pass.
  EXPECT_GE(took, 800u);
  EXPECT_LT(took, 15000u);
}

TEST(RiradaProgram, ASecondServerOnTheSamePortsExitsWithCode1) {
  TRiradaProcess rirada;
  ASSERT_TRUE(rirada.Start());
  EXPECT_EQ(rirada.RunSecondInstance(), 1);
  // The first one still serves.
  auto admin = rirada.NewClient(true);
  admin->GetLink().Connect();
  admin->GetLink().Login();
  // The answer has to come from the first server, and it shows that its data port is still the one
  // the test was given.
  EXPECT_EQ(admin->GetLink().GetRemoteMainPort(), rirada.DataPort);
  admin->GetLink().Logout();
}

#ifndef _WIN32
TEST(RiradaProgram, SigtermSavesTheConfigurationAndExitsWith0) {
  TRiradaProcess rirada;
  ASSERT_TRUE(rirada.Start());
  {
    auto admin = rirada.NewClient(true);
    admin->GetLink().Connect();
    admin->GetLink().Login();
    admin->GetLink().AddRemoteUser("clerk", "pw", "", false, 5);
    admin->GetLink().Logout();
  }
  EXPECT_EQ(rirada.Stop(), 0);
  EXPECT_TRUE(OsFileExists(rirada.Folder / "rirada.scf"));
  // Read only after Stop has seen the process end, so the lines about stopping are in the file.
  TStringList log;
  log.LoadFromFile(rirada.Folder / "rirada.log");
  EXPECT_NE(log.GetText().find("Admin login"), std::string::npos);
  EXPECT_NE(log.GetText().find("Stopping server on address 127.0.0.1"), std::string::npos);
  // The next start finds the user again.
  ASSERT_TRUE(rirada.Start());
  auto admin = rirada.NewClient(true);
  admin->GetLink().Connect();
  admin->GetLink().Login();
  TStringList users;
  admin->GetLink().GetRemoteUserNames(users);
  // The list's text ends every line with CR LF, on POSIX systems too.
  EXPECT_EQ(users.GetText(), "Admin\r\nclerk\r\n");
  admin->GetLink().Logout();
  EXPECT_EQ(rirada.Stop(), 0);
}

TEST(RiradaProgram, SigtermStopsARunningStatement) {
  TRiradaProcess rirada;
  ASSERT_TRUE(rirada.Start());
  OsCreateDirectory(rirada.Folder / "db");
  {
    auto admin = rirada.NewClient(true);
    admin->GetLink().Connect();
    admin->GetLink().Login();
    admin->GetLink().AddRemoteDatabase("Db", "", rirada.Folder / "db");
    admin->GetLink().Logout();
  }
  auto client = rirada.NewClient(false);
  client->GetLink().Connect();
  client->GetLink().Login();
  TDataDirectory* db = client->OpenDataDirectory("Db", "", false, false, false);
  // Every call prepares and runs a statement of its own on the shared database handle. The main
  // thread makes no more calls once the long query has its thread.
  const auto run = [&](const std::string& sql) {
    TQueryStatement statement(db);
    statement.Prepare(sql);
    String plan;
    statement.Execute({}, false, plan);
  };
  run("CREATE TABLE people (id INTEGER, PRIMARY KEY (id))");
  for (int id = 1; id <= 40; ++id) run("INSERT INTO people (id) VALUES (" + std::to_string(id) + ")");
  // Six copies of forty rows and a condition no row meets: hours of rows.
  std::atomic<bool> prepared{false};
  std::thread running([&] {
    try {
      TQueryStatement statement(db);
      // The ids run from 1 to 40, so a sum of six is at least 6 and never below 0. The join has
      // 40^6, about 4.1 thousand million, combinations and returns none of them.
      statement.Prepare("SELECT a.id FROM people a, people b, people c, people d, people e, people f "
                        "WHERE a.id + b.id + c.id + d.id + e.id + f.id < 0");
      prepared = true;
      String plan;
      statement.Execute({}, false, plan);
    } catch (const std::exception&) {
      // The server went away under it.
    }
    // Set again for the case that Prepare threw before the first assignment; otherwise the waiting
    // loop below would never end.
    prepared = true;
  });
  while (!prepared) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // `prepared` is set just before Execute, so this pause gives the statement time to be running on
  // the server when the signal comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(rirada.Stop(), 0);
  // Joined before the test ends, as the thread uses `db` and `prepared` from this function.
  running.join();
  TStringList log;
  log.LoadFromFile(rirada.Folder / "rirada.log");
  EXPECT_NE(log.GetText().find("Statement stopped"), std::string::npos);
}

TEST(RiradaProgram, AFreshServerLeavesItsConfigurationFileBehind) {
  TRiradaProcess rirada;
  ASSERT_TRUE(rirada.Start());
  // Starting and the logins made by Start don't write the file; it appears with the orderly stop.
  EXPECT_FALSE(OsFileExists(rirada.Folder / "rirada.scf"));
  EXPECT_EQ(rirada.Stop(), 0);
  EXPECT_TRUE(OsFileExists(rirada.Folder / "rirada.scf"));
}
#endif

}  // namespace
