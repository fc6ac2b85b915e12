#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "engine/core/testsupport/FakeRemoteServer.h"
#include "engine/core/net/RemoteTransport.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/os/OsCallCounts.h"
#include "platform/rtl/ByteIO.h"
#include "engine/core/testsupport/EngineErrorCode.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace {

// A request code the fake answers through the test's script.
constexpr Word REQUEST_PROBE = REQUEST_GETUPTIME;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct TransportFixture : ::testing::Test {
  TDataEngine engine;
  TFakeRemoteServer server{engine};
  TDataSession session{&engine};

  TransportFixture() {
    session.SetRemote(true);
    session.GetLink().RemoteAddress = "127.0.0.1";
    session.GetLink().RemotePort = server.Port();
    session.GetLink().RemoteTimeout = 1;
    session.GetLink().SetTimeoutPeriod(250);
    session.GetLink().RemoteUser = "admin";
    session.GetLink().RemotePassword = "secret";
  }

  // Answers REQUEST_PROBE with `probe`, everything else as usual.
  void Script(std::function<void(TFakeConnection&, TRemotePacket&)> probe) {
    server.SetHandler([this, probe](TFakeConnection& c, TRemotePacket& request) {
      if (request.GetCode() == REQUEST_PROBE)
        probe(c, request);
      else
        server.Answer(c, request);
    });
  }

  // The standard exchange with one item each way.
  Int64 Probe() {
    TSessionLock lock(session);
    session.GetLink().EnsureConnected();
    session.GetLink().SetRequestCode(REQUEST_PROBE);
    session.GetLink().ClearRequest();
    session.GetLink().GetRequest().WriteText("probe");
    session.GetLink().FinishAndExchange();
    return session.GetLink().GetReply().ReadInt64();
  }

  // For tests whose peer always answers: a busy machine must not turn a slow reply into a time-out.
  // The short period of the fixture would win over the time-out: it goes too.
  void Patient() {
    session.GetLink().RemoteTimeout = 30;
    session.GetLink().SetTimeoutPeriod(0);
  }

  // Sends the probe and waits once, without the retry of the standard exchange.
  void PostAndWait() {
    TSessionLock lock(session);
    session.GetLink().SetRequestCode(REQUEST_PROBE);
    session.GetLink().ClearRequest();
    session.GetLink().FinishRequest();
    session.GetLink().PostRequest();
    Word kind = 0;
    session.GetLink().WaitReply(kind);
  }
};

TEST_F(TransportFixture, ConnectIdentifiesTheClient) {
  Patient();
  struct Case {
    Int64 serverVersion;
    Cardinal connectValue;
  };
  session.GetLink().SetRemoteEncryption(true);
  for (const Case c : {Case{42600, 3}, Case{42200, 0}}) {
    server.Version = c.serverVersion;
    session.GetLink().Connect();
    EXPECT_TRUE(session.GetLink().Connected);
    EXPECT_EQ(session.GetLink().SessionId, 77u);
    EXPECT_EQ(session.GetLink().ServerVersion, c.serverVersion);
    EXPECT_EQ(session.GetLink().ServerConnectValue, c.connectValue);
    session.GetLink().Disconnect();
  }
  const TFakeRequest connect = server.Requests().at(0);
  ASSERT_EQ(connect.Code, REQUEST_CONNECTPARAMS);
  ASSERT_EQ(connect.Items.size(), 4u);
  EXPECT_EQ(connect.Items[0], ItemB8(42600));
  EXPECT_EQ(connect.Items[1], ItemB1(1));
  const String name(connect.Items[2].begin(), connect.Items[2].end());
  EXPECT_EQ(name, GetRemoteClientName());
  EXPECT_EQ(connect.Items[3], ItemB4(RemoteClientTag));
  // The handshake travels in clear even when the session encrypts.
  EXPECT_EQ(LoadU16(connect.Raw.data() + 21), REQUEST_CONNECTPARAMS);
}

TEST_F(TransportFixture, ConnectFailures) {
  Patient();
  // A refusal is the server's code; nothing listening is 11280.
  server.SetHandler([](TFakeConnection& c, TRemotePacket&) { c.Failure(ZDB_REMOTEADDRESSBLOCK); });
  EXPECT_EQ(EngineErrorCodeOf([&] { session.GetLink().Connect(); }), ZDB_REMOTEADDRESSBLOCK);
  EXPECT_FALSE(session.GetLink().Connected);

  OsSocket closed;
  closed.Listen("127.0.0.1", 0);
  session.GetLink().RemotePort = closed.GetLocalPort();
  closed.Close();
  EXPECT_EQ(EngineErrorCodeOf([&] { session.GetLink().Connect(); }), ZDB_REMOTECONNECT);
  session.GetLink().RemoteAddress.clear();
  EXPECT_EQ(EngineErrorCodeOf([&] { session.GetLink().Connect(); }), ZDB_REMOTECONNECT);
  EXPECT_FALSE(session.GetLink().Connected);
}

