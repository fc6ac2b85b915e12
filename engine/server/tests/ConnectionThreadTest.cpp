/*
 * Drives a running test server through a raw client and checks, down to single bytes, how a
 * connection answers, refuses, ciphers, times out and closes. Each test gets its own server;
 * clients connect at a chosen protocol version, send requests and then read the reply or see the
 * connection end. Offsets used throughout are 0 for the digest, 16 for the total length, 20 for
 * the compression byte, 21 for the code and 23 for the body length, so the body starts at 27. A
 * malformed packet ends the connection, while a request that raises an engine error leaves it open
 * for the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ServerTestSupport.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/rtl/ByteIO.h"

using namespace servertest;

namespace {

struct ConnectionFixture : ::testing::Test {
  TTestServer server;

  // Version 0 skips the connect, for tests that build the connect packet themselves or send a
  // request ahead of it.
  std::unique_ptr<TRawClient> Client(Int64 version = 42600, bool encrypted = false) {
    auto client = std::make_unique<TRawClient>(server.Engine, server.Port());
    if (version != 0) client->Connect(version, encrypted);
    return client;
  }

  // Builds the body of a TestReplyBody request. The number is the size wanted for the reply's
  // body, not for this one: BodySize(5000) still sends four bytes.
  static std::vector<Byte> BodySize(Cardinal size) {
    std::vector<Byte> body;
    TRawClient::AddB4(body, size);
    return body;
  }

  // The server's log runs on through a test, so callers either expect no entries at all or compare
  // with a count taken earlier.
  std::vector<TServerLogEntry> ErrorEntries() {
    std::vector<TServerLogEntry> result;
    for (const TServerLogEntry& e : server.Log())
      if (e.Category == ServerLogError) result.push_back(e);
    return result;
  }
};

TEST_F(ConnectionFixture, APingGetsNoReply) {
  auto client = Client();
  client->Send(REQUEST_PING);
  EXPECT_TRUE(client->Silent(200));
  client->Send(TestReplyBody, BodySize(10));
  // The next reply to arrive has to be the ten-byte one. That shows the ping left nothing queued
  // and that the connection still serves requests.
  TRemotePacket reply;
  ASSERT_TRUE(client->Read(reply));
  EXPECT_EQ(reply.Header().BodyLength, 10u);
}

// A packet is accepted under the engine's own signature digest or under that of the default
// signature; with another digest the connection ends without a word. The connect is built by hand
// because the digest must be replaced before sending.
TEST_F(ConnectionFixture, AForeignDigestClosesWithoutReply) {
  struct Case {
    const char* name;
    TMD5Digest digest;
    bool served;
  };
  const Case cases[] = {
      {"engine's own", server.Engine.GetOptions().SignatureDigest, true},
      {"default signature", MD5DigestOfString("HDPEDL_TOX"), true},
      {"another", MD5DigestOfString("something else"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = Client(0);
    std::vector<Byte> body;
    TRawClient::AddB8(body, 42600);
    TRawClient::AddB1(body, 0);
    TRawClient::AddText(body, "X");
    TRawClient::AddB4(body, 1);
    std::vector<Byte> packet = TRawClient::BuildPacket(server.Engine, REQUEST_CONNECTPARAMS, body, 0, 0, nullptr);
    // The digest fills the first 16 bytes, so this overwrites it and leaves the total length and
    // everything behind it as built.
    std::copy(c.digest.begin(), c.digest.end(), packet.begin());
    client->SendRaw(packet);
    if (c.served) {
      TRemotePacket reply;
      EXPECT_TRUE(client->Read(reply));
    } else {
      EXPECT_TRUE(client->ClosedWithoutReply());
    }
  }
}

// A request the server cannot serve, whether its code is unknown or it comes ahead of the connect,
// is answered with a failure instead of a close, and it leaves no error entry in the log.
TEST_F(ConnectionFixture, InvalidRequestsCarryTheNumbersFrom40900) {
  struct Case {
    Int64 version;  // 0: no connect at all
    Word code;
    bool numbers;
  };
  const Case cases[] = {
      {0, TestReplyBody, false},
      {0, REQUEST_LOGIN, false},
      {40800, 4999, false},
      {40900, 4999, true},
      {42600, REQUEST_CALLBACKRESPONSE, true},
  };
  for (const Case& c : cases) {
    // Codes fit in 16 bits, so the two parts cannot run together: version 40900 with code 4999
    // shows as 4090004999.
    SCOPED_TRACE(c.version * 100000 + c.code);
    auto client = Client(c.version);
    client->Send(c.code, BodySize(10));
    TRemotePacket reply;
    ASSERT_TRUE(client->Read(reply));
    EXPECT_EQ(reply.GetCode(), ZDB_REMOTEINVREQUEST);
    const TFailure failure = ReadFailure(reply, c.numbers);
    for (const String& text : failure.Texts) EXPECT_EQ(text, "");
    for (Integer n : failure.Numbers) EXPECT_EQ(n, 0);
    // Catches a reply that carries numbers behind its texts for a client too old to expect them.
    EXPECT_TRUE(reply.AtEnd());
  }
  EXPECT_TRUE(ErrorEntries().empty());
}

TEST_F(ConnectionFixture, RepliesFollowTheClientsVersionAndAskedLevel) {
  struct Case {
    Int64 version;
    Byte requestByte;  // 32: request at level 2, replies wanted at level 3
    Cardinal body;
    Byte replyByte;
  };
  // At 41100 and 42600 a reply wanted at level 3 is graded by its body: up to 16 bytes is marked
  // 30, up to 1024 is marked 31, and 1025 or more is marked 3. At 41000 the mark is a plain 3 for
  // the small and the large body alike. Where level 0 or 2 is wanted, the byte comes back
  // unchanged.
  const Case cases[] = {
      {42600, 32, 10, 30},   {42600, 32, 500, 31},  {42600, 32, 5000, 3}, {42600, 32, 16, 30},
      {42600, 32, 17, 31},   {42600, 32, 1024, 31}, {42600, 32, 1025, 3}, {42600, 0, 5000, 0},
      {42600, 3, 10, 30},    {41100, 3, 10, 30},    {41000, 32, 10, 3},   {41000, 32, 5000, 3},
      {40800, 2, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " byte " << int(c.requestByte) << " body " << c.body);
    auto client = Client(c.version);
    client->Send(TestReplyBody, BodySize(c.body), c.requestByte);
    std::vector<Byte> raw;
    ASSERT_TRUE(client->ReadRaw(raw));
    EXPECT_EQ(raw[20], c.replyByte);
    const Cardinal total = LoadU32(raw.data() + 16);
    EXPECT_EQ(total % 8, 0u);
    // 32 is the smallest multiple of eight that can hold the 27 header bytes.
    EXPECT_GE(total, 32u);
    TRemotePacket reply;
    reply.Assign(raw.data(), raw.size());
    reply.Decode(TPacketCodecSettings{});
    EXPECT_EQ(reply.Header().BodyLength, c.body);
    // The reply's body opens with a four-byte count of the bytes behind it, so a body of 500
    // yields 496.
    EXPECT_EQ(reply.ReadBytes().size(), c.body - 4);
  }
}

TEST_F(ConnectionFixture, EncryptedConnectionsCipherEverythingAfterTheConnect) {
  auto client = Client(0);
  // The connect request and its reply go in clear.
  std::vector<Byte> body;
  TRawClient::AddB8(body, 42600);
  TRawClient::AddB1(body, 1);
  TRawClient::AddText(body, "RAW");
  TRawClient::AddB4(body, 1);
  client->SendRaw(TRawClient::BuildPacket(server.Engine, REQUEST_CONNECTPARAMS, body, 0, 0, nullptr));
  std::vector<Byte> raw;
  ASSERT_TRUE(client->ReadRaw(raw));
  EXPECT_EQ(LoadU16(raw.data() + 21), 0);
  EXPECT_EQ(raw[20], 0);
  // The connect went out as a hand-built packet, so the client has not noticed that it is
  // connected. Both flags are set here, after the clear reply is in, and Send and Read cipher from
  // then on.
  client->Encrypted = true;
  client->Handshaken = true;

  std::vector<Byte> login;
  // One block of eight: length 1, the letter u, a zero password length, then zero filling. It is
  // ciphered by itself and then once more as part of the packet.
  std::vector<Byte> block(8, 0);
  block[0] = 1;
  block[1] = 'u';
  server.Engine.EncryptBuffer(client->Cipher, block.data(), 8);
  TRawClient::AddB4(login, 8);
  TRawClient::AddItem(login, block.data(), 8);
  client->Send(REQUEST_LOGIN, login);
  TRemotePacket reply;
  ASSERT_TRUE(client->Read(reply));
  ASSERT_EQ(reply.GetCode(), 0);

  // Every body length mod 8 once, each compressed and not.
  for (Cardinal size = 8; size < 24; ++size) {
    for (Byte level : {Byte(0), Byte(9)}) {
      SCOPED_TRACE(testing::Message() << "body " << size << " level " << int(level));
      client->Send(TestReplyBody, BodySize(size), level);
      ASSERT_TRUE(client->ReadRaw(raw));
      const Cardinal total = LoadU32(raw.data() + 16);
      ASSERT_EQ(total, raw.size());
      EXPECT_EQ(total % 8, 0u);
      std::vector<Byte> plain = raw;
      // Digest and total length stay in clear, so deciphering starts at 20. As the total is a
      // multiple of eight, the rest leaves four bytes over: a total of 40 leaves 20, which is two
      // groups of eight and four more. Those last bytes are why the clear tail is examined below.
      server.Engine.DecryptBuffer(client->Cipher, plain.data() + 20, Integer(total - 20));
      EXPECT_EQ(LoadU16(plain.data() + 21), 0);
      const Cardinal end = RemoteHeaderSize + LoadU32(plain.data() + 23);
      // The length in the header counts the body as it was sent, compressed or not. Decode has to
      // turn that back into the size asked for.
      EXPECT_EQ(total, PacketTotalLength(end - RemoteHeaderSize));
      // Whatever of the clear tail is padding is zeros.
      for (size_t i = std::max<size_t>(end, total - ClearPacketTail); i < total; ++i) EXPECT_EQ(raw[i], 0) << i;
      EXPECT_NE(std::vector<Byte>(raw.begin() + 20, raw.begin() + 27),
                std::vector<Byte>(plain.begin() + 20, plain.begin() + 27));
      reply.Assign(raw.data(), raw.size());
      TPacketCodecSettings settings;
      settings.Cipher = &client->Cipher;
      reply.Decode(settings);
      EXPECT_EQ(reply.Header().BodyLength, size);
    }
  }
  // A request in clear on the encrypted connection does not decode: the connection ends.
  client->Encrypted = false;
  client->Send(TestReplyBody, BodySize(100));
  EXPECT_TRUE(client->ClosedWithoutReply());
}

TEST_F(ConnectionFixture, ErrorRepliesAndTheirLog) {
  struct Case {
    Word code;
    bool logged;
  };
  // The first four codes are answered but kept out of the log; 9986 is answered and logged.
  const Case cases[] = {{ZDB_KEYORRECDELETED, false}, {ZDB_NOCURRREC, false}, {ZDB_RECNOTFOUND, false},
                        {ZDB_KEYVIOL, false},         {9986, true}};
  auto client = Client();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // One server and one client go through the whole table, so entries add up and it is the growth
    // per case that is checked.
    const size_t before = ErrorEntries().size();
    std::vector<Byte> body;
    TRawClient::AddB2(body, c.code);
    TRawClient::AddText(body, "C:\\data\\sub\\Customers.dat");
    TRawClient::AddText(body, c.logged ? "SELECT 1" : "");
    client->Send(TestEngineError, body);
    TRemotePacket reply;
    ASSERT_TRUE(client->Read(reply));
    EXPECT_EQ(reply.GetCode(), c.code);
    const TFailure failure = ReadFailure(reply, true);
    // The path sent in comes back as bare Customers, without folder and extension, whether or not
    // the error is logged.
    EXPECT_EQ(failure.Texts, (std::vector<String>{"u", "", "Customers", "", "", "detail", "", ""}));
    const auto entries = ErrorEntries();
    ASSERT_EQ(entries.size(), before + (c.logged ? 1 : 0));
    if (c.logged) {
      const TServerLogEntry& e = entries.back();
      EXPECT_EQ(e.Message.rfind("Engine error [ZDB Engine Error # 9986 ", 0), 0u) << e.Message;
      // The ending is 16 characters long: seven up to the opening bracket, eight for the statement
      // and one for the closing bracket.
      EXPECT_EQ(e.Message.substr(e.Message.size() - 16), "] SQL [SELECT 1]");
      EXPECT_EQ(e.EventType, 0);
      EXPECT_EQ(e.RequestCode, TestEngineError);
      EXPECT_EQ(e.UserName, "Test");
      EXPECT_EQ(e.ClientVersion, 42600);
      EXPECT_EQ(e.ClientAddress, "127.0.0.1");
      EXPECT_NE(e.ThreadId, 0u);
      EXPECT_NE(e.SessionId, 0u);
    }
  }
  // Anything else than an engine error.
  client->Send(TestForeignError, [] {
    std::vector<Byte> body;
    TRawClient::AddText(body, "disk on fire");
    return body;
  }());
  TRemotePacket reply;
  ASSERT_TRUE(client->Read(reply));
  // An exception of another kind has no engine code to pass on, so the reply takes a general one.
  // Its message lands in the sixth text, the place that held "detail" in the cases above.
  EXPECT_EQ(reply.GetCode(), ZDB_REMOTEUNKNOWN);
  const TFailure failure = ReadFailure(reply, true);
  EXPECT_EQ(failure.Texts, (std::vector<String>{"", "", "", "", "", "disk on fire", "", ""}));
  EXPECT_EQ(ErrorEntries().back().Message, "Engine error [disk on fire]");
}

TEST_F(ConnectionFixture, AnOldClientGetsEightTextsOnly) {
  auto client = Client(40800);
  std::vector<Byte> body;
  TRawClient::AddText(body, "x");
  client->Send(TestForeignError, body);
  TRemotePacket reply;
  ASSERT_TRUE(client->Read(reply));
  // Reading without numbers must use up the reply, so numbers sent behind the texts would fail the
  // check that follows.
  ReadFailure(reply, false);
  EXPECT_TRUE(reply.AtEnd());
}

TEST_F(ConnectionFixture, ValuesAreReadOnlyWhereTheyFit) {
  auto client = Client();
  struct Case {
    size_t length;
    Word code;
  };
  // The receiving field takes eight bytes: eight fit, nine are refused and an empty value passes.
  // The cases share a connection, which shows that a refused value does not end it.
  for (const Case& c : {Case{8, 0}, Case{9, ZDB_UNCOMPRESS}, Case{0, 0}}) {
    std::vector<Byte> body;
    const std::vector<Byte> value(c.length, 7);
    TRawClient::AddItem(body, value.data(), value.size());
    client->Send(TestSmallField, body);
    TRemotePacket reply;
    ASSERT_TRUE(client->Read(reply));
    EXPECT_EQ(reply.GetCode(), c.code) << c.length;
  }
  // A value missing altogether.
  client->Send(TestSmallField);
  TRemotePacket reply;
  ASSERT_TRUE(client->Read(reply));
  EXPECT_EQ(reply.GetCode(), ZDB_UNCOMPRESS);
}

TEST_F(ConnectionFixture, HandlesBelongToTheirSession) {
  auto mine = Client();
  auto other = Client();
  mine->Send(TestNewObject);
  TRemotePacket reply;
  ASSERT_TRUE(mine->Read(reply));
  const Cardinal handle = reply.ReadCardinal();
  struct Case {
    TRawClient* client;
    Cardinal handle;
    Word code;
  };
  // A handle counts in the session that obtained it. The same number from the other client is
  // refused exactly like zero or a number far out of range.
  const Case cases[] = {{mine.get(), handle, 0},
                        {other.get(), handle, ZDB_REMOTEINVREQUEST},
                        {mine.get(), 0, ZDB_REMOTEINVREQUEST},
                        {mine.get(), 0x7FFFFFF0, ZDB_REMOTEINVREQUEST}};
  for (const Case& c : cases) {
    std::vector<Byte> body;
    TRawClient::AddB4(body, c.handle);
    c.client->Send(TestUseObject, body);
    ASSERT_TRUE(c.client->Read(reply));
    EXPECT_EQ(reply.GetCode(), c.code) << c.handle;
  }
}

TEST_F(ConnectionFixture, SilenceLongerThanTheTimeOutCloses) {
  // Logged in under the usual bound, then one request under the short one, after which the short
  // one counts: a client slow between its connect and its login on a busy machine is no silence.
  const Integer usual = server.ReceiveWaitMs;
  // Puts the usual bound back first, so the second client does not have to connect and log in
  // under the 200 ms left behind by the first.
  const auto loggedIn = [&] {
    server.ReceiveWaitMs = usual;
    auto client = Client();
    server.ReceiveWaitMs = 200;
    client->Send(TestReplyBody, BodySize(10));
    TRemotePacket reply;
    EXPECT_TRUE(client->Read(reply));
    return client;
  };
  auto client = loggedIn();
  EXPECT_TRUE(client->ClosedWithoutReply());

  // A packet that stops halfway is dropped the same way.
  auto stalled = loggedIn();
  std::vector<Byte> packet = TRawClient::BuildPacket(server.Engine, TestReplyBody, BodySize(10), 0, 0, nullptr);
  // The header still promises the full length, so the server waits for three bytes that never come
  // until its bound runs out.
  packet.resize(packet.size() - 3);
  stalled->SendRaw(packet);
  EXPECT_TRUE(stalled->ClosedWithoutReply());
}

TEST_F(ConnectionFixture, AHeaderSplitIntoSingleBytesIsServed) {
  auto client = Client();
  const std::vector<Byte> packet =
      TRawClient::BuildPacket(server.Engine, TestReplyBody, BodySize(40), 0, 0, nullptr);
  for (size_t i = 0; i < packet.size(); ++i) {
    client->SendRaw({packet[i]});
    // The pauses spread the header over many arrivals, so the server has to gather it piece by
    // piece. The body bytes follow without a pause.
    if (i < RemoteHeaderSize) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  TRemotePacket reply;
  ASSERT_TRUE(client->Read(reply));
  EXPECT_EQ(reply.Header().BodyLength, 40u);
}

TEST_F(ConnectionFixture, BadPacketsCloseTheConnection) {
  struct Case {
    const char* name;
    std::function<void(std::vector<Byte>&)> spoil;
  };
  // Each case spoils one field of an otherwise valid packet. 26 is one short of the 27 header
  // bytes, 1000 exceeds the four body bytes present, and a 5 at offset 20 marks a plain body as
  // compressed. 0xFFFFFFF0 is a multiple of eight, so its size is what is wrong with it.
  const Case cases[] = {
      {"total below the header", [](std::vector<Byte>& p) { StoreU32(p.data() + 16, 26); }},
      {"body longer than the packet", [](std::vector<Byte>& p) { StoreU32(p.data() + 23, 1000); }},
      {"compressed body that does not inflate", [](std::vector<Byte>& p) { p[20] = 5; }},
      {"total beyond any packet", [](std::vector<Byte>& p) { StoreU32(p.data() + 16, 0xFFFFFFF0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client per case, because the previous case ended its connection.
    auto client = Client();
    std::vector<Byte> packet = TRawClient::BuildPacket(server.Engine, TestReplyBody, BodySize(40), 0, 0, nullptr);
    c.spoil(packet);
    client->SendRaw(packet);
    EXPECT_TRUE(client->ClosedWithoutReply());
  }
}

}  // namespace
