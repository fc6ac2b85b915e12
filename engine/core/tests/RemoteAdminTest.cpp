/*
 * Runs the remote administration calls of a session link against a scripted server and compares
 * both directions: the request code and items the server saw, and the values the caller ends up
 * with. A table supplies one entry per situation, and a single test plays it, logging in anew for
 * each entry because the server's version changes which items are exchanged. The remaining tests
 * cover a server that refuses and a session that is not remote. The script is shared between test
 * and server handler, so both take the same lock around it.
 */
#include <gtest/gtest.h>

#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/StringList.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;

// Puts the bar only between entries, so admin and guest give "admin|guest" and an empty list gives
// an empty string.
String Joined(const TStrings& list) {
  String text;
  for (Integer i = 0; i < list.Count(); ++i) text += (i ? "|" : "") + list[i];
  return text;
}

// One operation: what it sends, what the server answers and what the caller then holds.
struct TAdminCase {
  const char* Name;
  // Reported by the server at login; it decides whether version-dependent items are part of the
  // request and the reply.
  Int64 ServerVersion;
  Word Code;
  // The expected request items in sending order, each as its raw bytes, so a wrong width fails as
  // surely as a wrong value.
  TItems Request;
  // Writes the items of the successful answer; left null where the operation gets nothing back.
  std::function<void(TRemotePacket&)> Reply;
  // Calls the operation and returns its outputs as text.
  std::function<String(TRemoteLink&)> Call;
  // What Call must return, with the output values strung together so that one comparison covers
  // them together.
  String Outputs;
};

// Holds the server and the script it answers from. The engine is declared before the server
// because the server is constructed from it.
struct AdminFixture : ::testing::Test {
  TDataEngine engine;
  TFakeRemoteServer server{engine};
  std::mutex replyLock;
  std::function<void(TRemotePacket&)> reply;
  // When not 0, administration requests are refused with this code and reply is not used.
  Word failure = 0;

  AdminFixture() {
    server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) {
      // Connecting and logging in use lower codes and get the server's standard answers, so a
      // script or a refusal set beforehand does not disturb the login. Codes from this one up are
      // treated as administration requests.
      if (request.GetCode() < REQUEST_GETUSERNAMES) {
        server.Answer(c, request);
        return;
      }
      std::lock_guard<std::mutex> lock(replyLock);
      if (failure)
        c.Failure(failure, TEngineErrorContext{.User = "guest"});
      else
        c.Reply(0, reply);
    });
  }

  // Returns a session that is connected and logged in, owned by the caller. The version has to be
  // set before Connect, since the link picks its request layout by the version of the server it
  // meets.
  std::unique_ptr<TDataSession> LoggedIn(Int64 version) {
    server.Version = version;
    auto s = std::make_unique<TDataSession>(&engine);
    s->SetRemote(true);
    s->GetLink().RemotePort = server.Port();
    s->GetLink().RemoteTimeout = 30;
    s->GetLink().RemoteUser = "admin";
    s->GetLink().RemotePassword = "secret";
    s->GetLink().Connect();
    s->GetLink().Login();
    return s;
  }
};

String Num(Int64 v) { return std::to_string(v); }

