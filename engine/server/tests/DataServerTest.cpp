/*
 * Tests the data server as an object: its configuration file, listener starts and stops, log
 * records, the removal of dead sessions, shutdown, and the session calls behind connections and
 * administration. A harness holds the engine, the server, the captured log and a clock that can be
 * frozen, so up time and session age come out exact. Sessions arise in two ways: clients log in
 * over the network, or connection threads that are never started are handed straight to the
 * server's session calls. Where a real connection opens or ends, the tests wait for the counts,
 * since the server notices on another thread.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ConfigTestSupport.h"
#include "DataServerTestSupport.h"
#include "engine/core/text/PathRoutines.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/sys/SysWrappers.h"
#include "engine/server/AdminSession.h"
#include "engine/server/AdminThread.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/DateTime.h"

using namespace dataservertest;

namespace {

// Matches at position 0 only, so a prefix counts entries whatever follows it but not those that
// hold the text further in.
size_t CountMessages(const std::vector<TLogView>& log, const String& prefix) {
  return size_t(std::count_if(log.begin(), log.end(),
                              [&](const TLogView& v) { return v.Message.rfind(prefix, 0) == 0; }));
}

TEST(DataServer, ConfigurationFileNameTakesTheScfRule) {
  TestFolder folder;
  TDataEngine engine;
  struct Case {
    String setting;
    String expected;
  };
  // The extension is appended unless the name already ends in it. Another extension is not
  // replaced, so main.cfg becomes main.cfg.scf.
  const Case cases[] = {{folder / "server", folder / "server.scf"},
                        {folder / "main.scf", folder / "main.scf"},
                        {folder / "main.cfg", folder / "main.cfg.scf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    TDataServerSettings settings;
    settings.ConfigFileName = c.setting;
    TDataServer server(engine, settings);
    EXPECT_EQ(server.ConfigFileName, c.expected);
    // The settings name no password, so the server falls back to the default one.
    EXPECT_EQ(server.ConfigPassword, DefaultEncryptionPassword);
  }
}

TEST(DataServer, AnEmptyConfigurationNameIsRiradaInTheCurrentFolder) {
  TDataEngine engine;
  const String expected = AppendPathDelimiter(GetCurrentDir()) + "rirada.scf";
  {
    // The inner block ends the server before the file is deleted, so nothing is left behind in the
    // current folder by a later write.
    TDataServer server(engine, TDataServerSettings{});
    EXPECT_EQ(server.ConfigFileName, expected);
  }
  OsDeleteFile(expected);
}

TEST(DataServer, ListenerStartAndStopAreLoggedOnceAndDriveTheUpTime) {
  TServerHarness h({.StartMain = false});
  h.Freeze(EncodeDate(2026, 3, 1));
  // -1 is the answer while the main listener is stopped; zero would mean it had just started.
  EXPECT_EQ(h.Server->GetUpTime(), -1);
  h.Server->StartMainServer();
  // A second start, like the second stop below, changes nothing and logs nothing, which the counts
  // of one confirm.
  h.Server->StartMainServer();
  h.Advance(75);
  EXPECT_EQ(h.Server->GetUpTime(), 75);
  h.Server->StopMainServer();
  h.Server->StopMainServer();
  EXPECT_EQ(h.Server->GetUpTime(), -1);
  const std::vector<TLogView> log = h.Log();
  // The port in the message is the configured one. Port 0 asks the system for a free port, and the
  // number actually bound does not appear here.
  EXPECT_EQ(CountMessages(log, "Starting server on address 127.0.0.1 and port 0"), 1u);
  EXPECT_EQ(CountMessages(log, "Stopping server on address 127.0.0.1 and port 0"), 1u);
  EXPECT_EQ(CountMessages(log, "Starting admin server on address 127.0.0.1 and port 0"), 1u);
  for (const TLogView& v : log) {
    // These entries come from the server itself and not from a connection, so session, thread and
    // client version are zero.
    EXPECT_EQ(v.SessionId, 0u);
    EXPECT_EQ(v.ThreadId, 0u);
    EXPECT_EQ(v.ClientVersion, 0);
    EXPECT_EQ(v.ServerVersion, 42600);
    EXPECT_EQ(v.RequestName, "REQUEST_CONNECTPARAMS");
  }
}

TEST(DataServer, AConfigurationSaveThatFailsAtShutdownIsLogged) {
  TServerHarness h({.StartMain = false});
  // The flag is shared with the files the factory makes, so the same failure holds for the save
  // right after the change and for the one at shutdown.
  auto fail = std::make_shared<bool>(true);
  h.Config().SetFileFactory([fail] { return std::make_unique<configtest::FailingFile>(fail); });
  // The change's own save fails too, which leaves it unsaved for the shutdown.
  EXPECT_THROW(h.Config().AddUser("late", "", "", false, 1), EConfigSaveError);
  h.ClearLog();
  h.Server.reset();
  // The server is gone by now, but its records were copied into the harness as they were logged
  // and can still be read.
  const std::vector<TLogView> log = h.Log(ConfigLogEventType);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].Category, ServerLogError);
  EXPECT_EQ(log[0].Message.rfind(ConfigSaveFailedMessage, 0), 0u) << log[0].Message;
}

TEST(DataServer, AListenerOnAllAddressesSaysSo) {
  TServerHarness h({.StartMain = false});
  // An empty address makes the listener accept on all addresses, and the log says so in words
  // instead of showing a blank.
  h.Server->MainAddress.clear();
  h.Server->StartMainServer();
  h.Server->StopMainServer();
  EXPECT_EQ(CountMessages(h.Log(), "Starting server on all addresses and port 0"), 1u);
  EXPECT_EQ(CountMessages(h.Log(), "Stopping server on all addresses and port 0"), 1u);
}

TEST(DataServer, AListenerThatCannotStartIsLoggedAndRaised) {
  TServerHarness h({.StartMain = false});
  h.Server->MainAddress = "127.0.0.1";
  // The harness has already started the administration listener, so its port is certain to be
  // occupied.
  h.Server->MainPort = h.Server->GetAdminBoundPort();  // taken
  EXPECT_ANY_THROW(h.Server->StartMainServer());
  // The failed start must leave the server in its stopped state, besides raising the error and
  // logging it.
  EXPECT_TRUE(h.Server->GetMainStopped());
  const std::vector<TLogView> errors = h.Log(ServerEventStart);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().Category, ServerLogError);
  EXPECT_EQ(errors.back().Message.rfind("Internal error starting server [", 0), 0u);
}

TEST(DataServer, LogRecordFieldsSitAtTheirOffsetsAndAreCut) {
  TServerHarness h;
  // Starting the harness has logged entries of its own; without them the record under test is
  // number 1.
  h.ClearLog();
  const String user40(40, 'u');
  const String longAddress(70, 'a');
  // Three texts are longer than their fields: the user name is cut from 40 to 30 characters, the
  // address from 70 to 60 and the message from 300 to 255.
  h.Server->LogEvent(ServerLogWarning, ServerEventInvalidLogin, 0x01020304, 77, REQUEST_LOGIN, user40, true,
                     longAddress, 42200, 42600, String(300, 'm'), 46000.5);
  ASSERT_EQ(h.Server->GetLogCount(), 1);
  const TServerLogRecord record = h.Server->GetLogRecord(1);
  const TLogView v = ReadLogRecord(record);
  EXPECT_DOUBLE_EQ(v.DateTime, 46000.5);
  EXPECT_EQ(v.Category, ServerLogWarning);
  EXPECT_EQ(v.EventType, ServerEventInvalidLogin);
  EXPECT_EQ(v.Message, String(255, 'm'));
  EXPECT_EQ(v.ServerVersion, 42600);
  EXPECT_EQ(v.ClientVersion, 42200);
  EXPECT_EQ(v.ClientAddress, String(60, 'a'));
  EXPECT_TRUE(v.Encrypted);
  EXPECT_EQ(v.UserName, String(30, 'u'));
  // The byte at 344 is the length stored ahead of the user name. It must be the cut length, or a
  // reader would run into the next field.
  EXPECT_EQ(record[344], 30);
  EXPECT_EQ(v.RequestCode, REQUEST_LOGIN);
  EXPECT_EQ(v.RequestName, "REQUEST_LOGIN");
  EXPECT_EQ(v.ThreadId, 77u);
  EXPECT_EQ(v.SessionId, 0x01020304u);
}

TEST(DataServer, StartAndStopFireTheEngineHooks) {
  TServerHarness h({.StartMain = false});
  std::vector<String> calls;
  h.Engine.SetOnServerStart([&] { calls.push_back("start"); });
  h.Engine.SetOnServerStop([&] { calls.push_back("stop"); });
  h.Server->StartMainServer();
  h.Server->StopMainServer();
  EXPECT_EQ(calls, (std::vector<String>{"start", "stop"}));
}

TEST(DataServer, ConnectedCountIsZeroWhileTheMainListenerIsStopped) {
  TServerHarness h;
  auto client = h.NewClient();
  client->GetLink().Connect();
  client->GetLink().Login();
  // Counts are given as sessions first, then connected ones.
  ASSERT_TRUE(h.WaitCounts(1, 1));
  h.Server->StopMainServer();
  EXPECT_EQ(h.Server->GetConnectedSessionCount(), 0);
  EXPECT_EQ(h.Server->GetSessionCount(), 1);  // logged in: it stays as a dead session
  TSessionInfo info;
  ASSERT_TRUE(h.Server->GetSessionInfo(1, info));
  EXPECT_EQ(info.UserName, "Admin");
  EXPECT_EQ(info.LastConnectAddress, "127.0.0.1");
  // The current address is cleared with the connection, while the last one is kept for display.
  EXPECT_TRUE(info.ConnectAddress.empty());
  // Sessions are numbered from 1, so 0 and one past the count are both refused.
  EXPECT_FALSE(h.Server->GetSessionInfo(0, info));
  EXPECT_FALSE(h.Server->GetSessionInfo(2, info));
}

// Four logged-in sessions whose connections end one after the other, D1 first.
struct DeadSessions : ::testing::Test {
  TServerHarness h;
  std::vector<Cardinal> ids;

  // Takes the second, counted from the start of 1 May 2026, at which each session loses its
  // connection. The clock is moved before the close, so the server stamps that time. The wait then
  // keeps the next step from moving the clock before the server has noticed.
  void MakeDead(const std::vector<double>& detachAt) {
    h.Freeze(EncodeDate(2026, 5, 1));
    for (double at : detachAt) {
      TRawSession raw(h.ClientEngine, h.Port());
      ASSERT_EQ(raw.Connect(42600), 0);
      ASSERT_EQ(raw.Login("Admin", AdminPassword), 0);
      ids.push_back(raw.SessionId);
      h.Freeze(EncodeDate(2026, 5, 1) + at / 86400.0);
      raw.Close();
      ASSERT_TRUE(h.WaitCounts(Integer(ids.size()), 0));
    }
  }

  // Walks the numbers from 1 until the server refuses one, giving the ids in the server's own
  // order.
  std::vector<Cardinal> Listed() {
    std::vector<Cardinal> listed;
    TSessionInfo info;
    for (Integer i = 1; h.Server->GetSessionInfo(i, info); ++i) listed.push_back(info.SessionId);
    return listed;
  }

  void SetLimits(Word maxDead, Word expiry) {
    h.SetConfig([&](TServerConfigValues& v, TStringList&, TStringList&) {
      v.MaxDeadSessions = maxDead;
      v.DeadSessionExpiry = expiry;
    });
  }
};

TEST_F(DeadSessions, OnlyTheOldestMaxDeadSessionsAreKept) {
  MakeDead({0, 0, 0, 0});
  SetLimits(2, 0);
  h.Freeze(EncodeDate(2030, 1, 1));  // with no expiry, age does not matter
  h.ClearLog();
  h.Server->RemoveDeadSessions();
  // With a limit of two the first two in the list stay and the later ones go, though all four lost
  // their connection at the same time.
  EXPECT_EQ(Listed(), (std::vector<Cardinal>{ids[0], ids[1]}));
  EXPECT_EQ(h.Server->GetSessionCount(), 2);
  const std::vector<TLogView> removed = h.Log(ServerEventDeadSession);
  ASSERT_EQ(removed.size(), 2u);
  for (const TLogView& v : removed) {
    EXPECT_EQ(v.Category, ServerLogWarning);
    EXPECT_EQ(v.Message, "Dead session removed");
    EXPECT_EQ(v.UserName, "Admin");
    EXPECT_EQ(v.ClientAddress, "127.0.0.1");
  }
  // Each removal starts the scan again: D3 is the first beyond the limit, then D4.
  EXPECT_EQ(removed[0].SessionId, ids[2]);
  EXPECT_EQ(removed[1].SessionId, ids[3]);
  // Sessions that are removed or dead no longer count against the user's connections.
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 0);
}

TEST_F(DeadSessions, ExpiredSessionsGoToo) {
  // At second 200 the ages are 200, 50, 50 and 50. The first is past the expiry of 100 and goes;
  // three remain against a limit of two, so the last goes as well.
  MakeDead({0, 150, 150, 150});
  SetLimits(2, 100);
  h.Freeze(EncodeDate(2026, 5, 1) + 200 / 86400.0);
  h.Server->RemoveDeadSessions();
  EXPECT_EQ(Listed(), (std::vector<Cardinal>{ids[1], ids[2]}));
}

TEST_F(DeadSessions, LiveSessionsAreNeverTouched) {
  MakeDead({0, 0});
  TRawSession live(h.ClientEngine, h.Port());
  ASSERT_EQ(live.Connect(42600), 0);
  ASSERT_EQ(live.Login("Admin", AdminPassword), 0);
  // A limit of zero keeps no dead session at all, which makes this the strictest setting a live
  // one can face.
  SetLimits(0, 0);
  h.Server->RemoveDeadSessions();
  EXPECT_EQ(Listed(), (std::vector<Cardinal>{live.SessionId}));
}

TEST(DataServer, ADeadSessionIntervalOfZeroTicksEverySecondAndIsKept) {
  TServerHarness h;
  h.SetConfig([](TServerConfigValues& v, TStringList&, TStringList&) { v.DeadSessionInterval = 0; });
  // A new server on the same configuration file has to read the zero back. The timer turns it into
  // 1000 ms, while the configuration still reports the stored zero.
  h.CreateServer();
  EXPECT_EQ(h.Server->GetDeadSessionTimer().GetInterval(), 1000u);
  EXPECT_TRUE(h.Server->GetDeadSessionTimer().GetEnabled());
  EXPECT_EQ(h.Config().GetDeadSessionInterval(), 0);
}

TEST(DataServer, ShutdownEndsEveryConnectionThreadBeforeFreeingSessions) {
  // Taken as a baseline because other threads of the program may be running already.
  const Integer before = TBaseThread::GetRunningCount();
  {
    TServerHarness h;
    std::vector<std::unique_ptr<TDataSession>> clients;
    for (int i = 0; i < 3; ++i) {
      clients.push_back(h.NewClient());
      clients.back()->GetLink().Connect();
      clients.back()->GetLink().Login();
    }
    ASSERT_TRUE(h.WaitCounts(3, 3));
    h.Server.reset();
    // Checked without waiting: the threads must have ended by the time the server's destructor
    // returns, although the three clients still exist.
    EXPECT_EQ(TBaseThread::GetRunningCount(), before);
  }
  EXPECT_EQ(TBaseThread::GetRunningCount(), before);
}

TEST(DataServer, AServerEngineCreatesAndStartsItsServerAtActivation) {
  TestFolder folder;
  TDataEngine& engine = *Engine();
  // Client tests of this program may have left the shared engine running as a client.
  if (engine.Active) engine.Deactivate();
  engine.SetServerEngine(true);
  TDataServerSettings settings;
  settings.ConfigFileName = folder / "factory";
  settings.MainAddress = "127.0.0.1";
  settings.AdminAddress = "127.0.0.1";
  settings.EncryptionPassword = DefaultEncryptionPassword;
  engine.Activate("zdb.lck", settings);
  engine.StartAdminServer();
  engine.StartMainServer();
  auto* server = dynamic_cast<TDataServer*>(engine.Server.get());
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->ConfigFileName, folder / "factory.scf");
  EXPECT_FALSE(server->GetMainStopped());
  // No port was set, so a number other than zero shows that the system assigned one.
  EXPECT_NE(server->GetMainBoundPort(), 0);
  EXPECT_NE(server->GetAdminBoundPort(), 0);
  engine.Deactivate();
  // Deactivating destroys the server, so the pointer taken above must not be used from here on.
  EXPECT_EQ(engine.Server, nullptr);
  // The engine is shared by the whole program; this hands it back as a client engine for the tests
  // that follow.
  engine.SetServerEngine(false);
}

}  // namespace

namespace {

// Connection threads that never run: they stand for connections in the session operations.
struct UnstartedThreads : ::testing::Test {
  TServerHarness h;

  // Name and process are what a later reattach is compared with, so tests vary these two to play
  // the same client or a stranger.
  template <typename T>
  std::unique_ptr<T> Thread(const String& name, Integer process) {
    auto thread = std::make_unique<T>(h.Server.get());
    thread->ClientAddress = "10.0.0.9";
    thread->ClientName = name;
    thread->ClientProcess = process;
    return thread;
  }
};

TEST_F(UnstartedThreads, AdministrationSessionsLiveWithTheirConnectionUnlessLoggedIn) {
  auto first = Thread<TAdminThread>("CONSOLE1", 5);
  TAdminSession* anonymous = h.Server->AddAdminSession(first.get());
  EXPECT_NE(anonymous->SessionId, 0u);
  EXPECT_EQ(first->Session, anonymous);
  EXPECT_EQ(anonymous->ConnectAddress, "10.0.0.9");
  // Nobody logged in, so the session goes together with its connection and the count falls to
  // zero.
  EXPECT_TRUE(h.Server->EndAdminSessionConnection(anonymous));
  EXPECT_EQ(h.Server->GetAdminSessionCount(), 0);

  TAdminSession* session = h.Server->AddAdminSession(first.get());
  h.Server->SetAdminSessionUser(session, "Admin");
  const Cardinal id = session->SessionId;
  // Same process and the same name in other case: this counts as the same client and may take the
  // session over once it is free.
  auto second = Thread<TAdminThread>("console1", 5);
  bool busy = false;
  EXPECT_FALSE(h.Server->ReattachAdminSession(second.get(), id, busy));
  EXPECT_TRUE(busy);  // still bound to the first connection, which is closed
  EXPECT_TRUE(h.Server->EndAdminSessionConnection(session));
  EXPECT_EQ(h.Server->GetAdminSessionCount(), 1);
  EXPECT_EQ(first->Session, nullptr);
  auto stranger = Thread<TAdminThread>("console1", 6);
  // The session is free by now, so process 6 against 5 is what refuses it. The busy flag is false,
  // unlike above, and a caller can tell waiting from giving up.
  EXPECT_FALSE(h.Server->ReattachAdminSession(stranger.get(), id, busy));
  EXPECT_FALSE(busy);
  EXPECT_TRUE(h.Server->ReattachAdminSession(second.get(), id, busy));
  EXPECT_EQ(second->Session, session);
  EXPECT_TRUE(h.Server->RemoveAdminSession(session));
  EXPECT_EQ(h.Server->GetAdminSessionCount(), 0);
  EXPECT_EQ(second->Session, nullptr);
}

TEST_F(UnstartedThreads, AReconnectGivesUpOnASessionThatIsNeverLetGo) {
  auto stuck = Thread<TServerThread>("RAWCLIENT1", 1);
  stuck->ClientAddress = "127.0.0.1";
  TServerSession* session = h.Server->AddSession(stuck.get());
  h.Server->SetSessionUser(session, "Admin");
  // A reconnect retries while the session is still bound. The stuck thread never runs and so never
  // lets go, and the short limit keeps the test from waiting long.
  h.Server->BusyWaitLimitMs = 150;
  TRawSession raw(h.ClientEngine, h.Port());
  EXPECT_EQ(raw.Reconnect(session->SessionId), ZDB_REMOTECONNECT);
  EXPECT_EQ(h.Log(ServerEventNoSession).back().Message, "Re-connection rejected, session not found");
  // The failed attempt must not have taken the session from its first connection.
  EXPECT_EQ(session->Thread, stuck.get());
  EXPECT_TRUE(h.Server->DisconnectSession(session));
  // The user is logged in, so disconnecting leaves a dead session behind and does not remove it.
  EXPECT_EQ(h.Server->GetSessionCount(), 1);
  EXPECT_FALSE(session->IsConnected());
}

TEST_F(UnstartedThreads, RemovingAndDisconnectingByIdentity) {
  auto thread = Thread<TServerThread>("HOST", 1);
  TServerSession* session = h.Server->AddSession(thread.get());
  h.Server->SetSessionUser(session, "Admin");
  const Cardinal id = session->SessionId;
  EXPECT_EQ(h.Server->GetConnectedSessionCount(), 1);
  EXPECT_TRUE(h.Server->DisconnectSessionById(id));
  EXPECT_EQ(h.Server->GetConnectedSessionCount(), 0);
  // Already dead: the count stays and the answer is still true.
  EXPECT_TRUE(h.Server->DisconnectSessionById(id));
  EXPECT_EQ(h.Server->GetConnectedSessionCount(), 0);
  EXPECT_TRUE(h.Server->RemoveSessionById(id));
  // The id is unknown after the first removal, so repeating it answers false, whereas repeating a
  // disconnect answers true.
  EXPECT_FALSE(h.Server->RemoveSessionById(id));
  EXPECT_EQ(h.Server->GetSessionCount(), 0);
}

}  // namespace
