/*
 * Drives the session's remote administration calls from one table that holds, for each operation,
 * the expected request, a scripted answer and the results the caller should see. The same table
 * runs against a session that was never opened, a local session and a session connected to a fake
 * server. Further tests cover what depends on the server version, list and text limits, and
 * failures. The fake server's handler and the test body share the scripted reply and failure code
 * under a mutex, so an answer must be set before the call that is to receive it.
 */
#include <mutex>
#include <sstream>
#include <vector>

#include "ComponentTestSupport.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/rtl/StringList.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;

// Joins with commas so that a whole list can be compared as one string; an empty list gives "",
// the same text as a list holding one empty string.
String Joined(const TStrings& list) {
  String text;
  for (Integer i = 0; i < list.Count(); ++i) text += (i ? "," : "") + list[i];
  return text;
}

// Bools print as 0 or 1 and 2.5 as "2.5". A stream shows six significant digits by default, so
// 123456789012 would come out as 1.23457e+11; the up time is therefore formatted with
// std::to_string instead.
String Num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

std::unique_ptr<TStringList> ListOf(std::initializer_list<String> texts) {
  auto list = std::make_unique<TStringList>();
  for (const String& t : texts) list->Add(t);
  return list;
}

// One operation: what it sends, how the server answers and what the caller then holds. Out
// arguments start as true, 7, 0.0 and "keep", lists as "stale", so that untouched ones show.
struct TAdminOp {
  const char* Name;
  Word Code;
  // The items in the order they are sent. Numbers are compared by width as well as value, so a
  // Word sent as four bytes would fail.
  TItems Request;
  // Left null where the server answers with success and no items.
  std::function<void(TRemotePacket&)> Reply;
  std::function<String(TZDBSession&)> Call;
  // What Call returns on a local session. It differs from RemoteOutputs wherever the reply carries
  // data.
  String LocalOutputs;
  String RemoteOutputs;
};