const std::vector<TAdminCase>& Cases() {
  // Built once, on the first call, so the reference handed out stays valid for the whole run.
  static const std::vector<TAdminCase> cases = {
      {"GetRemoteUserNames", 42600, REQUEST_GETUSERNAMES, {},
       [](TRemotePacket& p) { p.WriteTexts({"admin", "guest"}); },
       [](TRemoteLink& s) {
         TStringList list;
         // An entry left over from before must be gone afterwards: the expected text names only
         // the two users from the reply.
         list.Add("stale");
         s.GetRemoteUserNames(list);
         return Joined(list);
       },
       "admin|guest"},
      {"GetRemoteUser", 42600, REQUEST_GETUSER, {ItemText("guest")},
       [](TRemotePacket& p) {
         p.WriteText("pw");
         p.WriteText("Guest user");
         p.WriteBool(true);
         p.WriteWord(12);
       },
       [](TRemoteLink& s) {
         String password, description;
         bool admin = false;
         Word max = 0;
         s.GetRemoteUser("guest", password, description, admin, max);
         return password + "|" + description + "|" + Num(admin) + "|" + Num(max);
       },
       "pw|Guest user|1|12"},
      {"GetRemoteUser before 40900", 40800, REQUEST_GETUSER, {ItemText("guest")},
       [](TRemotePacket& p) {
         p.WriteText("pw");
         p.WriteText("");
         p.WriteBool(false);
       },
       [](TRemoteLink& s) {
         String password, description = "old";
         bool admin = true;
         Word max = 0;
         // This reply ends after the flag, without the word for max, so max becomes 100 instead of
         // keeping its 0. The empty description still replaces "old".
         s.GetRemoteUser("guest", password, description, admin, max);
         return password + "|" + description + "|" + Num(admin) + "|" + Num(max);
       },
       "pw||0|100"},
      {"AddRemoteUser", 42600, REQUEST_ADDUSER,
       {ItemText("u"), ItemText("p"), ItemText("d"), ItemB1(1), ItemB2(7)}, nullptr,
       [](TRemoteLink& s) {
         s.AddRemoteUser("u", "p", "d", true, 7);
         return String();
       },
       ""},
      {"AddRemoteUser before 40900", 40800, REQUEST_ADDUSER,
       {ItemText("u"), ItemText("p"), ItemText("d"), ItemB1(0)}, nullptr,
       [](TRemoteLink& s) {
         // The 7 is passed here as well, but a server of this version must not be sent it: the
         // expected request ends with the one-byte flag.
         s.AddRemoteUser("u", "p", "d", false, 7);
         return String();
       },
       ""},
      {"ModifyRemoteUser", 40900, REQUEST_MODIFYUSER,
       {ItemText("u"), ItemText("p2"), ItemText(""), ItemB1(0), ItemB2(65535)}, nullptr,
       [](TRemoteLink& s) {
         // 40900 is the first version that takes the last item, so this entry sits right on the
         // limit; 65535 is the largest value a Word can hold.
         s.ModifyRemoteUser("u", "p2", "", false, 65535);
         return String();
       },
       ""},
      {"DeleteRemoteUser", 42600, REQUEST_DELETEUSER, {ItemText("u")}, nullptr,
       [](TRemoteLink& s) {
         s.DeleteRemoteUser("u");
         return String();
       },
       ""},
      {"GetRemoteDatabaseUserNames", 42600, REQUEST_GETDBUSERNAMES, {ItemText("ZuvTarvelinMU")},
       [](TRemotePacket& p) { p.WriteTexts({"reader"}); },
       [](TRemoteLink& s) {
         TStringList list;
         s.GetRemoteDatabaseUserNames("ZuvTarvelinMU", list);
         return Joined(list);
       },
       "reader"},
      {"AddRemoteDatabaseUser", 42600, REQUEST_ADDDBUSER, {ItemText("db"), ItemText("u"), ItemB4(0x7FF)}, nullptr,
       [](TRemoteLink& s) {
         s.AddRemoteDatabaseUser("db", "u", 0x7FF);
         return String();
       },
       ""},
      {"ModifyRemoteDatabaseUser", 42600, REQUEST_MODIFYDBUSER, {ItemText("db"), ItemText("u"), ItemB4(0x201)},
       nullptr,
       [](TRemoteLink& s) {
         s.ModifyRemoteDatabaseUser("db", "u", 0x201);
         return String();
       },
       ""},
      {"DeleteRemoteDatabaseUser", 42600, REQUEST_DELETEDBUSER, {ItemText("db"), ItemText("u")}, nullptr,
       [](TRemoteLink& s) {
         s.DeleteRemoteDatabaseUser("db", "u");
         return String();
       },
       ""},
      {"GetRemoteConfig", 42600, REQUEST_GETCONFIG, {},
       [](TRemotePacket& p) {
         p.WriteBool(true);
         // The five words all differ, so two of them read in the wrong order would change the
         // expected text.
         p.WriteWord(50);
         p.WriteWord(180);
         p.WriteWord(30);
         p.WriteWord(300);
         p.WriteWord(64);
         p.WriteText("C:\\Temp\\");
         p.WriteTexts({"10.0.0.*", "192.168.1.5"});
         p.WriteTexts({});
       },
       [](TRemoteLink& s) {
         bool deny = false;
         Word a = 0, b = 0, c = 0, d = 0, e = 0;
         String dir;
         TStringList allowed, blocked;
         // The reply carries an empty second list, so this entry has to vanish; the brackets in
         // the output make the empty result visible.
         blocked.Add("stale");
         s.GetRemoteConfig(deny, a, b, c, d, e, dir, allowed, blocked);
         return Num(deny) + " " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d) + " " + Num(e) + " " + dir +
                " " + Joined(allowed) + " [" + Joined(blocked) + "]";
       },
       "1 50 180 30 300 64 C:\\Temp\\ 10.0.0.*|192.168.1.5 []"},
      {"ModifyRemoteConfig", 42600, REQUEST_MODIFYCONFIG,
       {ItemB1(0), ItemB2(10), ItemB2(20), ItemB2(30), ItemB2(40), ItemB2(50), ItemText("tmp"), ItemB4(1),
        ItemText(String(255, 'a')), ItemB4(0)},
       nullptr,
       [](TRemoteLink& s) {
         TStringList allowed, blocked;
         allowed.Add(String(300, 'a'));  // cut to 255
         // Each list travels as a four-byte count followed by its texts. The allowed list gives a
         // count of 1 and one text of 255 characters, the empty blocked list just a count of 0.
         s.ModifyRemoteConfig(false, 10, 20, 30, 40, 50, "tmp", allowed, blocked);
         return String();
       },
       ""},
      {"StartRemoteServer", 42600, REQUEST_STARTSERVER, {}, nullptr,
       [](TRemoteLink& s) {
         s.StartRemoteServer();
         return String();
       },
       ""},
      {"StopRemoteServer", 42600, REQUEST_STOPSERVER, {}, nullptr,
       [](TRemoteLink& s) {
         s.StopRemoteServer();
         return String();
       },
       ""},
      {"GetRemoteUpTime", 42600, REQUEST_GETUPTIME, {}, [](TRemotePacket& p) { p.WriteInt64(-1); },
       [](TRemoteLink& s) { return Num(s.GetRemoteUpTime()); }, "-1"},
      {"GetRemoteMemoryUsage", 42600, REQUEST_GETMEMORYUSAGE, {}, [](TRemotePacket& p) { p.WriteDouble(1536.5); },
       [](TRemoteLink& s) { return Num(Int64(s.GetRemoteMemoryUsage() * 10)); }, "15365"},
      {"GetRemoteMainAddress", 42600, REQUEST_GETMAINADDRESS, {}, [](TRemotePacket& p) { p.WriteText(""); },
       [](TRemoteLink& s) { return "[" + s.GetRemoteMainAddress() + "]"; }, "[]"},
      {"GetRemoteMainPort", 42600, REQUEST_GETMAINPORT, {}, [](TRemotePacket& p) { p.WriteInteger(12005); },
       [](TRemoteLink& s) { return Num(s.GetRemoteMainPort()); }, "12005"},
      {"GetRemoteAdminAddress", 42600, REQUEST_GETADMINADDRESS, {},
       [](TRemotePacket& p) { p.WriteText("10.1.2.3"); }, [](TRemoteLink& s) { return s.GetRemoteAdminAddress(); },
       "10.1.2.3"},
      {"GetRemoteAdminPort", 42600, REQUEST_GETADMINPORT, {}, [](TRemotePacket& p) { p.WriteInteger(12006); },
       [](TRemoteLink& s) { return Num(s.GetRemoteAdminPort()); }, "12006"},
      {"GetRemoteSessionCount", 42600, REQUEST_GETSESSIONS, {}, [](TRemotePacket& p) { p.WriteInteger(4); },
       [](TRemoteLink& s) { return Num(s.GetRemoteSessionCount()); }, "4"},
      {"GetRemoteConnectedSessionCount", 42600, REQUEST_GETCONNECTEDSESSIONS, {},
       [](TRemotePacket& p) { p.WriteInteger(3); },
       [](TRemoteLink& s) { return Num(s.GetRemoteConnectedSessionCount()); }, "3"},
      {"GetRemoteSessionInfo", 42600, REQUEST_GETSESSIONINFO, {ItemB4(2)},
       [](TRemotePacket& p) {
         p.WriteBool(true);
         p.WriteCardinal(9);
         p.WriteDouble(45000.5);
         p.WriteDouble(45000.75);
         p.WriteText("admin");
         p.WriteText("");
         p.WriteBool(false);
         p.WriteText("127.0.0.1");
       },
       [](TRemoteLink& s) {
         Cardinal id = 0;
         TDateTime created = 0, last = 0;
         String user, address = "x", lastAddress;
         bool encrypted = true;
         const bool found = s.GetRemoteSessionInfo(2, id, created, last, user, address, encrypted, lastAddress);
         // The times are whole quarters, which a double holds exactly: 45000.5 * 4 is 180002 and
         // 45000.75 * 4 is 180003. Truncating to an integer therefore loses nothing.
         return Num(found) + " " + Num(id) + " " + Num(Int64(created * 4)) + " " + Num(Int64(last * 4)) + " " + user +
                " [" + address + "] " + Num(encrypted) + " " + lastAddress;
       },
       "1 9 180002 180003 admin [] 0 127.0.0.1"},
      {"GetRemoteSessionInfo beyond the count", 42600, REQUEST_GETSESSIONINFO, {ItemB4(99)},
       [](TRemotePacket& p) { p.WriteBool(false); },
       [](TRemoteLink& s) {
         // The reply is a lone false with no session items after it, so the call must stop reading
         // there and leave these starting values as they are.
         Cardinal id = 5;
         TDateTime created = 1, last = 2;
         String user = "u", address = "a", lastAddress = "l";
         bool encrypted = true;
         const bool found = s.GetRemoteSessionInfo(99, id, created, last, user, address, encrypted, lastAddress);
         return Num(found) + " " + Num(id) + " " + Num(Int64(created)) + " " + Num(Int64(last)) + " " + user + " " +
                address + " " + Num(encrypted) + " " + lastAddress;
       },
       "0 5 1 2 u a 1 l"},
      {"RemoveRemoteSession", 42600, REQUEST_REMOVESESSION, {ItemB4(9)}, [](TRemotePacket& p) { p.WriteBool(true); },
       [](TRemoteLink& s) { return Num(s.RemoveRemoteSession(9)); }, "1"},
  };
  return cases;
}