TEST_F(TransportFixture, LoginSendsEncipheredCredentials) {
  for (bool encrypt : {false, true}) {
    TDataSession s(&engine);
    s.SetRemote(true);
    s.GetLink().RemotePort = server.Port();
    s.GetLink().SetRemoteEncryption(encrypt);
    s.GetLink().SetRemoteEncryptionPassword("pass phrase");
    server.EncryptionPassword = "pass phrase";
    s.GetLink().RemoteUser = "Administrator";
    s.GetLink().RemotePassword = "a longer password";
    s.GetLink().Connect();
    s.GetLink().Login();
    EXPECT_TRUE(s.GetLink().LoggedIn);
    EXPECT_EQ(server.LoginUser(), "Administrator");
    EXPECT_EQ(server.LoginPassword(), "a longer password");
    const TFakeRequest login = server.Requests().back();
    ASSERT_EQ(login.Code, REQUEST_LOGIN);
    ASSERT_EQ(login.Items.size(), 2u);
    EXPECT_EQ(login.Items[0], ItemB4(32));  // 13 + 17 + 2 rounded up to 32
    EXPECT_EQ(login.Items[1].size(), 32u);
    // Enciphered even when packets are not: no clear text of the password anywhere.
    const String raw(login.Raw.begin(), login.Raw.end());
    EXPECT_EQ(raw.find("longer"), String::npos);
    s.GetLink().Logout();
    EXPECT_FALSE(s.GetLink().Connected);
    EXPECT_TRUE(server.WaitFor(REQUEST_LOGOUT));
  }
}

TEST_F(TransportFixture, LoginRefusedThreeTimes) {
  Patient();
  server.RefuseLogins = 5;
  int asked = 0;
  session.GetLink().SetLoginHandler([&](String& user, String& password) {
    ++asked;
    EXPECT_TRUE(user.empty());  // the refused credentials were cleared
    user = "admin";
    password = "wrong";
    return true;
  });
  session.GetLink().Connect();
  EXPECT_EQ(EngineErrorCodeOf([&] { session.GetLink().Login(); }), ZDB_REMOTEINVLOGIN);
  EXPECT_EQ(server.Count(REQUEST_LOGIN), 3);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(session.GetLink().Connected);
  EXPECT_FALSE(session.GetLink().LoggedIn);

  // No credentials and no handler: refused before anything is sent.
  TDataSession bare(&engine);
  bare.SetRemote(true);
  bare.GetLink().RemotePort = server.Port();
  bare.GetLink().Connect();
  EXPECT_EQ(EngineErrorCodeOf([&] { bare.GetLink().Login(); }), ZDB_REMOTEINVLOGIN);
  EXPECT_EQ(server.Count(REQUEST_LOGIN), 3);
}

TEST_F(TransportFixture, LargeBodiesMoveInChunks) {
  Patient();
  std::vector<Byte> sentBody(200000), replyBody(150000);
  for (size_t i = 0; i < sentBody.size(); ++i) sentBody[i] = Byte(i * 7);
  for (size_t i = 0; i < replyBody.size(); ++i) replyBody[i] = Byte(i * 13);
  Script([&](TFakeConnection& c, TRemotePacket&) {
    c.Reply(0, [&](TRemotePacket& p) { p.WriteValue(replyBody.data(), Cardinal(replyBody.size())); });
  });
  session.SetProgressSteps(200);  // report every piece
  std::vector<Integer> sendReports, receiveReports;
  session.GetLink().SetSendProgressHandler([&](Integer bytes, Integer) { sendReports.push_back(bytes); });
  session.GetLink().SetReceiveProgressHandler([&](Integer bytes, Integer) { receiveReports.push_back(bytes); });
  session.GetLink().Connect();
  sendReports.clear();
  receiveReports.clear();
  {
    TSessionLock lock(session);
    session.GetLink().SetRequestCode(REQUEST_PROBE);
    session.GetLink().ClearRequest();
    session.GetLink().WriteValue(sentBody.data(), Cardinal(sentBody.size()));
    session.GetLink().FinishAndExchange();
    EXPECT_EQ(session.GetLink().GetReply().ReadBytes(), replyBody);
  }
  const TFakeRequest seen = server.Requests().back();
  ASSERT_EQ(seen.Items.size(), 1u);
  EXPECT_EQ(seen.Items[0], sentBody);
  const Integer total = Integer(PacketTotalLength(200004));
  // The final report repeats the last piece at 100 percent.
  EXPECT_EQ(sendReports, (std::vector<Integer>{0, 65536, 131072, 196608, total, total}));
  ASSERT_GE(receiveReports.size(), 4u);
  EXPECT_EQ(receiveReports.front(), 0);
  EXPECT_EQ(receiveReports.back(), Integer(PacketTotalLength(150004)));
  // Every receive moves at most 65,536 bytes; the first report covers the receive that brought the
  // header and the one after it.
  EXPECT_LE(receiveReports[1], 2 * 65536);
  for (size_t i = 2; i < receiveReports.size(); ++i) EXPECT_LE(receiveReports[i] - receiveReports[i - 1], 65536);
}