// Built once and shared by the three tests that walk it. A new operation needs a row here and a
// higher count in the first of those tests.
const std::vector<TAdminOp>& Operations() {
  static const std::vector<TAdminOp> ops = {
      {"GetRemoteUserNames", REQUEST_GETUSERNAMES, {}, [](TRemotePacket& p) { p.WriteTexts({"admin", "guest"}); },
       [](TZDBSession& s) {
         auto list = ListOf({"stale"});
         s.GetRemoteUserNames(list.get());
         return Joined(*list);
       },
       "", "admin,guest"},
      {"GetRemoteUser", REQUEST_GETUSER, {ItemText("guest")},
       [](TRemotePacket& p) {
         // The reader takes items by position, so the writes must keep the order password,
         // description, administrator flag, connection limit.
         p.WriteText("pw");
         p.WriteText("desc");
         p.WriteBool(false);
         p.WriteWord(12);
       },
       [](TZDBSession& s) {
         // On a local session the expected "||1|7" shows both texts emptied but the flag and the
         // limit left as the caller set them. Starting values that differ from the defaults make
         // that visible.
         String password = "keep", description = "keep";
         bool admin = true;
         Word max = 7;
         s.GetRemoteUser("guest", password, description, admin, max);
         return password + "|" + description + "|" + Num(admin) + "|" + Num(max);
       },
       "||1|7", "pw|desc|0|12"},
      {"AddRemoteUser", REQUEST_ADDUSER, {ItemText("u"), ItemText("p"), ItemText("d"), ItemB1(1), ItemB2(7)},
       nullptr,
       [](TZDBSession& s) {
         // The flag travels as one byte and the limit as two, after the three texts. With an older
         // server the limit is left out, which a test below covers.
         s.AddRemoteUser("u", "p", "d", true, 7);
         return String();
       },
       "", ""},
      {"ModifyRemoteUser", REQUEST_MODIFYUSER, {ItemText("u"), ItemText("p"), ItemText(""), ItemB1(0), ItemB2(100)},
       nullptr,
       [](TZDBSession& s) {
         s.ModifyRemoteUser("u", "p", "", false, 100);
         return String();
       },
       "", ""},
      {"DeleteRemoteUser", REQUEST_DELETEUSER, {ItemText("u")}, nullptr,
       [](TZDBSession& s) {
         s.DeleteRemoteUser("u");
         return String();
       },
       "", ""},
      {"GetRemoteDatabaseUserNames", REQUEST_GETDBUSERNAMES, {ItemText("db")},
       [](TRemotePacket& p) { p.WriteTexts({"x"}); },
       [](TZDBSession& s) {
         auto list = ListOf({"stale"});
         s.GetRemoteDatabaseUserNames("db", list.get());
         return Joined(*list);
       },
       "", "x"},
      {"AddRemoteDatabaseUser", REQUEST_ADDDBUSER, {ItemText("db"), ItemText("u"), ItemB4(5)}, nullptr,
       [](TZDBSession& s) {
         // The set of rights travels as a four-byte mask: 5 is 1 + 4 here, and 1025 is 1 + 1024
         // for the modify call below. The shared 1 is drRead, so drUpdate is 4 and drRestore is
         // 1024.
         s.AddRemoteDatabaseUser("db", "u", {drRead, drUpdate});
         return String();
       },
       "", ""},
      {"ModifyRemoteDatabaseUser", REQUEST_MODIFYDBUSER, {ItemText("db"), ItemText("u"), ItemB4(1025)}, nullptr,
       [](TZDBSession& s) {
         s.ModifyRemoteDatabaseUser("db", "u", {drRead, drRestore});
         return String();
       },
       "", ""},
      {"DeleteRemoteDatabaseUser", REQUEST_DELETEDBUSER, {ItemText("db"), ItemText("u")}, nullptr,
       [](TZDBSession& s) {
         s.DeleteRemoteDatabaseUser("db", "u");
         return String();
       },
       "", ""},
      {"GetRemoteConfig", REQUEST_GETCONFIG, {},
       [](TRemotePacket& p) {
         p.WriteBool(false);
         // Five different values make a swapped pair of outputs show up, as they are read back in
         // order into "12345".
         for (Word w : {1, 2, 3, 4, 5}) p.WriteWord(w);
         p.WriteText("tmp");
         p.WriteTexts({"a1"});
         p.WriteTexts({"b1", "b2"});
       },
       [](TZDBSession& s) {
         bool deny = true;
         Word a = 7, b = 7, c = 7, d = 7, e = 7;
         String dir = "keep";
         // Both lists start with a stale entry, so the results also prove that a list is cleared
         // before it is filled. Locally they end up empty along with the directory, while the flag
         // and the five numbers keep their starting values.
         auto allowed = ListOf({"stale"});
         auto blocked = ListOf({"stale"});
         s.GetRemoteConfig(deny, a, b, c, d, e, dir, allowed.get(), blocked.get());
         return Num(deny) + "|" + Num(a) + Num(b) + Num(c) + Num(d) + Num(e) + "|" + dir + "|" + Joined(*allowed) +
                "|" + Joined(*blocked);
       },
       "1|77777|||", "0|12345|tmp|a1|b1,b2"},
      {"ModifyRemoteConfig", REQUEST_MODIFYCONFIG,
       {ItemB1(1), ItemB2(1), ItemB2(2), ItemB2(3), ItemB2(4), ItemB2(5), ItemText("tmp"), ItemB4(1), ItemText("a"),
        ItemB4(0)},
       nullptr,
       [](TZDBSession& s) {
         // A list is sent as a four-byte count followed by its texts: {"a"} becomes 1 and "a", and
         // the empty list becomes a lone 0.
         auto allowed = ListOf({"a"});
         auto blocked = ListOf({});
         s.ModifyRemoteConfig(true, 1, 2, 3, 4, 5, "tmp", allowed.get(), blocked.get());
         return String();
       },
       "", ""},
      {"StartRemoteServer", REQUEST_STARTSERVER, {}, nullptr,
       [](TZDBSession& s) {
         s.StartRemoteServer();
         return String();
       },
       "", ""},
      {"StopRemoteServer", REQUEST_STOPSERVER, {}, nullptr,
       [](TZDBSession& s) {
         s.StopRemoteServer();
         return String();
       },
       "", ""},
      {"GetRemoteUpTime", REQUEST_GETUPTIME, {}, [](TRemotePacket& p) { p.WriteInt64(123456789012LL); },
       [](TZDBSession& s) { return std::to_string(s.GetRemoteUpTime()); }, "0", "123456789012"},
      {"GetRemoteMemoryUsage", REQUEST_GETMEMORYUSAGE, {}, [](TRemotePacket& p) { p.WriteDouble(2.5); },
       [](TZDBSession& s) { return Num(s.GetRemoteMemoryUsage()); }, "0", "2.5"},
      {"GetRemoteMainAddress", REQUEST_GETMAINADDRESS, {}, [](TRemotePacket& p) { p.WriteText("10.0.0.1"); },
       [](TZDBSession& s) { return s.GetRemoteMainAddress(); }, "", "10.0.0.1"},
      {"GetRemoteMainPort", REQUEST_GETMAINPORT, {}, [](TRemotePacket& p) { p.WriteInteger(12005); },
       [](TZDBSession& s) { return Num(s.GetRemoteMainPort()); }, "0", "12005"},
      {"GetRemoteAdminAddress", REQUEST_GETADMINADDRESS, {}, [](TRemotePacket& p) { p.WriteText("10.0.0.2"); },
       [](TZDBSession& s) { return s.GetRemoteAdminAddress(); }, "", "10.0.0.2"},
      {"GetRemoteAdminPort", REQUEST_GETADMINPORT, {}, [](TRemotePacket& p) { p.WriteInteger(12006); },
       [](TZDBSession& s) { return Num(s.GetRemoteAdminPort()); }, "0", "12006"},
      {"GetRemoteSessionCount", REQUEST_GETSESSIONS, {}, [](TRemotePacket& p) { p.WriteInteger(3); },
       [](TZDBSession& s) { return Num(s.GetRemoteSessionCount()); }, "0", "3"},
      {"GetRemoteConnectedSessionCount", REQUEST_GETCONNECTEDSESSIONS, {}, [](TRemotePacket& p) { p.WriteInteger(2); },
       [](TZDBSession& s) { return Num(s.GetRemoteConnectedSessionCount()); }, "0", "2"},
      {"GetRemoteSessionInfo", REQUEST_GETSESSIONINFO, {ItemB4(1)},
       [](TRemotePacket& p) {
         // The leading flag tells whether the session was found, and the details follow only when
         // it is true. The not-found test below sends just this flag as false.
         p.WriteBool(true);
         p.WriteInteger(9);
         p.WriteDouble(1.5);
         p.WriteDouble(2.5);
         p.WriteText("bob");
         p.WriteText("1.2.3.4");
         p.WriteBool(false);
         p.WriteText("5.6.7.8");
       },
       [](TZDBSession& s) {
         // Locally the call returns false, keeps the id and the encryption flag, and empties the
         // three texts. The times start at 0, so the expected zeros do not show whether they were
         // written.
         Integer id = 7;
         TDateTime created = 0, last = 0;
         String user = "keep", address = "keep", previous = "keep";
         bool encrypted = true;
         const bool found = s.GetRemoteSessionInfo(1, id, created, last, user, address, encrypted, previous);
         return Num(found) + "|" + Num(id) + "|" + Num(created) + "|" + Num(last) + "|" + user + "|" + address + "|" +
                Num(encrypted) + "|" + previous;
       },
       "0|7|0|0|||1|", "1|9|1.5|2.5|bob|1.2.3.4|0|5.6.7.8"},
      {"RemoveRemoteSession", REQUEST_REMOVESESSION, {ItemB4(9)}, [](TRemotePacket& p) { p.WriteBool(true); },
       [](TZDBSession& s) { return Num(s.RemoveRemoteSession(9)); }, "0", "1"},
  };
  return ops;
}