TEST_F(AdminFixture, EveryOperationIsByteExact) {
  for (const TAdminCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    auto session = LoggedIn(c.ServerVersion);
    {
      std::lock_guard<std::mutex> lock(replyLock);
      reply = c.Reply;
    }
    EXPECT_EQ(c.Call(session->GetLink()), c.Outputs);
    // Takes the newest request, so it has to be read before the session sends another one. Call
    // has returned by then, which means the request was already answered.
    const TFakeRequest seen = server.Requests().back();
    EXPECT_EQ(seen.Code, c.Code);
    EXPECT_EQ(seen.Items, c.Request);
  }
}

TEST_F(AdminFixture, RefusalsRaiseAndLeaveOutputsAlone) {
  {
    std::lock_guard<std::mutex> lock(replyLock);
    failure = ZDB_REMOTENOTADMIN;
  }
  // The two versions differ in how GetRemoteUser fills max. On the older one a refusal must not
  // trigger the default of 100 either.
  for (Int64 version : {Int64(42600), Int64(40800)}) {
    auto session = LoggedIn(version);
    String password = "keep", description = "keep";
    bool admin = true;
    Word max = 3;
    try {
      session->GetLink().GetRemoteUser("guest", password, description, admin, max);
      ADD_FAILURE() << "no error";
    } catch (const EZDBEngineError& e) {
      EXPECT_EQ(e.EngineErrorCode, ZDB_REMOTENOTADMIN);
      EXPECT_EQ(e.ContextUser, "guest");
      EXPECT_EQ(e.ContextServer, "127.0.0.1");
    }
    // The last two digits are admin, still true, and max, still 3.
    EXPECT_EQ(password + description + Num(admin) + Num(max), "keepkeep13");
    EXPECT_TRUE(session->GetLink().Connected);  // a refusal is an answer, not a broken connection
  }
}