TEST_F(TransportFixture, ReplyTimeouts) {
  Script([](TFakeConnection&, TRemotePacket&) {});  // never answers
  session.GetLink().Connect();
  // No handler: the connection is dropped with 11276.
  EXPECT_EQ(EngineErrorCodeOf([&] { PostAndWait(); }), ZDB_REMOTECOMMLOST);
  EXPECT_FALSE(session.GetLink().Connected);

  // A handler that declines ends silently.
  int asked = 0;
  session.GetLink().SetTimeoutHandler([&](bool& stay) {
    ++asked;
    stay = false;
  });
  session.GetLink().Connect();
  EXPECT_THROW(PostAndWait(), EAbort);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(session.GetLink().Connected);

  // A handler that keeps waiting waits again, and the late reply is taken. The server answers
  // only once the client has been asked, so the question comes exactly once.
  std::atomic<bool> timedOut{false};
  Script([&](TFakeConnection& c, TRemotePacket&) {
    WaitUntil([&] { return timedOut.load(); });
    c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(5); });
  });
  asked = 0;
  session.GetLink().SetTimeoutPeriod(100);
  session.GetLink().SetTimeoutHandler([&](bool& stay) {
    ++asked;
    stay = true;
    session.GetLink().SetTimeoutPeriod(5000);
    timedOut = true;
  });
  session.GetLink().Connect();
  EXPECT_EQ(Probe(), 5);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(session.GetLink().Connected);
}

TEST_F(TransportFixture, WaitWithoutAConnectionFailsInsteadOfWaitingForever) {
  // A handler that always keeps waiting must not spin on a socket that is gone.
  int asked = 0;
  session.GetLink().SetTimeoutHandler([&](bool& stay) {
    ++asked;
    stay = true;
  });
  EXPECT_EQ(session.GetLink().ReceiveResponse(), 2);
  Word kind = 0;
  EXPECT_EQ(EngineErrorCodeOf([&] { session.GetLink().WaitReply(kind); }), ZDB_REMOTECOMMLOST);
  EXPECT_EQ(asked, 0);
}

TEST_F(TransportFixture, StalledOrSplitHeaderAndBody) {
  TRemotePacket reply;
  reply.SetCode(0);
  reply.Clear();
  reply.WriteInt64(9);
  reply.WriteText(String(100, 'x'));
  TPacketCodecSettings settings;
  settings.Digest = engine.GetOptions().SignatureDigest;
  reply.Finish(settings);
  const std::vector<Byte> bytes(reply.Data(), reply.Data() + reply.Length());

  // Header and body arriving in small pieces are put together.
  Script([&](TFakeConnection& c, TRemotePacket&) {
    const size_t cuts[] = {0, 7, 18, 25, 60, bytes.size()};
    for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
      c.SendRaw(bytes.data() + cuts[i], cuts[i + 1] - cuts[i]);
      Sleep(30);
    }
  });
  Patient();
  session.GetLink().Connect();
  EXPECT_EQ(Probe(), 9);

  // A reply that stops halfway, in the header or in the body, times out like a silent one.
  session.GetLink().RemoteTimeout = 1;
  session.GetLink().SetTimeoutPeriod(250);
  for (size_t cut : {size_t(10), size_t(18), size_t(40)}) {
    Script([&](TFakeConnection& c, TRemotePacket&) { c.SendRaw(bytes.data(), cut); });
    session.GetLink().SetTimeoutHandler(nullptr);
    EXPECT_EQ(EngineErrorCodeOf([&] { PostAndWait(); }), ZDB_REMOTECOMMLOST) << cut;
    EXPECT_FALSE(session.GetLink().Connected);
    session.GetLink().SetTimeoutHandler([](bool& stay) { stay = false; });
    session.GetLink().Connect();
    EXPECT_THROW(PostAndWait(), EAbort) << cut;
    session.GetLink().Connect();
  }
}

