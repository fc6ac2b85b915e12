// The administration port byte by byte: guards, refusals, and the handlers whose values the
// session component does not reach.
#include <gtest/gtest.h>

#include <cstring>

#include "DataServerTestSupport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/server/AdminSession.h"

using namespace dataservertest;
using servertest::TRawClient;

namespace {

// An encrypted administration connection, logged in as the administrator.
struct TAdmin {
  // Connects with encryption and then logs in, without asserting either: the results stay in
  // Connected and LoggedIn for the test to check. Destroying the object drops the connection
  // without a logout, which several tests use to detach a session.
  explicit TAdmin(TServerHarness& h, Int64 version = 42600, bool login = true)
      : Raw(h.ClientEngine, h.Server->GetAdminBoundPort()) {
    Connected = Raw.Connect(version, true);
    if (login) LoggedIn = Raw.Login("Admin", AdminPassword);
  }
  // The reply's code; its values stay in `Reply`.
  Word Call(Word code, const std::vector<Byte>& body = {}) {
    // Sends one request and waits for its reply. The next call overwrites Reply, so its values
    // must be read first. 0xFFFF means that no reply came, for instance because the server closed
    // the connection.
    Raw.Client.Send(code, body);
    if (!Raw.Client.Read(Reply)) return 0xFFFF;
    return Reply.GetCode();
  }
  TRawSession Raw;
  Word Connected = 0xFFFF;
  // Keeps 0xFFFF when no login was tried, so it can't be mistaken for the success code 0.
  Word LoggedIn = 0xFFFF;
  TRemotePacket Reply;
};

// Packs each string as an item of its own, in the order given.
std::vector<Byte> Texts(std::initializer_list<String> texts) {
  std::vector<Byte> body;
  for (const String& t : texts) TRawClient::AddText(body, t);
  return body;
}

// The items of an event in wire order: name, description, one byte of run kind, four doubles, a
// two-byte value, 7 day bytes, two single bytes and 12 month bytes. The round-trip test compares
// the server's answer with this same layout, so a change here changes what it expects.
std::vector<Byte> EventBody(const String& name, Byte runKind) {
  std::vector<Byte> body = Texts({name, "nightly"});
  TRawClient::AddB1(body, runKind);
  for (double d : {46000.0, 46400.0, 2.0 / 24, 3.0 / 24}) TRawClient::AddItem(body, &d, 8);
  TRawClient::AddB2(body, 1);
  const Byte days[7] = {0, 0, 0, 1, 0, 0, 0};
  TRawClient::AddItem(body, days, 7);
  TRawClient::AddB1(body, 33);
  TRawClient::AddB1(body, 2);
  const Byte months[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  TRawClient::AddItem(body, months, 12);
  return body;
}

TEST(AdminThread, CodesWithoutAHandlerAndRequestsBeforeLoginGetTheInvalidRequestReply) {
  TServerHarness h;
  // Connected but not logged in: even a valid administration request must be refused.
  TAdmin before(h, 42600, false);
  ASSERT_EQ(before.Connected, 0);
  EXPECT_EQ(before.Call(REQUEST_GETUSERNAMES), ZDB_REMOTEINVREQUEST);
  TAdmin admin(h);
  ASSERT_EQ(admin.LoggedIn, 0);
  // Among these are codes the data port does answer, such as opening a database, and one that has
  // no handler anywhere near it, 9999. An administrator's login doesn't open them on this port.
  for (Word code : {REQUEST_GETMAINTHREADCACHESIZE, REQUEST_GETADMINTHREADCACHESIZE, REQUEST_DELALLMEMTABLES,
                    REQUEST_PROCEDURE, REQUEST_READNEXTRECORDBLOCK, REQUEST_DELETERECORDBLOCK, REQUEST_OPENDATADIR,
                    Word(9999)}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(admin.Call(code), ZDB_REMOTEINVREQUEST);
  }
  EXPECT_EQ(admin.Call(REQUEST_SESSIONPARAMS, std::vector<Byte>(20)), 0);  // ignored, answered
}

// First the refusals at connect, then a session whose connection is dropped and taken up again.
// Every attempt uses a new raw connection, as a refused one is of no further use.
TEST(AdminThread, ConnectRefusalsAndAReconnectToTheDetachedSession) {
  TServerHarness h;
  TRawSession plain(h.ClientEngine, h.Server->GetAdminBoundPort());
  EXPECT_EQ(plain.Connect(42600, false), ZDB_REMOTEENCRYPTREQ);
  TRawSession old(h.ClientEngine, h.Server->GetAdminBoundPort());
  EXPECT_EQ(old.Connect(39999, true), ZDB_REMOTEVERSION);
  // Read before other connections are made, so that exactly the two refusals above are in it, in
  // order.
  const std::vector<TLogView> refused = h.Log(ServerEventRefused);
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].Message, "Admin connection rejected, encrypted connection required");
  EXPECT_EQ(refused[1].Message, "Connection rejected, incorrect client version");