TEST_F(AdminFixture, LocalSessionSendsNothing) {
  // Neither SetRemote nor Connect is called, so the operations below have no server to ask and
  // must return without raising an error.
  TDataSession local(&engine);
  TStringList names, allowed, blocked;
  names.Add("stale");
  allowed.Add("stale");
  local.GetLink().GetRemoteUserNames(names);
  String password = "keep", description, dir = "keep";
  bool admin = true, deny = true;
  Word max = 3, a = 1, b = 1, c = 1, d = 1, e = 1;
  local.GetLink().GetRemoteUser("u", password, description, admin, max);
  local.GetLink().AddRemoteUser("u", "p", "d", true, 1);
  local.GetLink().GetRemoteConfig(deny, a, b, c, d, e, dir, allowed, blocked);
  Cardinal id = 0;
  TDateTime created = 0, last = 0;
  String user, address, lastAddress;
  EXPECT_FALSE(local.GetLink().GetRemoteSessionInfo(1, id, created, last, user, address, admin, lastAddress));
  EXPECT_EQ(local.GetLink().GetRemoteUpTime(), 0);
  EXPECT_EQ(local.GetLink().GetRemoteMemoryUsage(), 0.0);
  EXPECT_EQ(local.GetLink().GetRemoteMainAddress(), "");
  EXPECT_EQ(local.GetLink().GetRemoteAdminPort(), 0);
  EXPECT_FALSE(local.GetLink().RemoveRemoteSession(1));
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(allowed.Count(), 0);
  // Lists are emptied but plain outputs keep what they had: the two strings, then max as 3 and
  // deny as 1.
  EXPECT_EQ(password + dir + Num(max) + Num(deny), "keepkeep31");
  // Counts connections rather than requests, so even an attempt to connect without sending would
  // show.
  EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