TEST_F(TransportFixture, MalformedRepliesDropTheConnection) {
  auto header = [&](const TMD5Digest& digest, Cardinal total, Cardinal body) {
    std::vector<Byte> b(64, 0);
    std::memcpy(b.data(), digest.data(), 16);
    StoreU32(b.data() + 16, total);
    StoreU16(b.data() + 21, 0);
    StoreU32(b.data() + 23, body);
    return b;
  };
  Patient();
  const TMD5Digest good = engine.GetOptions().SignatureDigest;
  const TMD5Digest bad = MD5DigestOfString("other");
  const std::vector<std::vector<Byte>> replies = {
      header(bad, 32, 0),            // foreign digest
      header(good, 20, 0),           // shorter than a header
      header(good, 33, 0),           // not a multiple of 8
      header(good, 40, 100),         // body longer than the packet
      header(good, 0xFFFFFFF8u, 0),  // beyond any sane packet
  };
  session.GetLink().Connect();
  for (size_t i = 0; i < replies.size(); ++i) {
    Script([&](TFakeConnection& c, TRemotePacket&) { 
      c.SendRaw(replies[i].data(), std::min<size_t>(LoadU32(replies[i].data() + 16), 64));
    });
    EXPECT_EQ(EngineErrorCodeOf([&] { PostAndWait(); }), ZDB_REMOTECOMMLOST) << i;
    EXPECT_FALSE(session.GetLink().Connected);
    session.GetLink().Connect();
  }
  // The engine's default signature is always accepted.
  engine.SetSignature("another signature");
  Script([&](TFakeConnection& c, TRemotePacket&) {
    TRemotePacket r;
    r.SetCode(0);
    r.Clear();
    r.WriteInt64(4);
    TPacketCodecSettings s;
    s.Digest = MD5DigestOfString("HDPEDL_TOX");
    r.Finish(s);
    c.SendRaw(r.Data(), r.Length());
  });
  EXPECT_EQ(Probe(), 4);
}

TEST_F(TransportFixture, CallbacksAreAnsweredWhileTheWaitGoesOn) {
  Patient();
  std::vector<Byte> answers;
  Script([&](TFakeConnection& c, TRemotePacket&) {
    TRemotePacket answer;
    TFakeRequest seen;
    c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(0); });
    if (!c.ReadRequest(answer, seen) || seen.Code != REQUEST_CALLBACKRESPONSE) return;
    answers.push_back(answer.ReadByte());
    c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) {
      p.WriteWord(7);
      p.WriteText("Step one");
      p.WriteWord(40);
      p.WriteBool(false);
    });
    if (!c.ReadRequest(answer, seen) || seen.Code != REQUEST_CALLBACKRESPONSE) return;
    answers.push_back(answer.ReadByte());
    c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(11); });
  });
  session.SetPasswordHandler([] { return true; });
  String status;
  Word percent = 0;
  session.SetProcedureProgressHandler([&](const String& s, Word p, bool& abort) {
    status = s;
    percent = p;
    abort = true;
  });
  session.GetLink().SetRemoteEncryption(true);
  session.GetLink().Connect();
  EXPECT_EQ(Probe(), 11);
  EXPECT_EQ(answers, (std::vector<Byte>{1, 1}));
  EXPECT_EQ(status, "Step one");
  EXPECT_EQ(percent, 40);
  // The request, not the last answer, is what the session remembers.
  EXPECT_EQ(LoadU16(session.GetLink().GetLastRequestHeader().data() + 21), REQUEST_PROBE);

  // Other kinds go back to the caller with the reply in place.
  Script([](TFakeConnection& c, TRemotePacket&) {
    c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) {
      p.WriteWord(4);
      p.WriteText("Copying");
    });
  });
  TSessionLock lock(session);
  session.GetLink().SetRequestCode(REQUEST_PROBE);
  session.GetLink().ClearRequest();
  session.GetLink().FinishRequest();
  Word kind = 0;
  session.GetLink().SendAndReceive(kind);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(session.GetLink().GetReplyCode(), ZDB_REMOTECALLBACK);
  EXPECT_EQ(session.GetLink().GetReply().ReadText(), "Copying");
}

