// The requests of a remote database through the real transport, checked item by item at a
// scripted server.
#include <gtest/gtest.h>

#include <mutex>

#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/StringList.h"

namespace {

using TItems = std::vector<std::vector<Byte>>;

// Picks out the requests that the fixture answers from its script. A code missing from this list
// goes to the server's standard answer instead, so a test of a further directory request has to
// add its code here.
bool IsDirectoryRequest(Word code) {
  for (Word c : {REQUEST_GETTABLENAMES, REQUEST_OPENDATADIR, REQUEST_CLOSEDATADIR, REQUEST_STARTTRANS,
                 REQUEST_COMMITTRANS, REQUEST_ROLLBACKTRANS, REQUEST_TABLEEXISTS})
    if (code == c) return true;
  return false;
}

struct RemoteDirectory : ::testing::Test {
  TDataEngine engine;
  TFakeRemoteServer server{engine};
  // Guards reply and withCallbacks, which the tests change while the server's handler may read
  // them.
  std::mutex replyLock;
  std::function<void(TRemotePacket&)> reply;
  bool withCallbacks = false;
  // Declared last and so destroyed first, while the server and the engine it uses still exist.
  std::unique_ptr<TDataSession> session;

  void SetUp() override {
    server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) {
      if (!IsDirectoryRequest(request.GetCode())) {
        server.Answer(c, request);
        return;
      }
      std::lock_guard<std::mutex> lock(replyLock);
      // Sends two callbacks ahead of the real answer to the same request: kind 5 carries a text
      // for the message handler, kind 4 a text and a percentage for the progress handler.
      if (withCallbacks) {
        c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) {
          p.WriteWord(5);
          p.WriteText("Committing");
        });
        c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) {
          p.WriteWord(4);
          p.WriteText("Pedidos");
          p.WriteWord(50);
        });
      }
      c.Reply(0, reply);
    });
  }

  void Connect(Int64 version) {
    server.Version = version;
    session = std::make_unique<TDataSession>(&engine);
    session->SetRemote(true);
    session->GetLink().RemotePort = server.Port();
    session->GetLink().RemoteTimeout = 30;
    session->GetLink().RemoteUser = "admin";
    session->GetLink().RemotePassword = "secret";
    session->GetLink().Connect();
    session->GetLink().Login();
  }

  // The script stays in force until it is replaced, so one call can serve several requests.
  // Passing {} gives an empty function, for answers without items.
  void Answer(std::function<void(TRemotePacket&)> items) {
    std::lock_guard<std::mutex> lock(replyLock);
    reply = std::move(items);
  }

  // Looks at the newest request only, so it must directly follow the operation it checks.
  void ExpectLast(Word code, const TItems& items) {
    const TFakeRequest seen = server.Requests().back();
    EXPECT_EQ(seen.Code, code);
    EXPECT_EQ(seen.Items, items);
  }
};

}  // namespace

