/*
 * Checks the questions and notices a server sends its client while one of the client's requests is
 * still being handled. A raw client names a callback kind in a TestCallback request, reads the
 * callback packet, answers it where the kind expects an answer, and then reads the reply, which
 * repeats the kind and returns what the handler got. Other tests keep silent, connect with an
 * older version or send further requests during the wait. The last two use a real engine session.
 * Packets arrive in a fixed order, and reading an item moves past it, so the order of the reads
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ServerTestSupport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"

using namespace servertest;

namespace {

struct CallbackFixture : ::testing::Test {
  TTestServer server;

  std::vector<Byte> KindBody(Word kind) {
    std::vector<Byte> body;
    TRawClient::AddB2(body, kind);
    return body;
  }

  // The items of a packet from its read position on.
  static std::vector<std::vector<Byte>> ItemsOf(TRemotePacket& packet) {
    std::vector<std::vector<Byte>> items;
    while (!packet.AtEnd()) items.push_back(packet.ReadBytes());
    return items;
  }
};

using Items = std::vector<std::vector<Byte>>;

// The terminating zero is left out, as the texts in the packets carry none.
std::vector<Byte> Text(const char* text) { return std::vector<Byte>(text, text + std::strlen(text)); }

TEST_F(CallbackFixture, EachKindSendsItsItemsAndReadsItsAnswer) {
  struct Case {
    Word kind;
    Items sent;                  // after the kind
    std::vector<Byte> answer;    // the client's answer items, one byte each; empty: one-way
    std::vector<Byte> result;    // what the handler got
  };
  // The ten items that describe an error; the sixth is its message.
  const Items errorValues = {{}, {}, {}, {}, {}, Text("bad row"), {}, {}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  // Three four-byte values and two flags come ahead of the ten error values, which makes fifteen
  // items for a client of this version.
  Items streamError = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 0, 0, 0}, {1}, {2}};
  streamError.insert(streamError.end(), errorValues.begin(), errorValues.end());
  // Numbers of more than one byte are written low byte first, so {40, 0} is 40.
  const Case cases[] = {
      {CallbackKindPassword, {}, {1}, {1}},
      {CallbackKindFilter, {{1, 2, 3, 4}, {77, 0, 0, 0}}, {1}, {1}},
      {CallbackKindProgress, {{40, 0}}, {}, {}},
      {CallbackKindStatementProgress, {{50, 0}, {0}}, {1}, {1}},
      {CallbackKindSteppedProgress, {Text("step"), {60, 0}}, {}, {}},
      {CallbackKindLog, {Text("line")}, {}, {}},
      {CallbackKindDataLost, {{3}, Text("ctx"), {1}, {1}}, {1, 0}, {1, 0}},
      {CallbackKindProcedureProgress, {Text("proc"), {70, 0}, {0}}, {1}, {1}},
      {CallbackKindStreamError, streamError, {2}, {2}},
  };
  // One connection serves all the kinds, so each exchange must leave it ready for the next.
  TRawClient client(server.Engine, server.Port());
  client.Connect(42600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    client.Send(TestCallback, KindBody(c.kind));
    TRemotePacket packet;
    ASSERT_TRUE(client.Read(packet));
    ASSERT_EQ(packet.GetCode(), ZDB_REMOTECALLBACK);
    // Reading the kind also moves past it, so ItemsOf returns just the items that follow.
    EXPECT_EQ(packet.ReadWord(), c.kind);
    EXPECT_EQ(ItemsOf(packet), c.sent);
    // For a one-way kind nothing is sent, and the reply must follow without it.
    if (!c.answer.empty()) {
      std::vector<Byte> body;
      // Each answer byte goes out as an item of its own, while the reply returns them joined: the
      // data-lost answers 1 and 0 come back as {1, 0}.
      for (Byte b : c.answer) TRawClient::AddB1(body, b);
      client.Send(REQUEST_CALLBACKRESPONSE, body);
    }
    ASSERT_TRUE(client.Read(packet));
    ASSERT_EQ(packet.GetCode(), 0);
    EXPECT_EQ(packet.ReadWord(), c.kind);
    EXPECT_EQ(packet.ReadBytes(), c.result);
  }
}

TEST_F(CallbackFixture, WithoutAnAnswerEachKindTakesItsDefault) {
  // Keeps the silent waits short. Each kind below has to sit out the whole time.
  server.CallbackWaitMs = 150;
  struct Case {
    Word kind;
    std::vector<Byte> result;
  };
  // The three one-way kinds are absent since they wait for nothing. Data loss has two answers with
  // different defaults, 0 and then 1.
  const Case cases[] = {{CallbackKindPassword, {0}},           {CallbackKindFilter, {0}},
                        {CallbackKindStatementProgress, {0}},  {CallbackKindDataLost, {0, 1}},
                        {CallbackKindProcedureProgress, {0}},  {CallbackKindStreamError, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TRawClient client(server.Engine, server.Port());
    client.Connect(42600);
    client.Send(TestCallback, KindBody(c.kind));
    TRemotePacket packet;
    ASSERT_TRUE(client.Read(packet));
    ASSERT_EQ(packet.GetCode(), ZDB_REMOTECALLBACK);
    // Silence: the wait runs out and the handler goes on with the default.
    ASSERT_TRUE(client.Read(packet));
    ASSERT_EQ(packet.GetCode(), 0);
    packet.ReadWord();
    EXPECT_EQ(packet.ReadBytes(), c.result);
  }
}

TEST_F(CallbackFixture, AnOlderClientGetsNoSecondStreamErrorFlag) {
  TRawClient client(server.Engine, server.Port());
  client.Connect(41800);
  client.Send(TestCallback, KindBody(CallbackKindStreamError));
  TRemotePacket packet;
  ASSERT_TRUE(client.Read(packet));
  packet.ReadWord();
  const Items items = ItemsOf(packet);
  // Fourteen items where a 42600 client gets fifteen.
  ASSERT_EQ(items.size(), 4u + 10u);  // no second flag
  EXPECT_EQ(items[3], std::vector<Byte>{1});
  // The error values now start at index 4, so the message, sixth among them, is at 4 + 5 = 9.
  EXPECT_EQ(items[9], Text("bad row"));
}

TEST_F(CallbackFixture, RequestsWhileWaitingAreServedAndPingsAnsweredByNothing) {
  TRawClient client(server.Engine, server.Port());
  client.Connect(42600);
  client.Send(TestCallback, KindBody(CallbackKindPassword));
  TRemotePacket packet;
  ASSERT_TRUE(client.Read(packet));
  ASSERT_EQ(packet.GetCode(), ZDB_REMOTECALLBACK);
  // The ping gets no reply. If it did, each later read would be one packet behind, and the one
  // after request 4999 would see code 0 instead of the refusal.
  client.Send(REQUEST_PING);
  std::vector<Byte> body;
  TRawClient::AddText(body, "secret");
  client.Send(REQUEST_ADDPASSWORD, body);
  ASSERT_TRUE(client.Read(packet));
  EXPECT_EQ(packet.GetCode(), 0);
  EXPECT_TRUE(packet.AtEnd());
  // A request code the server doesn't know is refused, yet the password callback goes on waiting.
  client.Send(4999);
  ASSERT_TRUE(client.Read(packet));
  EXPECT_EQ(packet.GetCode(), ZDB_REMOTEINVREQUEST);
  // The body still holds the password item and has to be emptied before it carries the answer.
  body.clear();
  TRawClient::AddB1(body, 1);
  client.Send(REQUEST_CALLBACKRESPONSE, body);
  ASSERT_TRUE(client.Read(packet));
  EXPECT_EQ(packet.GetCode(), 0);
  // The answer ends the wait, so this is the reply to the first request, the TestCallback.
  EXPECT_EQ(packet.ReadWord(), CallbackKindPassword);
  EXPECT_TRUE(client.Silent(100));
}

// Prepares an engine session for the test server without connecting it; a test calls Connect and
// Login before its first Exchange.
struct EngineClientFixture : CallbackFixture {
  TDataEngine clientEngine;
  TDataSession session{&clientEngine};

  EngineClientFixture() {
    session.SetRemote(true);
    session.GetLink().RemoteAddress = "127.0.0.1";
    session.GetLink().RemotePort = server.Port();
    session.GetLink().RemoteTimeout = 30;
    session.GetLink().RemoteUser = "Admin";
    session.GetLink().RemotePassword = "pw";
  }

  // The code is set and the old request cleared before the items are written. The result refers to
  // the link's own reply, so it has to be read before the next exchange.
  TRemotePacket& Exchange(Word code, const std::function<void(TRemotePacket&)>& items) {
    session.GetLink().SetRequestCode(code);
    session.GetLink().ClearRequest();
    items(session.GetLink().GetRequest());
    session.GetLink().FinishAndExchange();
    return session.GetLink().GetReply();
  }
};

TEST_F(EngineClientFixture, APasswordAddedDuringTheCallbackReachesTheWaitingHandler) {
  session.GetLink().Connect();
  session.GetLink().Login();
  int asked = 0;
  // Called from within Exchange below, while the server's handler waits. AddPassword thus reaches
  // the server before the callback is answered, and returning true lets the handler look again.
  session.SetPasswordHandler([&] {
    ++asked;
    session.AddPassword("secret");
    return true;
  });
  // Held until the reply is read, because the reply lives in the session's link.
  TSessionLock lock(session);
  TRemotePacket& reply = Exchange(TestNeedsPassword, [](TRemotePacket&) {});
  EXPECT_TRUE(reply.ReadBool());
  EXPECT_EQ(asked, 1);
}

TEST_F(EngineClientFixture, EncryptedAndCompressedExchangesRoundTrip) {
  for (bool encrypted : {false, true}) {
    for (Byte level : {Byte(0), Byte(6)}) {
      SCOPED_TRACE(testing::Message() << encrypted << " level " << int(level));
      // A new session for each of the four combinations, with encryption and compression set
      // before Connect.
      TDataSession client(&clientEngine);
      client.SetRemote(true);
      client.GetLink().RemoteAddress = "127.0.0.1";
      client.GetLink().RemotePort = server.Port();
      client.GetLink().RemoteTimeout = 30;
      client.GetLink().RemoteUser = "Admin";
      client.GetLink().RemotePassword = "pw";
      client.GetLink().SetRemoteEncryption(encrypted);
      client.GetLink().SetRemoteCompression(level);
      client.GetLink().Connect();
      client.GetLink().Login();
      TSessionLock lock(client);
      // Bodies of every size class, and requests and replies of more than one chunk.
      for (Cardinal size : {10u, 500u, 5000u, 200000u}) {
        client.GetLink().SetRequestCode(TestReplyBody);
        client.GetLink().ClearRequest();
        client.GetLink().GetRequest().WriteCardinal(size);
        std::vector<Byte> filler(size);
        // A fixed pattern of changing bytes, the same in each run: index 1 gives 7919 >> 3 = 989,
        // cut to the byte 221.
        for (size_t i = 0; i < filler.size(); ++i) filler[i] = Byte(i * 7919 >> 3);
        client.GetLink().GetRequest().WriteValue(filler.data(), Cardinal(filler.size()));
        client.GetLink().FinishAndExchange();
        // The item is four bytes shorter than the size asked for: 6 for 10, 199996 for 200000.
        EXPECT_EQ(client.GetLink().GetReply().ReadBytes().size(), size - 4);
      }
    }
  }
}

}  // namespace