TEST_F(TransportFixture, EachReplyTakesOneReceiveAndNoWait) {
  Patient();
  Script([](TFakeConnection& c, TRemotePacket&) { c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(5); }); });
  session.GetLink().Connect();
  session.GetLink().Login();
  ASSERT_EQ(Probe(), 5);  // the receive time-out is set on the socket once
  constexpr uint64_t exchanges = 20;
  const OsSocketCalls before = OsGetThreadSocketCalls();
  for (uint64_t i = 0; i < exchanges; ++i) ASSERT_EQ(Probe(), 5);
  const OsSocketCalls used = OsGetThreadSocketCalls() - before;
  EXPECT_EQ(used.Sends, exchanges);
  EXPECT_EQ(used.Receives, exchanges);
#ifdef _WIN32
  // Windows keeps no time-out on the handle: a wait goes before each send and each receive.
  EXPECT_EQ(used.Waits, 2 * exchanges);
#else
  EXPECT_EQ(used.Waits, 0u);
#endif
  EXPECT_EQ(used.Settings, 0u);
}

TEST_F(TransportFixture, BytesBehindAReplyStartTheNextOne) {
  Patient();
  // An unanswered callback and the final reply in one piece: one receive takes both.
  Script([](TFakeConnection& c, TRemotePacket&) {
    TPacketCodecSettings s;
    s.Digest = c.Server.Engine.GetOptions().SignatureDigest;
    std::vector<Byte> both;
    for (const Word code : {ZDB_REMOTECALLBACK, Word(0)}) {
      TRemotePacket r;
      r.SetCode(code);
      r.Clear();
      if (code != 0) r.WriteWord(4);
      r.WriteInt64(code == 0 ? 31 : 0);
      r.Finish(s);
      both.insert(both.end(), r.Data(), r.Data() + r.Length());
    }
    c.SendRaw(both.data(), both.size());
  });
  session.GetLink().Connect();
  session.GetLink().Login();
  TSessionLock lock(session);
  session.GetLink().SetRequestCode(REQUEST_PROBE);
  session.GetLink().ClearRequest();
  session.GetLink().FinishRequest();
  Word kind = 0;
  session.GetLink().SendAndReceive(kind);
  EXPECT_EQ(kind, 4);
  session.GetLink().WaitReply(kind);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(session.GetLink().GetReplyCode(), 0);
  EXPECT_EQ(session.GetLink().GetReply().ReadInt64(), 31);
}

TEST_F(TransportFixture, DroppedConnectionIsRetriedOnceOverAReconnection) {
  Patient();
  // The first probe is dropped after a callback, so the retry must resend the probe itself.
  int probes = 0;
  Script([&](TFakeConnection& c, TRemotePacket&) {
    if (++probes == 1) {
      c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(0); });
      TRemotePacket answer;
      TFakeRequest seen;
      c.ReadRequest(answer, seen);
      c.Close();
      return;
    }
    c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(21); });
  });
  session.GetLink().SetRemoteEncryption(true);
  session.GetLink().Connect();
  session.GetLink().Login();
  EXPECT_EQ(Probe(), 21);
  EXPECT_EQ(server.Count(REQUEST_RECONNECT), 1);
  EXPECT_EQ(server.Connections(), 2);
  std::vector<TFakeRequest> probeRequests;
  TFakeRequest reconnect;
  for (const TFakeRequest& r : server.Requests()) {
    if (r.Code == REQUEST_PROBE) probeRequests.push_back(r);
    if (r.Code == REQUEST_RECONNECT) reconnect = r;
  }
  ASSERT_EQ(probeRequests.size(), 2u);
  EXPECT_EQ(probeRequests[0].Raw, probeRequests[1].Raw);
  ASSERT_EQ(reconnect.Items.size(), 5u);
  EXPECT_EQ(reconnect.Items[0], ItemB8(42600));
  EXPECT_EQ(reconnect.Items[1], ItemB4(77));
  EXPECT_EQ(reconnect.Items[2], ItemB1(1));
  EXPECT_EQ(reconnect.Items[3], ItemText(GetRemoteClientName()));
  EXPECT_EQ(reconnect.Items[4], ItemB4(RemoteClientTag));

  // A server that drops the request again: the failure reaches the caller after one retry.
  Script([](TFakeConnection& c, TRemotePacket&) { c.Close(); });
  EXPECT_EQ(EngineErrorCodeOf([&] { Probe(); }), ZDB_REMOTECOMMLOST);
  EXPECT_EQ(server.Count(REQUEST_RECONNECT), 2);
}