TEST_F(RemoteDirectory, RequestsAreByteExact) {
  Connect(42600);
  // The four bytes differ, so a handle sent back in the wrong byte order would not match.
  const std::vector<Byte> handle = ItemB4(0x01020304);
  Answer([](TRemotePacket& r) {
    r.WriteCardinal(0x01020304);
    r.WriteBool(false);
  });
  TDataDirectory* d = session->OpenDataDirectory("Sales", "", true, false, false);
  ExpectLast(REQUEST_OPENDATADIR, {ItemText("Sales"), ItemB1(1)});
  EXPECT_EQ(d->RemoteHandle, 0x01020304u);
  EXPECT_FALSE(d->ReadOnly);

  Answer([](TRemotePacket& r) {
    r.WriteInteger(2);
    r.WriteText("Clientes");
    r.WriteText("Pedidos");
  });
  TStringList names;
  names.Add("stale");
  d->GetTableNames(names);
  ExpectLast(REQUEST_GETTABLENAMES, {handle});
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names[0], "Clientes");
  EXPECT_EQ(names[1], "Pedidos");

  Answer([](TRemotePacket& r) { r.WriteBool(true); });
  EXPECT_TRUE(d->TableExists("Pedidos", false, false));
  ExpectLast(REQUEST_TABLEEXISTS, {handle, ItemText("Pedidos")});

  Answer({});
  std::vector<String> list{"Clientes", "Pedidos"};
  d->StartTransaction(false, &list);
  ExpectLast(REQUEST_STARTTRANS, {handle, ItemB4(2), ItemText("Clientes"), ItemText("Pedidos")});
  // The flags are sent in the reverse of their argument order: (true, false) goes out as 0, 1.
  // With the first argument true the commit leaves the transaction open, which is why a second
  // commit follows, and that one ends it.
  d->CommitTransaction(true, false, false);
  ExpectLast(REQUEST_COMMITTRANS, {handle, ItemB1(0), ItemB1(1)});
  EXPECT_TRUE(d->InTransaction());
  d->CommitTransaction(false, true, false);
  ExpectLast(REQUEST_COMMITTRANS, {handle, ItemB1(1), ItemB1(0)});
  EXPECT_FALSE(d->InTransaction());
  d->StartTransaction(false);
  ExpectLast(REQUEST_STARTTRANS, {handle, ItemB4(0)});
  d->RollbackTransaction(false);
  ExpectLast(REQUEST_ROLLBACKTRANS, {handle});

  const int before = int(server.Requests().size());
  d->StartTransaction(true);  // no request
  EXPECT_EQ(int(server.Requests().size()), before);
  d->RollbackTransaction(true);
  EXPECT_EQ(int(server.Requests().size()), before);
  session->CloseDataDirectory(d, false);
  ExpectLast(REQUEST_CLOSEDATADIR, {handle});
}

// The open's option byte arrives with 41700, the transaction's table list with 40600.
TEST_F(RemoteDirectory, OlderServersGetFewerItems) {
  Connect(40500);
  Answer([](TRemotePacket& r) {
    r.WriteCardinal(9);
    r.WriteBool(false);
  });
  TDataDirectory* d = session->OpenDataDirectory("Old", "", false, false, false);
  ExpectLast(REQUEST_OPENDATADIR, {ItemText("Old")});
  Answer({});
  std::vector<String> list{"t"};
  // A list is passed although this server is too old for it; the request must then hold the handle
  // alone, without even a count.
  d->StartTransaction(false, &list);
  ExpectLast(REQUEST_STARTTRANS, {ItemB4(9)});
  d->RollbackTransaction(false);
}

// Progress and log callbacks before the reply reach the directory's handlers, and the final
// reply ends the wait however many came before it.
TEST_F(RemoteDirectory, CallbacksBeforeTheReplyReachTheHandlers) {
  Connect(42600);
  Answer([](TRemotePacket& r) {
    r.WriteCardinal(7);
    r.WriteBool(false);
  });
  TDataDirectory* d = session->OpenDataDirectory("Sales", "", true, false, false);
  std::vector<String> messages;
  std::vector<std::pair<String, Word>> progress;
  d->SetMessageHandler([&](const String& text) { messages.push_back(text); });
  d->SetProgressHandler([&](const String& text, Word percent) { progress.emplace_back(text, percent); });
  {
    std::lock_guard<std::mutex> lock(replyLock);
    // Turned on only after the directory is open and its handlers are set, so the open itself gets
    // a bare reply.
    withCallbacks = true;
    reply = {};
  }
  d->StartTransaction(false);
  d->CommitTransaction(false, true, false);
  EXPECT_FALSE(d->InTransaction());
  // Start and commit each bring one message and one progress call, which makes two of both.
  EXPECT_EQ(messages, (std::vector<String>{"Committing", "Committing"}));
  EXPECT_EQ(progress.size(), 2u);
  {
    std::lock_guard<std::mutex> lock(replyLock);
    withCallbacks = false;
  }
  session->CloseDataDirectory(d, false);
}