using ZDBSessionAdminTest = ComponentsTest;

TEST_F(ZDBSessionAdminTest, EveryOperationNeedsAnActiveSession) {
  // Guards against rows getting lost: the loops below would pass just as well over a shorter
  // table.
  ASSERT_EQ(Operations().size(), 23u);
  TZDBSession s(nullptr);
  s.SetSessionName("Closed");
  // The session is never opened, so each call must raise before it looks at its arguments or
  // reaches for a connection. The full text is compared, so another error would not pass.
  for (const TAdminOp& op : Operations())
    EXPECT_EQ(DatabaseErrorText([&] { op.Call(s); }), "Cannot perform this operation on an inactive session")
        << op.Name;
}

// The session is opened without being set up as remote, and no server exists in this test. An
// operation that tried to send would have nobody to answer it.
TEST_F(ZDBSessionAdminTest, ALocalSessionAnswersDefaultsAndSendsNothing) {
  TZDBSession s(nullptr);
  s.SetSessionName("Local");
  s.Open();
  for (const TAdminOp& op : Operations()) EXPECT_EQ(op.Call(s), op.LocalOutputs) << op.Name;
}

// --- against the scripted server ------------------------------------------------------------------

struct ZDBRemoteAdminTest : ComponentsTest {
  TFakeRemoteServer server{*Engine()};
  std::mutex lock;
  // Read by the handler while it serves a request and replaced by the test body, so both sides
  // take the lock; the same goes for the failure code below.
  std::function<void(TRemotePacket&)> reply;
  // Zero means the scripted reply is sent. Any other value is returned as an engine error code,
  // until it is set back to zero.
  Word failure = 0;
  // Declared last and so destroyed first, while the server it is connected to still exists.
  std::unique_ptr<TZDBSession> session;