  // Kept outside the block, because the connection that owns the session ends with it.
  Cardinal id = 0;
  {
    TAdmin admin(h);
    ASSERT_EQ(admin.LoggedIn, 0);
    id = admin.Raw.SessionId;
    EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 1);
  }
  // The server notices the closed connection on its own thread, so the test has to wait for the
  // count to fall from 1 to 0.
  ASSERT_TRUE(TServerHarness::WaitUntil([&] { return h.Config().GetUserConnectionCount("Admin") == 0; }));
  EXPECT_EQ(h.Server->GetAdminSessionCount(), 1);  // logged in: kept for a reconnect
  TRawSession again(h.ClientEngine, h.Server->GetAdminBoundPort());
  // The id is right, but encryption is required for a reconnect just as for a connect.
  EXPECT_EQ(again.Reconnect(id, "RAWCLIENT1", 1, 42600, false), ZDB_REMOTEENCRYPTREQ);
  TRawSession back(h.ClientEngine, h.Server->GetAdminBoundPort());
  // No session has the id one above, so this reconnect fails although the rest of the request is
  // correct.
  EXPECT_EQ(back.Reconnect(id + 1, "RAWCLIENT1", 1, 42600, true), ZDB_REMOTECONNECT);
  TRawSession resumed(h.ClientEngine, h.Server->GetAdminBoundPort());
  ASSERT_EQ(resumed.Reconnect(id, "RAWCLIENT1", 1, 42600, true), 0);
  // Answered without a new login: the login belongs to the session and survives the lost
  // connection.
  EXPECT_EQ(resumed.Request(REQUEST_GETUSERNAMES), 0);
  EXPECT_EQ(h.Log(ServerEventReconnect).back().Message, "Admin re-connection accepted");
  EXPECT_EQ(h.Log(ServerEventNoSession).back().Message, "Admin re-connection rejected, session not found");
}

TEST(AdminThread, LogoutHasNoReplyAndFreesTheSession) {
  TServerHarness h;
  TAdmin admin(h);
  ASSERT_EQ(admin.LoggedIn, 0);
  // Sent directly, not through Call, which would wait for a reply that a logout never gets.
  admin.Raw.Client.Send(REQUEST_LOGOUT);
  EXPECT_TRUE(admin.Raw.Client.ClosedWithoutReply());
  // Unlike a dropped connection, which leaves its session listed for a reconnect, a logout removes
  // it.
  EXPECT_TRUE(TServerHarness::WaitUntil([&] { return h.Server->GetAdminSessionCount() == 0; }));
  EXPECT_EQ(h.Config().GetUserConnectionCount("Admin"), 0);
}

TEST(AdminThread, DetachedAdministrationSessionsFallToTheDeadSessionCleanup) {
  TServerHarness h;
  // With an expiry of 0 a detached session counts as dead at once, and one of them may stay.
  h.SetConfig([](TServerConfigValues& v, TStringList&, TStringList&) {
    v.MaxDeadSessions = 1;
    v.DeadSessionExpiry = 0;
  });
  // Each round ends by dropping its connection, which leaves one more detached session behind.
  for (int i = 0; i < 3; ++i) {
    TAdmin admin(h);
    ASSERT_EQ(admin.LoggedIn, 0);
  }
  // All three must be detached before the cleanup runs, or it would find fewer dead sessions than
  // the test counts on.
  ASSERT_TRUE(TServerHarness::WaitUntil([&] { return h.Config().GetUserConnectionCount("Admin") == 0; }));
  EXPECT_EQ(h.Server->GetAdminSessionCount(), 3);
  // Called directly instead of waiting for the timer. Of 3 dead sessions 1 may stay, so 2 are
  // removed, each with a log entry.
  h.Server->RemoveDeadSessions();
  EXPECT_EQ(h.Server->GetAdminSessionCount(), 1);
  EXPECT_EQ(h.Log(ServerEventDeadSession).size(), 2u);
}

