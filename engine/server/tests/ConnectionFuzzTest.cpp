#include <gtest/gtest.h>

#include <random>

#include "ServerTestSupport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/ByteIO.h"

using namespace servertest;

namespace {

#ifdef _WIN32
constexpr int FuzzCases = 150;  // every connection is slow under the emulator: a smoke run
#else
constexpr int FuzzCases = 2500;
#endif

// A well-formed request to start from: the test codes with a few items.
std::vector<Byte> WellFormedBody(std::mt19937& random) {
  std::vector<Byte> body;
  TRawClient::AddB4(body, 4 + random() % 3000);
  const int extra = int(random() % 4);
  for (int i = 0; i < extra; ++i) {
    std::vector<Byte> item(random() % 300);
    for (Byte& b : item) b = Byte(random() % 4);
    TRawClient::AddItem(body, item.data(), item.size());
  }
  return body;
}

std::vector<Byte> FuzzPacket(TDataEngine& engine, std::mt19937& random, TCryptoContext* cipher) {
  static const Word codes[] = {TestReplyBody,  TestSmallField, TestUseObject, TestCallback,      REQUEST_PING,
                               REQUEST_LOGIN, REQUEST_CALLBACKRESPONSE,       REQUEST_ADDPASSWORD, 4999};
  const Word code = codes[random() % std::size(codes)];
  const Byte levels[] = {0, 1, 6, 9, 32, 99, 255};
  const Byte compression = levels[random() % std::size(levels)];
  std::vector<Byte> packet = TRawClient::BuildPacket(engine, code, WellFormedBody(random), compression,
                                                     UsedCompressionLevel(compression), cipher);
  switch (random() % 9) {
    case 0:  // pure noise
      packet.resize(1 + random() % 200);
      for (Byte& b : packet) b = Byte(random());
      break;
    case 1:  // a total length of any size
      StoreU32(packet.data() + 16, random() % 3 ? Cardinal(random() % 64) : Cardinal(random()));
      break;
    case 2:  // a body length of any size
      StoreU32(packet.data() + 23, random() % 2 ? Cardinal(random() % 4096) : Cardinal(random()));
      break;
    case 3:  // a digest off by one byte
      packet[random() % 16] ^= Byte(1 + random() % 255);
      break;
    case 4:  // a compression byte that does not match the body
      packet[20] = Byte(random());
      break;
    case 5:  // cut short
      packet.resize(random() % packet.size());
      break;
    case 6:  // flipped bytes anywhere after the digest
      for (int i = 0; i < 1 + int(random() % 8); ++i) packet[16 + random() % (packet.size() - 16)] ^= Byte(random());
      break;
    case 7:  // item lengths that lie
      if (packet.size() > RemoteHeaderSize + 4) StoreU32(packet.data() + RemoteHeaderSize, Cardinal(random()));
      break;
    default:  // left whole
      break;
  }
  return packet;
}

TEST(ConnectionFuzz, RandomAndMutatedPacketsNeverHurtTheServer) {
  TTestServer server;
  // The server's usual silence bound: its clients close at once, and one that is slow between its
  // connect and its login on a busy machine is not dropped for it.
  std::mt19937 random(4101);
  for (int i = 0; i < FuzzCases; ++i) {
    SCOPED_TRACE(i);
    TRawClient client(server.Engine, server.Port());
    // Half the cases come after a connect, some on an encrypted connection.
    if (random() % 2) client.Connect(random() % 2 ? 42600 : 40800, random() % 2 == 0);
    const int packets = 1 + int(random() % 3);
    for (int p = 0; p < packets; ++p)
      client.SendRaw(FuzzPacket(server.Engine, random, client.Encrypted && client.Handshaken ? &client.Cipher : nullptr));
    client.Socket.Close();
    // A bounded number of connections in flight.
    if (i % 25 == 24) {
      ASSERT_TRUE(server.WaitIdle());
    }
  }
  ASSERT_TRUE(server.WaitIdle());
  EXPECT_LE(server.Listener.GetIdleThreadCount(), size_t(server.Listener.ThreadCacheSize));

  // A well-behaved client is served as before.
  TDataEngine clientEngine;
  TDataSession session(&clientEngine);
  session.SetRemote(true);
  session.GetLink().RemoteAddress = "127.0.0.1";
  session.GetLink().RemotePort = server.Port();
  session.GetLink().RemoteTimeout = 30;
  session.GetLink().RemoteUser = "Admin";
  session.GetLink().RemotePassword = "pw";
  session.GetLink().SetRemoteEncryption(true);
  session.GetLink().SetRemoteCompression(5);
  session.GetLink().Connect();
  session.GetLink().Login();
  TSessionLock lock(session);
  session.GetLink().SetRequestCode(TestReplyBody);
  session.GetLink().ClearRequest();
  session.GetLink().GetRequest().WriteCardinal(3000);
  session.GetLink().FinishAndExchange();
  EXPECT_EQ(session.GetLink().GetReply().ReadBytes().size(), 2996u);
}

}  // namespace