  ZDBRemoteAdminTest() {
    server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) {
      // Requests with lower codes, such as those made while connecting, get the fake server's
      // standard answers. This relies on the administration codes all lying at or above
      // REQUEST_GETUSERNAMES.
      if (request.GetCode() < REQUEST_GETUSERNAMES) {
        server.Answer(c, request);
        return;
      }
      std::lock_guard<std::mutex> guard(lock);
      if (failure)
        c.Failure(failure, TEngineErrorContext{.User = "ghost"});
      else
        c.Reply(0, reply);
    });
  }

  // The version has to be set before the session connects, because the tests expect the session to
  // shape its requests by it. The port is asked from the running server rather than fixed. The
  // returned reference is valid as long as the fixture holds the session.
  TZDBSession& Open(Int64 version) {
    server.Version = version;
    session = RemoteSessionFor(server, "Admin");
    session->SetRemotePort(server.Port());
    session->Open();
    return *session;
  }

  // The reply stays in force for later requests until it is replaced; it is not used up by one
  // call.
  void Answer(std::function<void(TRemotePacket&)> r) {
    std::lock_guard<std::mutex> guard(lock);
    reply = std::move(r);
  }

  // Returns a copy of the newest request, so a later call does not change it. At least one request
  // must have been made.
  TFakeRequest Last() { return server.Requests().back(); }
};

TEST_F(ZDBRemoteAdminTest, EachOperationSendsAndReadsItsItems) {
  TZDBSession& s = Open(42600);
  // All operations run in turn on one connection. The reply is set first, then the call is made,
  // and only then is the last request read, so that it belongs to this operation.
  for (const TAdminOp& op : Operations()) {
    Answer(op.Reply);
    EXPECT_EQ(op.Call(s), op.RemoteOutputs) << op.Name;
    const TFakeRequest request = Last();
    EXPECT_EQ(request.Code, op.Code) << op.Name;
    EXPECT_EQ(request.Items, op.Request) << op.Name;
  }
}

// At version 40801 the limit is missing in both directions: four items are sent instead of five,
// and the reply holds three. The caller's 7 must still be replaced, by the default of 100, rather
// than left standing.
TEST_F(ZDBRemoteAdminTest, UsersOfAnOlderServerCarryNoConnectionLimit) {
  TZDBSession& s = Open(40801);
  s.AddRemoteUser("u", "p", "d", true, 7);
  EXPECT_EQ(Last().Items, (TItems{ItemText("u"), ItemText("p"), ItemText("d"), ItemB1(1)}));
  Answer([](TRemotePacket& p) {
    p.WriteText("pw");
    p.WriteText("");
    p.WriteBool(true);
  });
  String password, description;
  bool admin = false;
  Word max = 7;
  s.GetRemoteUser("u", password, description, admin, max);
  EXPECT_EQ(max, 100);
  EXPECT_TRUE(admin);
}