// The cases share one server and run in order, each relying on what earlier ones stored:
// "duplicate" needs "add", and the user cases need their database or procedure. Moving a row can
// change what others expect.
TEST(AdminThread, DatabaseProcedureAndEventRefusals) {
  TServerHarness h;
  TAdmin admin(h);
  ASSERT_EQ(admin.LoggedIn, 0);
  const String good = h.Folder / "db1";
  // A folder below a plain file can never be made.
  { FILE* f = std::fopen((h.Folder / "file.txt").c_str(), "w"); std::fclose(f); }
  // Passes as a path but can't be created, which makes the modify case fail on its folder and not
  // on its name.
  const String impossible = (h.Folder / "file.txt") + "/sub";
  std::vector<Byte> rights;
  TRawClient::AddB4(rights, 5);
  // Takes the body by value and appends the rights item, so the caller's list stays unchanged.
  const auto withRights = [&](std::vector<Byte> body) {
    body.insert(body.end(), rights.begin(), rights.end());
    return body;
  };
  struct TCase {
    const char* Name;
    Word Code;
    std::vector<Byte> Body;
    Word Expected;
  } cases[] = {
      {"memory", REQUEST_ADDDB, Texts({"memory"}), ZDB_REMOTEINVDB},
      {"remote query", REQUEST_ADDDB, Texts({"REMOTE_QUERY"}), ZDB_REMOTEINVDB},
      {"empty name", REQUEST_ADDDB, Texts({""}), ZDB_REMOTEINVDB},
      {"add", REQUEST_ADDDB, Texts({"Sales", "first", good}), 0},
      {"duplicate", REQUEST_ADDDB, Texts({"SALES", "", good}), ZDB_REMOTEDUPDB},
      {"folder that can't be made", REQUEST_MODIFYDB, Texts({"Sales", "changed", impossible}), ZDB_REMOTEINVDB},
      {"modify unknown", REQUEST_MODIFYDB, Texts({"Nope", "", good}), ZDB_REMOTENODB},
      {"delete unknown", REQUEST_DELETEDB, Texts({"Nope"}), ZDB_REMOTENODB},
      {"db user, empty name", REQUEST_ADDDBUSER, Texts({"Sales", ""}), ZDB_REMOTEINVDBUSER},
      {"db user, unknown db", REQUEST_ADDDBUSER, withRights(Texts({"Nope", "u"})), ZDB_REMOTENODB},
      {"db user", REQUEST_ADDDBUSER, withRights(Texts({"Sales", "u"})), 0},
      {"db user again", REQUEST_ADDDBUSER, withRights(Texts({"Sales", "U"})), ZDB_REMOTEDUPDBUSER},
      {"db user unknown", REQUEST_GETDBUSER, Texts({"Sales", "v"}), ZDB_REMOTENODBUSER},
      {"procedure, empty name", REQUEST_ADDPROC, Texts({""}), ZDB_REMOTEINVPROC},
      {"procedure", REQUEST_ADDPROC, Texts({"Close", "month end"}), 0},
      {"procedure again", REQUEST_ADDPROC, Texts({"close", ""}), ZDB_REMOTEDUPPROC},
      {"procedure unknown", REQUEST_GETPROC, Texts({"Open"}), ZDB_REMOTENOPROC},
      {"procedure user, empty", REQUEST_ADDPROCUSER, Texts({"Close", ""}), ZDB_REMOTEINVPROCUSER},
      {"procedure user", REQUEST_ADDPROCUSER, withRights(Texts({"Close", "u"})), 0},
      {"procedure user again", REQUEST_ADDPROCUSER, withRights(Texts({"Close", "u"})), ZDB_REMOTEDUPPROCUSER},
      {"procedure user unknown", REQUEST_DELETEPROCUSER, Texts({"Close", "v"}), ZDB_REMOTENOPROCUSER},
      {"procedure user, unknown procedure", REQUEST_GETPROCUSER, Texts({"Open", "u"}), ZDB_REMOTENOPROC},
      {"event, empty name", REQUEST_ADDEVENT, Texts({""}), ZDB_REMOTEINVEVENT},
      {"event", REQUEST_ADDEVENT, EventBody("Backup", 4), 0},
      {"event again", REQUEST_ADDEVENT, EventBody("BACKUP", 2), ZDB_REMOTEDUPEVENT},
      {"event unknown", REQUEST_MODIFYEVENT, EventBody("Other", 2), ZDB_REMOTENOEVENT},
      {"event delete unknown", REQUEST_DELETEEVENT, Texts({"Other"}), ZDB_REMOTENOEVENT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(admin.Call(c.Code, c.Body), c.Expected);
  }
  // The failed modify changed nothing.
  ASSERT_EQ(admin.Call(REQUEST_GETDB, Texts({"sales"})), 0);
  EXPECT_EQ(admin.Reply.ReadText(), "first");
  EXPECT_EQ(admin.Reply.ReadText(), good);
  ASSERT_EQ(admin.Call(REQUEST_GETDBUSER, Texts({"Sales", "u"})), 0);
  EXPECT_EQ(admin.Reply.ReadCardinal(), 5u);
  ASSERT_EQ(admin.Call(REQUEST_GETPROCNAMES), 0);
  // The refused second "close" left no entry, and the first keeps its spelling.
  EXPECT_EQ(admin.Reply.ReadTexts(), std::vector<String>{"Close"});
}

// Stores an event and compares the answer item by item with what was sent, plus the last run the
// server adds.
TEST(AdminThread, AnEventComesBackAsItWasStoredWithItsLastRun) {
  TServerHarness h;
  TAdmin admin(h);
  ASSERT_EQ(admin.Call(REQUEST_ADDEVENT, EventBody("Backup", 4)), 0);
  ASSERT_EQ(admin.Call(REQUEST_GETEVENTNAMES), 0);
  EXPECT_EQ(admin.Reply.ReadTexts(), std::vector<String>{"Backup"});
  ASSERT_EQ(admin.Call(REQUEST_GETEVENT, Texts({"backup"})), 0);
  std::vector<Byte> expected = EventBody("", 4);
  // An empty text is just its 4-byte length, so cutting 4 bytes removes the whole name item.
  expected.erase(expected.begin(), expected.begin() + 4);  // the name is not sent back
  // The event has never run, so its last run comes back as 0, the final item of the reply.
  const double lastRun = 0;
  TRawClient::AddItem(expected, &lastRun, 8);
  std::vector<Byte> got;
  // Every item is packed again with its length, so the comparison also catches items split or
  // joined differently, not just changed bytes.
  while (!admin.Reply.AtEnd()) {
    const std::vector<Byte> item = admin.Reply.ReadBytes();
    TRawClient::AddItem(got, item.data(), item.size());
  }
  EXPECT_EQ(got, expected);
  ASSERT_EQ(admin.Call(REQUEST_DELETEEVENT, Texts({"BACKUP"})), 0);
}

TEST(AdminThread, OldClientsSendAndReceiveUsersWithoutMaximumConnections) {
  TServerHarness h;
  // A version that knows no maximum of connections per user, neither in the request nor in the
  // reply.
  TAdmin admin(h, 40800);
  ASSERT_EQ(admin.LoggedIn, 0);
  std::vector<Byte> body = Texts({"old", "pw", "desc"});
  TRawClient::AddB1(body, 0);
  ASSERT_EQ(admin.Call(REQUEST_ADDUSER, body), 0);
  String password, description;
  bool isAdmin = true;
  Word max = 0;
  ASSERT_TRUE(h.Config().GetUser("old", password, description, isAdmin, max));
  // The server fills in 100 when the client sends no maximum.
  EXPECT_EQ(max, 100);
  ASSERT_EQ(admin.Call(REQUEST_GETUSER, Texts({"old"})), 0);
  EXPECT_EQ(admin.Reply.ReadText(), "pw");
  EXPECT_EQ(admin.Reply.ReadText(), "desc");
  EXPECT_FALSE(admin.Reply.ReadBool());
  // Nothing may follow the administrator flag; an item too many would be misread by such a client.
  EXPECT_TRUE(admin.Reply.AtEnd());
}

TEST(AdminThread, SessionInfoLogRecordsAndServerFacts) {
  TServerHarness h;
  TAdmin admin(h);
  std::vector<Byte> zero;
  // Session numbers start at 1, so 0 names none, and the reply is a single false.
  TRawClient::AddB4(zero, 0);
  ASSERT_EQ(admin.Call(REQUEST_GETSESSIONINFO, zero), 0);
  EXPECT_FALSE(admin.Reply.ReadBool());
  EXPECT_TRUE(admin.Reply.AtEnd());

  ASSERT_EQ(admin.Call(REQUEST_GETLOGCOUNT), 0);
  const Cardinal count = admin.Reply.ReadCardinal();
  // Nothing may write to the log between these two readings, or the counts would differ.
  EXPECT_EQ(count, h.Log().size());
  std::vector<Byte> number;
  TRawClient::AddB4(number, count);  // the newest: this connection's login
  ASSERT_EQ(admin.Call(REQUEST_GETLOGRECORD, number), 0);
  const std::vector<Byte> record = admin.Reply.ReadBytes();
  // Checked before the copy below, which takes raw.size() bytes from the record.
  ASSERT_EQ(record.size(), 416u);
  TServerLogRecord raw{};
  std::memcpy(raw.data(), record.data(), raw.size());
  // Both readers of the record format must get the same message from the same bytes.
  EXPECT_EQ(ReadLogRecord(raw).Message, "Admin login");
  EXPECT_EQ(ReadServerLogRecord(raw).Message, "Admin login");

  ASSERT_EQ(admin.Call(REQUEST_GETSERVERNAME), 0);
  EXPECT_EQ(admin.Reply.ReadText(), "Test server");
  ASSERT_EQ(admin.Call(REQUEST_GETUTCDATETIME), 0);
  // Only a lower bound, since the clock runs on and no exact value can be expected.
  EXPECT_GT(admin.Reply.ReadDouble(), 40000.0);
}

}  // namespace