TEST_F(TransportFixture, ReconnectHandlerDecides) {
  Patient();
  Script([](TFakeConnection& c, TRemotePacket&) { c.Close(); });
  int asked = 0;
  session.GetLink().SetReconnectHandler([&](bool& doContinue, bool& stopAsking) {
    ++asked;
    doContinue = false;
    stopAsking = true;
  });
  session.GetLink().Connect();
  EXPECT_THROW(Probe(), EAbort);
  // Declined with stop asking: later reconnections end silently without asking.
  EXPECT_THROW(Probe(), EAbort);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(server.Count(REQUEST_RECONNECT), 0);

  // A server that no longer knows the session refuses the reconnection.
  server.SetHandler([this](TFakeConnection& c, TRemotePacket& request) {
    if (request.GetCode() == REQUEST_RECONNECT)
      c.Failure(ZDB_REMOTECONNECT);
    else if (request.GetCode() == REQUEST_PROBE)
      c.Close();
    else
      server.Answer(c, request);
  });
  session.GetLink().SetReconnectHandler(nullptr);
  session.GetLink().Connect();
  EXPECT_EQ(EngineErrorCodeOf([&] { Probe(); }), ZDB_REMOTECONNECT);
  EXPECT_FALSE(session.GetLink().Connected);
}

TEST_F(TransportFixture, TraceRecordsTheExchange) {
  Patient();
  std::vector<TRemoteTraceRecord> records;
  session.GetLink().RemoteTrace = true;
  session.GetLink().SetTraceHandler([&](const TRemoteTraceRecord& r) { records.push_back(r); });
  session.GetLink().Connect();
  session.GetLink().Login();
  session.GetLink().Logout();
  std::vector<Byte> kinds;
  for (const TRemoteTraceRecord& r : records) {
    kinds.push_back(r.Kind);
    EXPECT_EQ(r.User.find("secret"), String::npos);
    EXPECT_EQ(r.Port, Integer(server.Port()));
  }
  EXPECT_EQ(kinds, (std::vector<Byte>{0, 3, 4, 3, 4, 3, 2}));
  EXPECT_EQ(records[3].RequestCode, REQUEST_LOGIN);
  EXPECT_EQ(records[3].RequestName, "REQUEST_LOGIN");
  EXPECT_EQ(records[3].RequestSize, PacketTotalLength(4 + 4 + 4 + 16));
  EXPECT_EQ(records[4].ReplyName, "ZDB_NONE");
  EXPECT_EQ(records[4].ReplySize, RemoteHeaderSize);

  // A failing trace handler changes nothing.
  session.GetLink().SetTraceHandler([](const TRemoteTraceRecord&) { throw Exception("trace"); });
  EXPECT_NO_THROW(session.GetLink().Connect());
}

// --- a misbehaving server ------------------------------------------------------------------------

// Callbacks of kind 7 until the client answers "abort" (or a bound is reached), then `after`.
[[maybe_unused]] void ProgressUntilAbort(TFakeConnection& c, int pauseMs, int bound, const std::function<void()>& after) {
  for (int i = 0; i < bound; ++i) {
    c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) {
      p.WriteWord(7);
      p.WriteText("Working");
      p.WriteWord(50);
      p.WriteBool(false);
    });
    TRemotePacket answer;
    TFakeRequest seen;
    if (!c.ReadRequest(answer, seen) || seen.Code != REQUEST_CALLBACKRESPONSE) return;
    if (answer.ReadByte() != 0) break;
    if (pauseMs) Sleep(pauseMs);
  }
  after();
}

TEST_F(TransportFixture, UnservedCallbackLeavesNoReplyBehind) {
  Patient();
  // The server sends a callback this exchange does not serve and queues its real reply after it.
  int probes = 0;
  Script([&](TFakeConnection& c, TRemotePacket&) {
    const int n = ++probes;
    if (n == 1) {
      c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(5); });
      c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(100); });
      return;
    }
    c.Reply(0, [n](TRemotePacket& p) { p.WriteInt64(n); });
  });
  session.GetLink().Connect();
  session.GetLink().Login();
  EXPECT_EQ(EngineErrorCodeOf([&] { Probe(); }), ZDB_REMOTECALLBACK);
  EXPECT_FALSE(session.GetLink().Connected);
  // Every later exchange reads its own answer.
  EXPECT_EQ(Probe(), 2);
  EXPECT_EQ(Probe(), 3);
  EXPECT_EQ(Probe(), 4);
  EXPECT_EQ(server.Count(REQUEST_RECONNECT), 1);
}