// Together with the test above this places the change after 40801 and no later than 40900. The
// fifth item, at index 4, is the two-byte limit.
TEST_F(ZDBRemoteAdminTest, UsersOfA40900ServerCarryTheirConnectionLimit) {
  TZDBSession& s = Open(40900);
  s.ModifyRemoteUser("u", "p", "d", false, 9);
  EXPECT_EQ(Last().Items.size(), 5u);
  EXPECT_EQ(Last().Items[4], ItemB2(9));
}

TEST_F(ZDBRemoteAdminTest, EmptyAddressListsTravelAsTwoZeroCounts) {
  TZDBSession& s = Open(42600);
  TStringList allowed, blocked;
  s.ModifyRemoteConfig(false, 0, 0, 0, 0, 0, "", &allowed, &blocked);
  // One flag, five numbers and the directory take positions 0 to 6, so the two counts are at 7 and
  // 8 and nothing follows them. Missing lists must give exactly the same items, so the server
  // cannot tell them from empty ones.
  const TItems items = Last().Items;
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[7], ItemB4(0));
  EXPECT_EQ(items[8], ItemB4(0));
  s.ModifyRemoteConfig(false, 0, 0, 0, 0, 0, "", nullptr, nullptr);  // no lists at all: the same
  EXPECT_EQ(Last().Items, items);
}

TEST_F(ZDBRemoteAdminTest, TextsAreCutTo255Characters) {
  TZDBSession& s = Open(42600);
  // The 300 characters are shortened to 255 without an error, so the caller gets no sign that the
  // name sent is not the one given.
  s.DeleteRemoteUser(String(300, 'u'));
  EXPECT_EQ(Last().Items, (TItems{ItemText(String(255, 'u'))}));
}

TEST_F(ZDBRemoteAdminTest, ASessionNotFoundLeavesTheOutputsAlone) {
  TZDBSession& s = Open(42600);
  // The reply ends after the flag, so reading on for the details would find no items. Unlike on a
  // local session, where the texts are emptied, the caller's values stay as they were.
  Answer([](TRemotePacket& p) { p.WriteBool(false); });
  Integer id = 4;
  TDateTime created = 1, last = 2;
  String user = "keep", address = "keep", previous = "keep";
  bool encrypted = true;
  EXPECT_FALSE(s.GetRemoteSessionInfo(0, id, created, last, user, address, encrypted, previous));
  EXPECT_EQ(Last().Items, (TItems{ItemB4(0)}));
  EXPECT_EQ(user + address + previous, "keepkeepkeep");
  EXPECT_EQ(id, 4);
}

TEST_F(ZDBRemoteAdminTest, AFailureReplyRaisesTheServersCodeAndContext) {
  TZDBSession& s = Open(42600);
  {
    std::lock_guard<std::mutex> guard(lock);
    failure = 11291;
  }
  try {
    // The handler puts only the user into the error context. The raised error is expected to carry
    // the server as well, and both are worked into the message text.
    s.DeleteRemoteUser("ghost");
    ADD_FAILURE() << "nothing raised";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, 11291);
    EXPECT_EQ(e.ContextUser, "ghost");
    EXPECT_EQ(e.ContextServer, "127.0.0.1");
    EXPECT_EQ(e.Message(),
              "ZDB Engine Error # 11291 The user 'ghost' does not exist on the database server at '127.0.0.1'");
  }
  // The request lock was given back: the session still works.
  {
    std::lock_guard<std::mutex> guard(lock);
    failure = 0;
  }
  // The same session is used again after the error. A lock still held from the failed request
  // would show as a depth other than 0.
  s.StartRemoteServer();
  EXPECT_EQ(s.GetEngineSession()->GetLink().GetLockDepth(), 0);
}

}  // namespace
