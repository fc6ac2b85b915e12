/*
 * Runs a session against a fake remote server and checks the life of its ping thread. Login with
 * pinging enabled starts the thread, a new interval replaces it, and logout or disabling the ping
 * ends it. TPingThread::LiveCount shows that no thread is left over, and the server's request log
 * shows that pings really arrive.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/core/net/PingThread.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace {

// Member order matters: server and session are built on engine, so it is declared first and
// destroyed last.
struct PingFixture : ::testing::Test {
  TDataEngine engine;
  TFakeRemoteServer server{engine};
  TDataSession session{&engine};

  PingFixture() {
    session.SetRemote(true);
    session.GetLink().RemotePort = server.Port();
    session.GetLink().RemoteTimeout = 30;
    session.GetLink().RemoteUser = "admin";
    session.GetLink().RemotePassword = "secret";
  }
};

TEST_F(PingFixture, PingsWhileLoggedInWithOneThread) {
  session.GetLink().SetRemotePingInterval(1);
  session.GetLink().SetRemotePing(true);
  EXPECT_EQ(session.GetLink().GetPingThread(), nullptr);  // nothing to ping before the login
  session.GetLink().Connect();
  session.GetLink().Login();
  ASSERT_NE(session.GetLink().GetPingThread(), nullptr);
  EXPECT_EQ(TPingThread::LiveCount(), 1);

  // A ping reports no progress.
  std::atomic<int> reports{0};
  session.GetLink().SetSendProgressHandler([&](Integer, Integer) { ++reports; });
  session.GetLink().SetReceiveProgressHandler([&](Integer, Integer) { ++reports; });
  ASSERT_TRUE(server.WaitFor(REQUEST_PING));
  EXPECT_EQ(reports, 0);
  const TFakeRequest ping = server.Requests().back();
  EXPECT_EQ(ping.Code, REQUEST_PING);
  EXPECT_TRUE(ping.Items.empty());

  // A new interval replaces the thread: still exactly one, and it pings. (The new thread may
  // reuse the old one's address, so addresses prove nothing.)
  session.GetLink().SetRemotePingInterval(2);
  EXPECT_EQ(TPingThread::LiveCount(), 1);
  EXPECT_NE(session.GetLink().GetPingThread(), nullptr);
  // The interval is set in seconds and the timer holds milliseconds, so 2 becomes 2000.
  EXPECT_EQ(session.GetLink().PingTimer.GetInterval(), 2000u);
  // Counting from here keeps earlier pings from satisfying the wait.
  const int pingsBefore = server.Count(REQUEST_PING);
  WaitUntil([&] { return server.Count(REQUEST_PING) > pingsBefore; });
  EXPECT_GT(server.Count(REQUEST_PING), pingsBefore);

  session.GetLink().Logout();
  EXPECT_EQ(TPingThread::LiveCount(), 0);
  EXPECT_FALSE(session.GetLink().LoggedIn);
  EXPECT_FALSE(session.GetLink().Connected);
  EXPECT_TRUE(server.WaitFor(REQUEST_LOGOUT));
}

TEST_F(PingFixture, FailedPingEndsQuietly) {
  session.GetLink().Connect();
  session.GetLink().Login();
  session.GetLink().SetRemotePingInterval(1);
  // Unlike in the first test, the session is already logged in, so enabling the ping starts the
  // thread at once.
  session.GetLink().SetRemotePing(true);
  ASSERT_NE(session.GetLink().GetPingThread(), nullptr);
  // The server is gone: the ping's post and its one reconnection fail, and nothing surfaces.
  session.GetLink().Disconnect();
  // The fake server is still listening on its own port, so the port has to change too, or the
  // reconnection would succeed.
  session.GetLink().RemotePort = 1;
  // Calls the timer's handler directly instead of waiting for the interval to pass. PingPending
  // turning false then marks the end of the attempt.
  session.GetLink().OnPingTimer();
  WaitUntil([&] { return !session.GetLink().PingPending; });
  EXPECT_FALSE(session.GetLink().PingPending);
  EXPECT_FALSE(session.GetLink().Connected);
  session.GetLink().SetRemotePing(false);
  EXPECT_EQ(session.GetLink().GetPingThread(), nullptr);
  EXPECT_EQ(TPingThread::LiveCount(), 0);
}

}  // namespace
