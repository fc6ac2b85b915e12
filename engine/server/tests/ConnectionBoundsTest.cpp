#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/ByteIO.h"

using namespace servertest;

namespace {

std::vector<Byte> BodySize(Cardinal size) {
  std::vector<Byte> body;
  TRawClient::AddB4(body, size);
  return body;
}

// A TestReplyBody request whose second item is `extra` bytes of zeros.
std::vector<Byte> BodyWithZeros(Cardinal replyBody, size_t extra) {
  std::vector<Byte> body = BodySize(replyBody);
  const std::vector<Byte> zeros(extra, 0);
  TRawClient::AddItem(body, zeros.data(), zeros.size());
  return body;
}

bool LogHas(TTestServer& server, const String& message) {
  return WaitUntil([&] {
    for (const TServerLogEntry& e : server.Log())
      if (e.Message == message) return true;
    return false;
  });
}

TEST(ConnectionBounds, BeforeLoginPacketsAreCappedWithoutBuffersForMore) {
  struct Case {
    const char* name;
    std::function<std::vector<Byte>(TDataEngine&)> packet;
    bool served = false;
  };
  const Case cases[] = {
      {"a connect whose small body inflates to a megabyte",
       [](TDataEngine& e) { return TRawClient::BuildPacket(e, REQUEST_CONNECTPARAMS, BodyWithZeros(8, 1 << 20), 6, 6, nullptr); }},
      {"a body that inflates one block past the cap",
       [](TDataEngine& e) {
         return TRawClient::BuildPacket(e, 4999, BodyWithZeros(8, MaxLoginPacketSize - 35), 6, 6, nullptr);
       }},
      {"a megabyte announced, a little sent",
       [](TDataEngine& e) {
         std::vector<Byte> p = TRawClient::BuildPacket(e, REQUEST_CONNECTPARAMS, BodySize(8), 0, 0, nullptr);
         StoreU32(p.data() + 16, 1 << 20);
         return p;
       }},
      {"one block past the cap", [](TDataEngine& e) {
         return TRawClient::BuildPacket(e, 4999, BodyWithZeros(8, MaxLoginPacketSize - 34), 0, 0, nullptr);
       }},
      {"right at the cap", [](TDataEngine& e) {
         return TRawClient::BuildPacket(e, 4999, BodyWithZeros(8, MaxLoginPacketSize - 42), 0, 0, nullptr);
       }, true},
      {"inflated to just under the cap", [](TDataEngine& e) {
         return TRawClient::BuildPacket(e, 4999, BodyWithZeros(8, MaxLoginPacketSize - 43), 6, 6, nullptr);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestServer server;
    TRawClient client(server.Engine, server.Port());
    client.SendRaw(c.packet(server.Engine));
    if (c.served) {
      TRemotePacket reply;
      ASSERT_TRUE(client.Read(reply));
      EXPECT_EQ(reply.GetCode(), ZDB_REMOTEINVREQUEST);
      client.Socket.Close();
    } else {
      EXPECT_TRUE(client.ClosedWithoutReply());
    }
    ASSERT_TRUE(server.WaitIdle());
    EXPECT_LE(server.LargestRequestBuffer, size_t(MaxLoginPacketSize));
  }
}

TEST(ConnectionBounds, AfterLoginLargePacketsAreServedAndBuffersGrowWithWhatArrives) {
  TTestServer server;
  // The server's silence clock runs while the client compresses its 4 MB on a busy machine.
  server.ReceiveWaitMs = GenerousWaitMs;
  {
    TRawClient client(server.Engine, server.Port());
    client.Connect(42600);
    client.Send(TestReplyBody, BodyWithZeros(100, 4 << 20), 6);
    TRemotePacket reply;
    ASSERT_TRUE(client.Read(reply));
    EXPECT_EQ(reply.GetCode(), 0);
    EXPECT_EQ(reply.Header().BodyLength, 100u);
  }
  ASSERT_TRUE(server.WaitIdle());
  EXPECT_GE(server.LargestRequestBuffer, size_t(4) << 20);

  // 512 MB announced, 200 KB sent: the buffer follows the bytes.
  server.LargestRequestBuffer = 0;
  {
    TRawClient client(server.Engine, server.Port());
    client.Connect(42600);
    std::vector<Byte> packet = TRawClient::BuildPacket(server.Engine, TestReplyBody, BodyWithZeros(8, 200000), 0, 0, nullptr);
    StoreU32(packet.data() + 16, 512u << 20);
    client.SendRaw(packet);
    EXPECT_TRUE(client.Silent(300));
  }
  ASSERT_TRUE(server.WaitIdle());
  EXPECT_GE(server.LargestRequestBuffer, size_t(200000));
  EXPECT_LE(server.LargestRequestBuffer, size_t(600000));
}

TEST(ConnectionBounds, PingsDoNotStretchTheTimeToLogIn) {
  TTestServer server;
  // Logged in under the usual login time: on a busy machine its own login could outlast the short one.
  auto loggedIn = std::make_unique<TRawClient>(server.Engine, server.Port());
  loggedIn->Connect(42600);
  server.LoginTimeoutMs = 400;
  // The server's clock starts at the connect, so nothing slow in the set-up can make the close
  // look early.
  const uint64_t start = OsGetTickCount64();
  TRawClient idle(server.Engine, server.Port());
  std::vector<Byte> connect;
  TRawClient::AddB8(connect, 42600);
  TRawClient::AddB1(connect, 0);
  TRawClient::AddText(connect, "IDLE");
  TRawClient::AddB4(connect, 1);
  idle.Send(REQUEST_CONNECTPARAMS, connect);
  TRemotePacket reply;
  ASSERT_TRUE(idle.Read(reply));

  bool closed = false;
  while (!closed && OsGetTickCount64() - start < uint64_t(GenerousWaitMs)) {
    idle.Send(REQUEST_PING);
    closed = idle.ClosedWithoutReply(50);
  }
  EXPECT_TRUE(closed);
  EXPECT_GE(OsGetTickCount64() - start, 300u);
  EXPECT_TRUE(LogHas(server, "Connection closed, no login in time"));

  // The bound is for the login only: a logged-in client may stay silent longer.
  loggedIn->Send(TestReplyBody, BodySize(10));
  ASSERT_TRUE(loggedIn->Read(reply));
  EXPECT_EQ(reply.Header().BodyLength, 10u);
}

TEST(ConnectionBounds, AClientThatStopsReadingIsDisconnectedWhileOthersAreServed) {
  TTestServer server;
  // Both log in under the usual bound: a client slow between its connect and its login on a busy
  // machine is not the client that stops reading.
  TRawClient stuck(server.Engine, server.Port());
  stuck.Connect(42600);
  TRawClient other(server.Engine, server.Port());
  other.Connect(42600);
  // The send deadline is a bound of its own: the receive wait is far longer than the test waits.
  server.SendWaitMs = 300;
  server.ReceiveWaitMs = 4 * GenerousWaitMs;
  std::vector<Byte> requests;
  for (int i = 0; i < 64; ++i) {
    const std::vector<Byte> one =
        TRawClient::BuildPacket(server.Engine, TestReplyBody, BodySize(1 << 20), 0, 0, nullptr);
    requests.insert(requests.end(), one.begin(), one.end());
  }
  stuck.SendRaw(requests);
  {
    other.Send(TestReplyBody, BodySize(100));
    TRemotePacket reply;
    ASSERT_TRUE(other.Read(reply));
    EXPECT_EQ(reply.Header().BodyLength, 100u);
  }
  EXPECT_TRUE(LogHas(server, "Connection closed, the client does not read its replies"));
  // Its thread is free again though the client never closed.
  other.Socket.Close();
  EXPECT_TRUE(server.WaitIdle());
}

TEST(ConnectionBounds, PacketsThatArriveTogetherAreServedInOrder) {
  TTestServer server;
  TRawClient client(server.Engine, server.Port());
  client.Connect(42600);
  const auto packet = [&](Cardinal body, Byte level) {
    return TRawClient::BuildPacket(server.Engine, TestReplyBody, BodyWithZeros(body, 3000), level, level, nullptr);
  };
  std::vector<Byte> bytes = packet(10, 0);
  for (const std::vector<Byte>& next : {TRawClient::BuildPacket(server.Engine, REQUEST_PING, {}, 0, 0, nullptr),
                                        packet(20, 6), packet(30, 0)})
    bytes.insert(bytes.end(), next.begin(), next.end());
  // The last packet comes half now, half later.
  const size_t half = bytes.size() - 1500;
  client.SendRaw(std::vector<Byte>(bytes.begin(), bytes.begin() + half));
  TRemotePacket reply;
  for (Cardinal body : {10u, 20u}) {
    ASSERT_TRUE(client.Read(reply));
    EXPECT_EQ(reply.Header().BodyLength, body);
  }
  EXPECT_TRUE(client.Silent(100));
  client.SendRaw(std::vector<Byte>(bytes.begin() + half, bytes.end()));
  ASSERT_TRUE(client.Read(reply));
  EXPECT_EQ(reply.Header().BodyLength, 30u);
}

}  // namespace