// Real-time streams against a misbehaving server: the native tree runs them.
#ifndef _WIN32
TEST_F(TransportFixture, ProgressKeepsALongOperationAliveAndItsAbortEndsIt) {
  session.GetLink().SetTimeoutPeriod(3000);
  // Progress every tenth of a period for more than two periods, then the answer: longer than
  // one reply may take, with room to spare in every single wait on a busy machine.
  Script([&](TFakeConnection& c, TRemotePacket&) {
    ProgressUntilAbort(c, 300, 22, [&] { c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(8); }); });
  });
  int reports = 0;
  session.SetProcedureProgressHandler([&](const String&, Word, bool&) { ++reports; });
  session.GetLink().Connect();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Probe(), 8);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * 3000));
  EXPECT_EQ(reports, 22);
  EXPECT_EQ(server.Count(REQUEST_RECONNECT), 0);

  // An endless stream of progress ends when the handler asks to abort.
  std::atomic<int> served{0};
  Script([&](TFakeConnection& c, TRemotePacket&) {
    ProgressUntilAbort(c, 0, 100000, [&] {
      ++served;
      c.Failure(ZDB_REMOTECALLBACKERR);
    });
  });
  reports = 0;
  session.SetProcedureProgressHandler([&](const String&, Word, bool& abort) { abort = ++reports == 200; });
  EXPECT_EQ(EngineErrorCodeOf([&] { Probe(); }), ZDB_REMOTECALLBACKERR);
  EXPECT_EQ(reports, 200);
  EXPECT_EQ(served, 1);
}

TEST_F(TransportFixture, EndlessPasswordQuestionsEndTheExchange) {
  Patient();
  std::atomic<int> asked{0};
  Script([&](TFakeConnection& c, TRemotePacket&) {
    for (int i = 0; i < 1000; ++i) {
      c.Reply(ZDB_REMOTECALLBACK, [](TRemotePacket& p) { p.WriteWord(0); });
      TRemotePacket answer;
      TFakeRequest seen;
      if (!c.ReadRequest(answer, seen, GenerousWaitMs) || seen.Code != REQUEST_CALLBACKRESPONSE) return;
    }
  });
  session.SetPasswordHandler([&] {
    ++asked;
    return true;
  });
  session.GetLink().Connect();
  EXPECT_EQ(EngineErrorCodeOf([&] { Probe(); }), ZDB_REMOTECOMMLOST);
  // The first attempt and its one retry each answer at most the limit.
  EXPECT_EQ(asked, 2 * MaxPasswordCallbacks);
}

TEST_F(TransportFixture, ADrippedReplyTimesOut) {
  session.GetLink().SetTimeoutPeriod(250);
  TRemotePacket reply;
  reply.SetCode(0);
  reply.Clear();
  reply.WriteInt64(6);
  TPacketCodecSettings settings;
  settings.Digest = engine.GetOptions().SignatureDigest;
  reply.Finish(settings);
  const std::vector<Byte> bytes(reply.Data(), reply.Data() + reply.Length());
  std::atomic<bool> stop{false}, finished{false};
  // One byte every 60 ms: each wait is short of the period, the whole reply takes 2.4 s.
  Script([&](TFakeConnection& c, TRemotePacket&) {
    for (size_t i = 0; i < bytes.size() && !stop && c.IsOpen(); ++i) {
      c.SendRaw(&bytes[i], 1);
      Sleep(60);
    }
    finished = true;
  });
  session.GetLink().Connect();
  const auto start = std::chrono::steady_clock::now();
  // One wait, without the retry: the scripted server serves one connection at a time.
  EXPECT_EQ(EngineErrorCodeOf([&] { PostAndWait(); }), ZDB_REMOTECOMMLOST);
  stop = true;
  // Only a send that never ends is the fault: the bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_FALSE(session.GetLink().Connected);
  // The server's script uses this test's locals: it must be done before they go.
  WaitUntil([&] { return finished.load(); });
}

TEST_F(TransportFixture, AServerThatStopsReadingTimesTheSendOut) {
  session.GetLink().SetTimeoutPeriod(250);
  std::atomic<bool> release{false}, finished{false};
  int probes = 0;
  // After answering the first probe the server never reads again.
  Script([&](TFakeConnection& c, TRemotePacket&) {
    c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(1); });
    if (++probes == 1) {
      WaitUntil([&] { return release.load(); });
      finished = true;
    }
  });
  session.GetLink().Connect();
  EXPECT_EQ(Probe(), 1);
  // More than any socket buffers hold, in bytes that do not compress.
  std::vector<Byte> big(32u << 20);
  uint32_t x = 12345;
  for (Byte& b : big) b = Byte((x = x * 1103515245u + 12345u) >> 24);
  const auto start = std::chrono::steady_clock::now();
  const Word code = EngineErrorCodeOf([&] {
    TSessionLock lock(session);
    session.GetLink().SetRequestCode(REQUEST_PROBE);
    session.GetLink().ClearRequest();
    session.GetLink().WriteValue(big.data(), Cardinal(big.size()));
    session.GetLink().FinishAndExchange();
  });
  release = true;
  // The server's script uses this test's locals: it must be done before they go.
  WaitUntil([&] { return finished.load(); });
  EXPECT_EQ(code, ZDB_REMOTECOMMLOST);
  // Only a send that never ends is the fault: the bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A compressed reply whose body inflates to `inflated` zero bytes, deflated as a stream.
