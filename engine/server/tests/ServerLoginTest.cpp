/*
 * Runs a live server inside the test process and checks how connections, logins, reconnects and
 * logouts are accepted, refused, counted and logged. Two kinds of client drive it: the engine's
 * own session, which raises refusals as exceptions, and raw sessions that send one request and
 * return the reply code. A test connects, usually logs in, then ends the connection by logout, by
 * a dropped socket or from the server side. The outcome is read from the session counts, the
 * user's connection count and the server log. The server works on its own threads, so counts that
 * change after a close are waited for with WaitCounts (sessions, connected sessions) before
 * anything depends on them.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "DataServerTestSupport.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/server/ServerSession.h"
#include "engine/server/ServerThread.h"
#include "platform/rtl/Strings.h"

using namespace dataservertest;
using servertest::TRawClient;

namespace {

// Follows one ordinary session from connect to logout and checks that the client, the session
// list, the user's count and the log agree on the same session id and user.
TEST(ServerLogin, AnEngineClientConnectsAndLogsInAsAdmin) {
  TServerHarness h;
  auto client = h.NewClient();
  client->GetLink().Connect();
  EXPECT_NE(client->GetLink().SessionId, 0u);
  EXPECT_EQ(client->GetLink().ServerVersion, 42600);
  EXPECT_EQ(client->GetLink().ServerConnectValue, 3u);
  client->GetLink().Login();
  client->SetProgressSteps(7);  // a connected session sends its settings again
  ASSERT_TRUE(h.WaitCounts(1, 1));
  // Reads the setting from the server's own engine session, so the 7 must have travelled there and
  // not merely been kept at the client.
  h.Server->ForEachSession([](TServerSession* s) { EXPECT_EQ(s->EngineSession->GetOptions().ProgressSteps, 7); });
  TSessionInfo info;
  ASSERT_TRUE(h.Server->GetSessionInfo(1, info));
  EXPECT_EQ(info.SessionId, client->GetLink().SessionId);
  EXPECT_EQ(info.UserName, "Admin");
  EXPECT_EQ(info.ConnectAddress, "127.0.0.1");
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 1);
  const std::vector<TLogView> logins = h.Log(ServerEventLogin);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].Message, "Login");
  EXPECT_EQ(logins[0].UserName, "Admin");
  EXPECT_EQ(logins[0].SessionId, client->GetLink().SessionId);
  EXPECT_EQ(logins[0].RequestName, "REQUEST_LOGIN");
  EXPECT_NE(logins[0].ThreadId, 0u);
  // A logout removes the session altogether, hence 0 sessions. A connection that is merely lost
  // leaves a logged-in session behind, which WaitCounts(1, 0) shows in other tests.
  client->GetLink().Logout();
  ASSERT_TRUE(h.WaitCounts(0, 0));
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 0);
}

// The reply's layout depends on the client's version, while the server version it reports stays
// 42600 even for a client that claims 49999.
TEST(ServerLogin, TheConnectReplyCarriesTheValue3FromClient42300) {
  TServerHarness h;
  for (Int64 version : {Int64(42600), Int64(42300), Int64(42200), Int64(49999), Int64(40000)}) {
    SCOPED_TRACE(version);
    TRawSession raw(h.ClientEngine, h.Port());
    TRemotePacket reply;
    ASSERT_EQ(raw.Connect(version, false, "RAWCLIENT1", 1, &reply), 0);
    EXPECT_NE(raw.SessionId, 0u);
    EXPECT_EQ(reply.ReadInt64(), 42600);
    // Of the five versions 42600, 42300 and 49999 get the extra number, 42200 and 40000 do not.
    // Reading it for an older client would take bytes of the text that follows and shift the rest
    // of the reply.
    if (version >= 42300) {
      EXPECT_EQ(reply.ReadCardinal(), 3u);
    }
    EXPECT_EQ(reply.ReadText(), "REDORODOZID");
    EXPECT_TRUE(reply.AtEnd());
  }
}

TEST(ServerLogin, SessionIdsAreRandomNonZeroAndUnique) {
  TServerHarness h;
  std::vector<std::unique_ptr<TRawSession>> raws;
  std::set<Cardinal> ids;
  Integer steps = 0;
  for (int i = 0; i < 12; ++i) {
    // The sessions stay in the vector, and so connected, until the end: the ids are compared among
    // sessions that exist at the same time.
    raws.push_back(std::make_unique<TRawSession>(h.ClientEngine, h.Port()));
    ASSERT_EQ(raws.back()->Connect(42600), 0);
    const Cardinal id = raws.back()->SessionId;
    EXPECT_NE(id, 0u);
    // Counts ids that are exactly one above the one before. A plain counter would give 11 such
    // steps over 12 sessions; the bound below leaves room for up to two by chance.
    if (i > 0 && id == raws[size_t(i - 1)]->SessionId + 1) ++steps;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 12u);
  EXPECT_LT(steps, 3);
}

// One refusal: the reply code, and the entry it logged, read from the 416-byte record.
struct Refusals : ::testing::Test {
  // Checks the newest entry of the given event type, so it has to follow its refusal directly,
  // before another of that type is logged. The request is usually written as the `got` argument:
  // it has finished before this body reads the log. `user` stays empty for refusals that come
  // before a login names anyone.
  void ExpectEntry(TServerHarness& h, Word code, Word got, Byte eventType, const String& message,
                   const String& user = String()) {
    EXPECT_EQ(got, code);
    const std::vector<TLogView> entries = h.Log(eventType);
    ASSERT_FALSE(entries.empty());
    const TLogView& v = entries.back();
    EXPECT_EQ(v.Category, ServerLogWarning);
    EXPECT_EQ(v.Message, message);
    EXPECT_EQ(v.UserName, user);
    EXPECT_EQ(v.ClientAddress, "127.0.0.1");
    EXPECT_EQ(v.ServerVersion, 42600);
  }
};

TEST_F(Refusals, ClientVersionOutsideMajor4) {
  TServerHarness h;
  // The nearest values on either side of the accepted range: 40000 and 49999 both connect in the
  // test of the connect reply.
  for (Int64 version : {Int64(39999), Int64(50000)}) {
    TRawSession raw(h.ClientEngine, h.Port());
    ExpectEntry(h, ZDB_REMOTEVERSION, raw.Connect(version), ServerEventRefused,
                "Connection rejected, incorrect client version");
    EXPECT_EQ(h.Log(ServerEventRefused).back().ClientVersion, version);
    // The refusal is answered first and the connection closed after it, so nothing more than the
    // one reply arrives.
    EXPECT_TRUE(raw.Client.ClosedWithoutReply());
  }
  EXPECT_TRUE(h.WaitCounts(0, 0));
}

TEST_F(Refusals, PlainConnectionOnAnEncryptedOnlyServer) {
  TServerHarness h({.EncryptedOnly = true});
  TRawSession plain(h.ClientEngine, h.Port());
  ExpectEntry(h, ZDB_REMOTEENCRYPTREQ, plain.Connect(42600, false), ServerEventRefused,
              "Connection rejected, encrypted connection required");
  TRawSession encrypted(h.ClientEngine, h.Port());
  ASSERT_EQ(encrypted.Connect(42600, true), 0);
  EXPECT_EQ(encrypted.Login("Admin", AdminPassword), 0);
  // The session exists and is logged in, yet an unencrypted connection may not take it over. The
  // entry names the session that was asked for, although the reconnect never reached it.
  TRawSession plainAgain(h.ClientEngine, h.Port());
  ExpectEntry(h, ZDB_REMOTEENCRYPTREQ, plainAgain.Reconnect(encrypted.SessionId), ServerEventRefused,
              "Re-connection rejected, encrypted connection required");
  EXPECT_EQ(h.Log(ServerEventRefused).back().SessionId, encrypted.SessionId);
}

TEST_F(Refusals, MaximumConnections) {
  TServerHarness h;
  h.SetConfig([](TServerConfigValues& v, TStringList&, TStringList&) { v.MaxConnections = 1; });
  // Connections count once logged in: two may connect, one may log in.
  TRawSession first(h.ClientEngine, h.Port());
  ASSERT_EQ(first.Connect(42600), 0);
  TRawSession second(h.ClientEngine, h.Port());
  ASSERT_EQ(second.Connect(42600, false, "OTHER", 2), 0);
  ASSERT_EQ(first.Login("Admin", AdminPassword), 0);
  // With the limit at 1 and `first` logged in, the place is taken. `second` was let in while
  // nobody had logged in, so its refusal comes only now, at the login.
  ExpectEntry(h, ZDB_REMOTEMAXCONNECT, second.Login("Admin", AdminPassword), ServerEventRefused,
              "Connection rejected, max connections reached", "Admin");
  EXPECT_EQ(first.Login("Admin", AdminPassword), 0);  // the one logged in may log in again
  TRawSession third(h.ClientEngine, h.Port());
  // Once the limit is reached, a new connection is turned away at the connect itself, before it
  // can name a user; the expected entry therefore has no user name.
  ExpectEntry(h, ZDB_REMOTEMAXCONNECT, third.Connect(42600), ServerEventRefused,
              "Connection rejected, max connections reached");
  TRawSession fourth(h.ClientEngine, h.Port());
  // A reconnect is held to the same limit, even for the session that occupies the only place.
  ExpectEntry(h, ZDB_REMOTEMAXCONNECT, fourth.Reconnect(first.SessionId), ServerEventRefused,
              "Re-connection rejected, max connections reached");
}

TEST_F(Refusals, BlockedAddress) {
  TServerHarness h;
  h.SetConfig([](TServerConfigValues&, TStringList&, TStringList& blocked) { blocked.Add("127.0.0.*"); });
  TRawSession raw(h.ClientEngine, h.Port());
  ExpectEntry(h, ZDB_REMOTEADDRESSBLOCK, raw.Connect(42600), ServerEventBlocked,
              "Connection rejected, address is blocked");
  TRawSession again(h.ClientEngine, h.Port());
  // The id need not belong to any session: the address is checked before the session is looked up,
  // or the answer would be the one for a session not found.
  ExpectEntry(h, ZDB_REMOTEADDRESSBLOCK, again.Reconnect(12345), ServerEventBlocked,
              "Re-connection rejected, address is blocked");
}

TEST_F(Refusals, LoginsDeniedBadPasswordAndTheUsersLimit) {
  TServerHarness h;
  // The last argument is the user's own connection limit, here 1, separate from the server-wide
  // maximum.
  ASSERT_TRUE(h.Config().AddUser("Solo", "pw", "", false, 1));
  TRawSession raw(h.ClientEngine, h.Port());
  ASSERT_EQ(raw.Connect(42600), 0);
  // A wrong password and an unknown user get the same code and the same message. Neither costs the
  // connection: the same raw session logs in as Solo afterwards.
  ExpectEntry(h, ZDB_REMOTEINVLOGIN, raw.Login("Admin", "wrong"), ServerEventInvalidLogin, "Invalid login", "Admin");
  ExpectEntry(h, ZDB_REMOTEINVLOGIN, raw.Login("Nobody", "pw"), ServerEventInvalidLogin, "Invalid login", "Nobody");
  EXPECT_EQ(h.Log(ServerEventInvalidLogin).back().SessionId, raw.SessionId);
  ASSERT_EQ(raw.Login("Solo", "pw"), 0);
  TRawSession other(h.ClientEngine, h.Port());
  ASSERT_EQ(other.Connect(42600, false, "OTHER", 2), 0);
  ExpectEntry(h, ZDB_REMOTEMAXCONNECT, other.Login("Solo", "pw"), ServerEventRefused,
              "Connection rejected, max user connections reached", "Solo");
  h.SetConfig([](TServerConfigValues& v, TStringList&, TStringList&) { v.DenyLogins = true; });
  // Denied logins apply to the administrator with the right password too. The setting takes effect
  // on a connection that was already open when it changed.
  ExpectEntry(h, ZDB_REMOTENOLOGIN, other.Login("Admin", AdminPassword), ServerEventLoginDenied, "Login denied",
              "Admin");
  // Still 1, from the login on `raw`: the refused attempt on `other` must not have left a count
  // behind.
  EXPECT_EQ(h.Config().GetUserConnectionCount("Solo"), 1);
}

TEST_F(Refusals, TheEngineClientRaisesTheRefusalsCode) {
  TServerHarness h;
  auto client = h.NewClient("Admin", "wrong");
  // Connecting succeeds even with a wrong password, since only the login checks it.
  client->GetLink().Connect();
  try {
    client->GetLink().Login();
    FAIL() << "login accepted";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_REMOTEINVLOGIN);
  }
}

TEST(ServerLogin, RequestsBeforeConnectOrLoginAreInvalid) {
  TServerHarness h;
  TRawSession raw(h.ClientEngine, h.Port());
  // These refusals leave the connection open, which the successful connect after them relies on.
  // Before a connect even a login is invalid; after it, logout and password change still need a
  // login.
  EXPECT_EQ(raw.Request(REQUEST_SESSIONPARAMS), ZDB_REMOTEINVREQUEST);
  EXPECT_EQ(raw.Request(REQUEST_LOGIN), ZDB_REMOTEINVREQUEST);
  ASSERT_EQ(raw.Connect(42600), 0);
  EXPECT_EQ(raw.Request(REQUEST_LOGOUT), ZDB_REMOTEINVREQUEST);
  EXPECT_EQ(raw.Request(REQUEST_CHANGEPASSWORD), ZDB_REMOTEINVREQUEST);
}

TEST(ServerLogin, AConnectOrReconnectOnAConnectionWithASessionIsRefusedAndCloses) {
  TServerHarness h;
  for (bool reconnect : {false, true}) {
    SCOPED_TRACE(reconnect);
    TRawSession raw(h.ClientEngine, h.Port());
    ASSERT_EQ(raw.Connect(42600), 0);
    ASSERT_EQ(raw.Login("Admin", AdminPassword), 0);
    const Cardinal id = raw.SessionId;
    // Unlike a request that merely comes too early, this one ends the connection. Reconnecting to
    // the connection's own session id is refused in the same way as a second connect.
    EXPECT_EQ(reconnect ? raw.Reconnect(id) : raw.Connect(42600), ZDB_REMOTEINVREQUEST);
    EXPECT_TRUE(raw.Client.ClosedWithoutReply());
    // The session survives as a dead one, as after any lost connection.
    ASSERT_TRUE(h.WaitCounts(1, 0));
    // Removes the dead session so that the second round starts from none and its WaitCounts(1, 0)
    // sees only its own.
    EXPECT_TRUE(h.Server->RemoveSessionById(id));
  }
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 0);
}

TEST(ServerLogin, ASecondLoginGivesBackTheFirstUsersConnection) {
  TServerHarness h;
  ASSERT_TRUE(h.Config().AddUser("Solo", "pw", "", false, 1));
  TRawSession raw(h.ClientEngine, h.Port());
  ASSERT_EQ(raw.Connect(42600), 0);
  ASSERT_EQ(raw.Login("Solo", "pw"), 0);
  // The user's limit is 1 and already used by this very session. The login can only pass if the
  // session's earlier place is given back or not counted against it, and the count must stay 1
  // rather than reach 2.
  EXPECT_EQ(raw.Login("Solo", "pw"), 0);
  EXPECT_EQ(h.Config().GetUserConnectionCount("Solo"), 1);
  ASSERT_EQ(raw.Login("Admin", AdminPassword), 0);
  EXPECT_EQ(h.Config().GetUserConnectionCount("Solo"), 0);
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 1);
  // Closing the socket keeps the session, now without a connection, but gives the user's count
  // back at once. A dead session therefore does not use up its user's limit.
  raw.Close();
  ASSERT_TRUE(h.WaitCounts(1, 0));
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 0);
}

TEST(ServerLogin, LogoutClosesWithoutAReplyAndANeverLoggedInSessionEndsWithItsConnection) {
  TServerHarness h;
  TRawSession loggedIn(h.ClientEngine, h.Port());
  ASSERT_EQ(loggedIn.Connect(42600), 0);
  ASSERT_EQ(loggedIn.Login("Admin", AdminPassword), 0);
  // Sent without waiting for a reply, because a successful logout answers only by closing the
  // connection.
  loggedIn.Client.Send(REQUEST_LOGOUT);
  EXPECT_TRUE(loggedIn.Client.ClosedWithoutReply());
  ASSERT_TRUE(h.WaitCounts(0, 0));
  ASSERT_EQ(h.Log(ServerEventLogout).size(), 1u);
  EXPECT_EQ(h.Log(ServerEventLogout)[0].UserName, "Admin");

  TRawSession anonymous(h.ClientEngine, h.Port());
  ASSERT_EQ(anonymous.Connect(42600), 0);
  // A session is counted from the connect on, before any login. When its socket closes it
  // disappears, whereas a logged-in one would stay and wait for a reconnect.
  ASSERT_TRUE(h.WaitCounts(1, 1));
  anonymous.Close();
  EXPECT_TRUE(h.WaitCounts(0, 0));
  EXPECT_FALSE(h.Log(ServerEventClosed).empty());
}

TEST(ServerLogin, ASessionRemovedFromElsewhereIsFreedByItsOwnConnection) {
  TServerHarness h;
  // Taken once the harness is up, so the later comparison measures only the objects that this
  // connection adds.
  const size_t liveBefore = TSafeObject::LiveCount();
  std::vector<String> events;
  h.Engine.SetOnServerLogout([&](TObject*&) { events.push_back("logout"); });
  TRawSession raw(h.ClientEngine, h.Port());
  ASSERT_EQ(raw.Connect(42600), 0);
  ASSERT_EQ(raw.Login("Admin", AdminPassword), 0);
  ASSERT_TRUE(h.WaitCounts(1, 1));
  // By the time the call returns, the session is out of both counts and the logout event has
  // fired, so these are checked without waiting.
  EXPECT_TRUE(h.Server->RemoveSessionById(raw.SessionId));
  EXPECT_EQ(h.Server->GetSessionCount(), 0);
  EXPECT_EQ(h.Server->GetConnectedSessionCount(), 0);
  EXPECT_EQ(events, std::vector<String>{"logout"});
  EXPECT_TRUE(raw.Client.ClosedWithoutReply());
  // The freeing is done later by the connection's own thread, so it has to be waited for, as does
  // the user's count below.
  EXPECT_TRUE(TServerHarness::WaitUntil([&] { return TSafeObject::LiveCount() == liveBefore; }));
  EXPECT_TRUE(TServerHarness::WaitUntil([&] { return h.Config().GetUserConnectionCount("Admin") == 0; }));
}

TEST(ServerLogin, ChangeOfTheOwnPassword) {
  TServerHarness h;
  ASSERT_TRUE(h.Config().AddUser("Solo", "pw", "", false, 5));
  TRawSession raw(h.ClientEngine, h.Port());
  ASSERT_EQ(raw.Connect(42600), 0);
  ASSERT_EQ(raw.Login("Solo", "pw"), 0);
  // The body carries the user's name and then the new password; the old password is not part of
  // the request.
  const auto change = [&](const String& user, const String& password) {
    std::vector<Byte> body;
    TRawClient::AddText(body, user);
    TRawClient::AddText(body, password);
    return raw.Request(REQUEST_CHANGEPASSWORD, body);
  };
  // Naming another user, even one that exists, is answered as an unknown user. The user's own name
  // matches in any case, as SOLO does for Solo.
  EXPECT_EQ(change("Admin", "x"), ZDB_REMOTENOUSER);
  EXPECT_EQ(change("SOLO", "new"), 0);
  EXPECT_TRUE(h.Config().CheckLogin("Solo", "new"));
  EXPECT_TRUE(h.Config().CheckLogin("Admin", AdminPassword));
}

// --- reconnects -----------------------------------------------------------------------------------------

TEST(ServerReconnect, AKilledSocketReattachesTheSameSessionWithWhatIsOpenInIt) {
  TServerHarness h;
  auto client = h.NewClient();
  client->GetLink().Connect();
  client->GetLink().Login();
  ASSERT_TRUE(h.WaitCounts(1, 1));
  const Cardinal id = client->GetLink().SessionId;
  // What the client opened lives in the server session's engine session.
  TDataSession* engineSession = nullptr;
  TDataDirectory* database = nullptr;
  // Opens the database directly in the server's engine session and keeps both pointers, so that
  // after the reconnect the test can tell the same objects from equal new ones.
  h.Server->ForEachSession([&](TServerSession* s) {
    engineSession = s->EngineSession;
    database = engineSession->OpenDataDirectory("Memory", "", false, true, true);
  });
  ASSERT_NE(database, nullptr);
  TSessionInfo info;
  ASSERT_TRUE(h.Server->GetSessionInfo(1, info));
  ASSERT_EQ(info.SessionId, id);
  // Drops the connection without a logout, which is what leaves the session waiting to be taken up
  // again.
  client->GetLink().Disconnect();
  ASSERT_TRUE(h.WaitCounts(1, 0));
  client->GetLink().Reconnect();
  ASSERT_TRUE(h.WaitCounts(1, 1));
  // A real request over the new connection shows that it serves the old session and is not just
  // bound to it.
  client->GetLink().SendSessionParams();
  ASSERT_TRUE(h.Server->GetSessionInfo(1, info));
  EXPECT_EQ(info.SessionId, id);
  EXPECT_EQ(info.UserName, "Admin");
  // The lost connection gave the user's count back and the reconnect took it again: 1, not 0 or 2.
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 1);
  const std::vector<TLogView> reconnects = h.Log(ServerEventReconnect);
  ASSERT_EQ(reconnects.size(), 1u);
  EXPECT_EQ(reconnects[0].Message, "Re-connection accepted");
  h.Server->ForEachSession([&](TServerSession* s) {
    EXPECT_EQ(s->EngineSession, engineSession);
    // The hooks now call back on the new connection.
    EXPECT_EQ(s->EngineSession->GetHandlerOwner(), s->Thread);
    ASSERT_EQ(s->EngineSession->GetDatabases().size(), 1u);
    EXPECT_EQ(s->EngineSession->GetDatabases()[0], database);
  });
}

TEST(ServerReconnect, AnotherClientNameOrProcessIsNotFound) {
  TServerHarness h;
  TRawSession raw(h.ClientEngine, h.Port());
  ASSERT_EQ(raw.Connect(42600, false, "RAWCLIENT1", 7), 0);
  ASSERT_EQ(raw.Login("Admin", AdminPassword), 0);
  raw.Close();
  ASSERT_TRUE(h.WaitCounts(1, 0));
  struct Case {
    String name;
    Integer process;
  };
  // Each case changes one thing only, the name or the process number, while the session id stays
  // right. Knowing the id is therefore not enough to take over a session.
  for (const Case& c : {Case{"OTHER", 7}, Case{"RAWCLIENT1", 8}}) {
    TRawSession again(h.ClientEngine, h.Port());
    EXPECT_EQ(again.Reconnect(raw.SessionId, c.name, c.process), ZDB_REMOTECONNECT);
    const TLogView v = h.Log(ServerEventNoSession).back();
    EXPECT_EQ(v.Message, "Re-connection rejected, session not found");
    EXPECT_EQ(v.SessionId, raw.SessionId);
  }
  // Any version, even one a connect refuses, and the name in any case.
  TRawSession right(h.ClientEngine, h.Port());
  EXPECT_EQ(right.Reconnect(raw.SessionId, "rawclient1", 7, 39999), 0);
}

TEST(ServerReconnect, AReconnectWhileTheOldConnectionIsBoundClosesItAndSucceeds) {
  TServerHarness h;
  TRawSession old(h.ClientEngine, h.Port());
  ASSERT_EQ(old.Connect(42600), 0);
  ASSERT_EQ(old.Login("Admin", AdminPassword), 0);
  TRawSession fresh(h.ClientEngine, h.Port());
  // `old` is still open here, so the server itself must part it from the session. The result is
  // one session with one connection, and a user count that did not grow.
  EXPECT_EQ(fresh.Reconnect(old.SessionId), 0);
  EXPECT_TRUE(old.Client.ClosedWithoutReply());
  EXPECT_TRUE(h.WaitCounts(1, 1));
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 1);
  // The empty body cannot be unpacked, and that very error is the proof: a connection without a
  // login would get ZDB_REMOTEINVREQUEST before its body was looked at.
  EXPECT_EQ(fresh.Request(REQUEST_SESSIONPARAMS, {}), ZDB_UNCOMPRESS);  // alive, with its login
}

TEST(ServerReconnect, OneRefusedByTheUsersLimitLeavesNoCountBehind) {
  TServerHarness h;
  ASSERT_TRUE(h.Config().AddUser("Solo", "pw", "", false, 1));
  TRawSession first(h.ClientEngine, h.Port());
  ASSERT_EQ(first.Connect(42600), 0);
  ASSERT_EQ(first.Login("Solo", "pw"), 0);
  first.Close();
  ASSERT_TRUE(h.WaitCounts(1, 0));
  TRawSession second(h.ClientEngine, h.Port());
  ASSERT_EQ(second.Connect(42600, false, "OTHER", 2), 0);
  ASSERT_EQ(second.Login("Solo", "pw"), 0);
  TRawSession back(h.ClientEngine, h.Port());
  // Solo's count goes to 1 with `first`, to 0 when it closes and to 1 again with `second`, so the
  // limit of 1 leaves no place for the return.
  EXPECT_EQ(back.Reconnect(first.SessionId), ZDB_REMOTEMAXCONNECT);
  EXPECT_EQ(h.Log(ServerEventRefused).back().Message, "Connection rejected, max user connections reached");
  EXPECT_TRUE(back.Client.ClosedWithoutReply());
  // Both sessions exist but only `second` is connected: the refused reconnect neither removed the
  // dead session nor bound itself to it. The count stays 1, not 2.
  ASSERT_TRUE(h.WaitCounts(2, 1));
  EXPECT_EQ(h.Config().GetUserConnectionCount("Solo"), 1);
}

// --- engine events and private in-memory databases --------------------------------------------------------

TEST(ServerEvents, ConnectReconnectLoginLogoutAndDisconnectFireInOrder) {
  TServerHarness h;
  TObject marker;
  // The handlers can run on the server's threads while the test runs on its own, so the list is
  // written and read under this lock.
  std::mutex lock;
  std::vector<String> calls;
  const auto record = [&](const String& text) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(text);
  };
  // Tells whether the pointer stored at the connect is the one handed to the later events.
  const auto mark = [&](TObject* userData) { return userData == &marker ? String(" data") : String(" none"); };
  h.Engine.SetOnServerConnect([&](bool encrypted, const String& address, TObject*& userData) {
    record("connect " + String(encrypted ? "enc " : "plain ") + address);
    // The connect handler gets the pointer by reference, so what it stores here is kept with the
    // session, across the lost connection and the reconnect, until the logout handler clears it.
    userData = &marker;
  });
  h.Engine.SetOnServerReconnect([&](bool encrypted, const String& address, TObject* userData) {
    record("reconnect " + String(encrypted ? "enc " : "plain ") + address + mark(userData));
  });
  h.Engine.SetOnServerLogin([&](const String& user, TObject* userData) { record("login " + user + mark(userData)); });
  h.Engine.SetOnServerLogout([&](TObject*& userData) {
    record("logout" + mark(userData));
    userData = nullptr;
  });
  h.Engine.SetOnServerDisconnect([&](TObject* userData, const String& address) {
    record("disconnect " + address + mark(userData));
  });
  auto client = h.NewClient();
  client->GetLink().SetRemoteEncryption(true);
  client->GetLink().Connect();
  client->GetLink().Login();
  client->GetLink().Disconnect();
  // The server has to notice the lost connection before the client returns, or the disconnect and
  // the reconnect could be recorded the other way round.
  ASSERT_TRUE(h.WaitCounts(1, 0));
  client->GetLink().Reconnect();
  client->GetLink().Logout();
  ASSERT_TRUE(h.WaitCounts(0, 0));
  std::lock_guard<std::mutex> guard(lock);
  // The list ends with the logout: the close that follows a logout fires no disconnect event of
  // its own.
  EXPECT_EQ(calls, (std::vector<String>{"connect enc 127.0.0.1", "login Admin data", "disconnect 127.0.0.1 data",
                                        "reconnect enc 127.0.0.1 data", "logout data"}));
}

TEST(ServerEvents, MemoryInAnyCaseIsPrivateToTheClientsName) {
  TServerHarness h;
  std::vector<std::unique_ptr<TRawSession>> raws;
  // Both clients log in as the same user with the same process number, so only the client name can
  // make their databases differ.
  for (const char* name : {"HOSTA12", "HOSTB34"}) {
    raws.push_back(std::make_unique<TRawSession>(h.ClientEngine, h.Port()));
    ASSERT_EQ(raws.back()->Connect(42600, false, name, 1), 0);
    ASSERT_EQ(raws.back()->Login("Admin", AdminPassword), 0);
  }
  ASSERT_TRUE(h.WaitCounts(2, 2));
  std::vector<String> resolved;
  h.Server->ForEachSession([&](TServerSession* s) {
    // Any spelling of the name resolves to the client's own name, so two clients asking for the
    // same database reach different ones.
    resolved.push_back(s->EngineSession->DoResolveDatabase("mEmOrY"));
    EXPECT_EQ(s->EngineSession->DoGetDatabaseRights("MEMORY"), AllDatabaseRights);
    EXPECT_EQ(s->EngineSession->SessionName, "Admin_" + IntToStr(Int64(s->SessionId)));
  });
  EXPECT_EQ(resolved, (std::vector<String>{"HOSTA12", "HOSTB34"}));
}

TEST(ServerEvents, AnUnknownDatabaseIsRefusedAsMissing) {
  TServerHarness h;
  TRawSession raw(h.ClientEngine, h.Port());
  ASSERT_EQ(raw.Connect(42600), 0);
  ASSERT_EQ(raw.Login("Admin", AdminPassword), 0);
  ASSERT_TRUE(h.WaitCounts(1, 1));
  // Calls the session's resolving directly on the server side, so the refusal is caught as the
  // exception itself and not as a reply code.
  h.Server->ForEachSession([&](TServerSession* s) {
    try {
      s->EngineSession->DoResolveDatabase("Nowhere");
      ADD_FAILURE() << "resolved";
    } catch (const EZDBEngineError& e) {
      EXPECT_EQ(e.EngineErrorCode, ZDB_REMOTENODB);
    }
  });
}

// --- load ------------------------------------------------------------------------------------------------------

TEST(ServerLoad, SixtyClientsAtOnceLeaveNoSessionAndNoCount) {
  TServerHarness h;
  // A limit of 100 is well above the 30 clients that log in as Many (even numbers; odd ones are
  // Admin), so a failure cannot come from the user's limit.
  ASSERT_TRUE(h.Config().AddUser("Many", "pw", "", false, 100));
  constexpr int Clients = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < Clients; ++i) {
    // `i` is captured by value because the loop moves on while the threads start.
    threads.emplace_back([&, i] {
      try {
        auto client = h.NewClient(i % 2 ? "Admin" : "Many", i % 2 ? AdminPassword : "pw");
        client->GetLink().Connect();
        client->GetLink().Login();
        client->GetLink().SendSessionParams();
        client->GetLink().Logout();
      } catch (...) {
        // An exception that left the thread's function would end the whole process, so a failure
        // is only counted here and checked after the join.
        ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(h.WaitCounts(0, 0));
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 0);
  EXPECT_EQ(h.Config().GetUserConnectionCount("Many"), 0);
  EXPECT_EQ(h.Log(ServerEventLogin).size(), size_t(Clients));
  EXPECT_EQ(h.Log(ServerEventLogout).size(), size_t(Clients));
}

// --- connections that never log in -------------------------------------------------------------------------

TEST(ServerPendingLogins, IdleConnectionsNeitherBlockARealLoginNorStayPastTheLoginTime) {
  TServerHarness h;
  // The login time alone ends idle connections: the harness's short silence bound closed the first
  // ones while the last still connected on a busy machine.
  h.Server->ReceiveWaitLimitMs = 0;
  const auto connectIdle = [&](std::vector<std::unique_ptr<TRawSession>>& idle) {
    for (int i = 0; i < 150; ++i) {
      idle.push_back(std::make_unique<TRawSession>(h.ClientEngine, h.Port()));
      // A failed ASSERT returns from this lambda only, not from the test; the callers wrap it in
      // ASSERT_NO_FATAL_FAILURE to stop there.
      ASSERT_EQ(idle.back()->Connect(42600, false, "IDLE" + IntToStr(i), i), 0) << i;
    }
  };

  // A login time no connect outlasts, however slow the machine: any close before the real login
  // ends is the login waiting for an idle connection.
  h.Server->LoginTimeoutMs = 10 * 60 * 1000;
  std::vector<std::unique_ptr<TRawSession>> blocking;
  ASSERT_NO_FATAL_FAILURE(connectIdle(blocking));
  auto client = h.NewClient();
  client->GetLink().Connect();
  client->GetLink().Login();
  EXPECT_TRUE(h.Log(ServerEventClosed).empty()) << "the login waited for an idle connection to close";
  for (auto& raw : blocking) raw->Close();
  ASSERT_TRUE(h.WaitCounts(1, 1));
  // Closing the first 150 also logs closed entries. They are cleared so that the second half
  // counts only its own.
  h.ClearLog();

  // Every one of as many is closed for its login time, with no new connection to prompt it.
  h.Server->LoginTimeoutMs = 5000;
  std::vector<std::unique_ptr<TRawSession>> overstaying;
  ASSERT_NO_FATAL_FAILURE(connectIdle(overstaying));
  for (auto& raw : overstaying) EXPECT_TRUE(raw->Client.ClosedWithoutReply(GenerousWaitMs));
  size_t overdue = 0;
  // The event type covers other kinds of close as well, so the message is compared to count only
  // those closed for their login time; all 150 must be among them.
  for (const TLogView& v : h.Log(ServerEventClosed)) overdue += v.Message == "Connection closed, no login in time";
  EXPECT_EQ(overdue, overstaying.size());
  client->GetLink().Logout();
}

TEST(ServerPendingLogins, AFullListenerClosesTheOldestThatHasNotLoggedIn) {
  TServerHarness h;
  h.Server->MaxPendingLogins = 5;
  // Only the room for the real client closes idle ones, however slow the machine: neither their
  // login time nor the harness's short silence bound runs out during the test.
  h.Server->LoginTimeoutMs = 10 * 60 * 1000;
  h.Server->ReceiveWaitLimitMs = 0;
  // Nothing sent at all: the accept does not wait for a first byte.
  std::vector<std::unique_ptr<TRawClient>> idle;
  // With room for 5, 12 idle connections and the real client make 13, so 8 have to go. The last
  // four, 8 to 11, remain beside the client.
  for (int i = 0; i < 12; ++i) idle.push_back(std::make_unique<TRawClient>(h.ClientEngine, h.Port()));
  auto client = h.NewClient();
  client->GetLink().Connect();
  client->GetLink().Login();
  EXPECT_LE(h.Server->GetMainListener().GetPendingCount(), 5u);
  // The eight oldest made room for the seven after them and the real client.
  for (size_t i = 0; i < idle.size(); ++i) {
    SCOPED_TRACE(i);
    // The oldest eight must be closed; the others must still be open, with neither data nor a
    // close arriving within the short wait.
    if (i < 8)
      EXPECT_TRUE(idle[i]->ClosedWithoutReply());
    else
      EXPECT_TRUE(idle[i]->Silent(50));
  }
  client->GetLink().Logout();
}

}  // namespace