std::vector<Byte> ZeroBomb(const TMD5Digest& digest, size_t inflated) {
  std::vector<Byte> zeros(1 << 20, 0), body;
  z_stream z{};
  deflateInit(&z, 9);
  std::vector<Byte> out(1 << 16);
  for (size_t left = inflated;;) {
    const size_t piece = std::min(left, zeros.size());
    left -= piece;
    z.next_in = zeros.data();
    z.avail_in = uInt(piece);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      rc = deflate(&z, flush);
      body.insert(body.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  TRemotePacketHeader header;
  header.Digest = digest;
  header.Compression = PacketCompressionByte(9, 9);
  header.BodyLength = Cardinal(body.size());
  header.TotalLength = PacketTotalLength(header.BodyLength);
  std::vector<Byte> packet(header.TotalLength, 0);
  WritePacketHeader(header, packet.data());
  std::memcpy(packet.data() + RemoteHeaderSize, body.data(), body.size());
  return packet;
}

TEST_F(TransportFixture, OversizedRepliesAreRefusedOnce) {
  Patient();
  const std::vector<Byte> bomb = ZeroBomb(engine.GetOptions().SignatureDigest, size_t(256) << 20);
  Script([&](TFakeConnection& c, TRemotePacket&) { c.SendRaw(bomb.data(), bomb.size()); });
  session.GetLink().Connect();
  EXPECT_EQ(EngineErrorCodeOf([&] { Probe(); }), ZDB_UNCOMPRESS);
  // Inflated in place and stopped at the cap, and not asked for again.
  EXPECT_LE(session.GetLink().GetReply().Capacity(), size_t(engine.GetLimits().MaxReplySize) + RemoteBufferKeep);
  EXPECT_EQ(server.Count(REQUEST_PROBE), 1);
  EXPECT_TRUE(session.GetLink().Connected);

  // A plain reply above the cap is refused unread, and the connection goes with it.
  TEngineLimits limits = engine.GetLimits();
  limits.MaxReplySize = 1 << 20;
  engine.SetLimits(limits);
  Script([](TFakeConnection& c, TRemotePacket&) {
    c.Reply(0, [](TRemotePacket& p) { p.WriteValue(std::vector<Byte>(2 << 20, 1).data(), 2 << 20); });
  });
  EXPECT_EQ(EngineErrorCodeOf([&] { Probe(); }), ZDB_UNCOMPRESS);
  EXPECT_EQ(server.Count(REQUEST_PROBE), 2);
  EXPECT_FALSE(session.GetLink().Connected);
  EXPECT_LE(session.GetLink().GetReply().Capacity(), size_t(2) << 20);
}
#endif  // _WIN32

TEST_F(TransportFixture, ADeclinedTimeOutIsRetriedOnceLikeAnyFailure) {
  int probes = 0;
  Script([&](TFakeConnection& c, TRemotePacket&) {
    if (++probes == 1) return;  // the first attempt never gets an answer
    c.Reply(0, [](TRemotePacket& p) { p.WriteInt64(13); });
  });
  int asked = 0;
  session.GetLink().SetTimeoutHandler([&](bool& stay) {
    ++asked;
    stay = false;
    Patient();  // the retry is answered
  });
  // Only the probe may run out of time: a connect on a busy machine is slow too.
  Patient();
  session.GetLink().Connect();
  session.GetLink().RemoteTimeout = 1;
  session.GetLink().SetTimeoutPeriod(250);
  EXPECT_EQ(Probe(), 13);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(server.Count(REQUEST_RECONNECT), 1);
  EXPECT_EQ(server.Count(REQUEST_PROBE), 2);
}

TEST_F(TransportFixture, AnAdministrationPortRefusesPlainConnections) {
  Patient();
  server.RequireEncryption = true;
  EXPECT_EQ(EngineErrorCodeOf([&] { session.GetLink().Connect(); }), ZDB_REMOTEENCRYPTREQ);
  session.GetLink().SetRemoteEncryption(true);
  EXPECT_NO_THROW(session.GetLink().Connect());
}

}  // namespace
