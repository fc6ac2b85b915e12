/*
 * Runs a session against a scripted server in the same process. A password call or changed setting
 * encodes a request, the link's exchange handler hands it to the fake server, and that decodes it,
 * records its code and writes the reply the session then reads. Tests of local behaviour use the
 * same fixture without going remote, and the last ones work on the engine's list of sessions.
 * Encryption has to be set up before GoRemote, which marks the link connected and so freezes those
 * settings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/core/net/Session.h"
#include "platform/os/testsupport/DeathCheck.h"

namespace {

// Plays the server's part of an exchange: decodes the session's request with the codec and
// answers with a reply the handler writes.
struct TFakeServer {
  // Serves as peer version for decoding and for the reply alike. A test that changes the link's
  // ServerVersion changes this too, so that both ends agree on the format.
  Int64 ClientVersion = 42600;
  // Not owned: the context must outlive the exchanges. It stays null in tests without encryption.
  TCryptoContext* Cipher = nullptr;
  // Request codes in order of arrival, so a test can also tell that nothing was sent.
  std::vector<Word> Codes;
  // Runs between decoding the request and finishing the reply. Left empty, it makes the server
  // answer with code 0 and no body.
  std::function<void(TRemotePacket& request, TRemotePacket& reply)> Answer;

  TPacketCodecSettings Settings(const TRemoteLink& s, Byte asked) const {
    TPacketCodecSettings settings;
    settings.Digest = s.GetEngine()->GetOptions().SignatureDigest;
    settings.AskedLevel = asked;
    settings.PeerVersion = ClientVersion;
    settings.Cipher = Cipher;
    return settings;
  }

  void operator()(TRemoteLink& s) {
    TRemotePacket request;
    request.Assign(s.GetRequest().Data(), s.GetRequest().Length());
    request.Decode(Settings(s, 0));
    Codes.push_back(request.GetCode());
    TRemotePacket reply;
    reply.SetCode(0);
    reply.Clear();
    if (Answer) Answer(request, reply);
    // The reply is compressed at the level the request's header asked for. It is finished last,
    // when the handler has written the whole body.
    reply.Finish(Settings(s, AskedCompressionLevel(request.Header().Compression)));
    s.GetReply().Assign(reply.Data(), reply.Length());
  }
};

struct SessionFixture : ::testing::Test {
  // Declared before the session, so it is destroyed after it: the session holds a pointer to the
  // engine.
  TDataEngine engine;
  TDataSession session{&engine};
  TFakeServer server;

  void GoRemote(Int64 serverVersion = 42600) {
    // Has to precede Connected = true, since a connected link refuses a change of mode.
    session.SetRemote(true);
    session.GetLink().ServerVersion = serverVersion;
    session.GetLink().SetExchange([this](TRemoteLink& s) { server(s); });
    session.GetLink().Connected = true;
    session.GetLink().LoggedIn = true;
  }
};

TEST_F(SessionFixture, Defaults) {
  EXPECT_EQ(session.GetOptions().ProgressSteps, 20);
  EXPECT_EQ(session.GetOptions().LockRetryCount, 15);
  EXPECT_EQ(session.GetOptions().LockWaitTime, 100);
  EXPECT_EQ(session.GetOptions().LockProtocol, lpPessimistic);
  EXPECT_EQ(session.GetLink().RemoteTimeout, 300);
  EXPECT_EQ(session.GetLink().RemotePort, 12005);
  EXPECT_EQ(session.GetLink().RemoteAddress, "127.0.0.1");
  EXPECT_EQ(session.GetLink().GetRemoteEncryptionPassword(), "quarnivelto");
  EXPECT_EQ(session.GetLink().GetRemoteCompression(), 0);
  EXPECT_FALSE(session.GetRemote());
  EXPECT_FALSE(session.Trusted);
  EXPECT_FALSE(session.GetPrivateDir().empty());
  EXPECT_EQ(session.GetServerText(), "");
}

TEST_F(SessionFixture, ProgressStep) {
  // The step is 100 divided by the number of steps, rounded down: 3 gives 33 and 200 gives 0. Zero
  // steps gives 100 and no division by zero.
  const std::pair<Word, Integer> cases[] = {{0, 100}, {20, 5}, {3, 33}, {1, 100}, {200, 0}};
  for (auto [steps, step] : cases) {
    session.SetProgressSteps(steps);
    EXPECT_EQ(session.GetOptions().ProgressStep(), step) << steps;
  }
}

TEST_F(SessionFixture, PrivateDirIsTrimmedAndEndsInDelimiter) {
  session.SetPrivateDir("  /tmp/work  ");
  const String dir = session.GetPrivateDir();
  EXPECT_EQ(dir.substr(0, 9), "/tmp/work");
  // Nine characters of path and one delimiter; the four spaces around the text are gone.
  EXPECT_EQ(dir.size(), 10u);
  session.SetPrivateDir("");
  EXPECT_FALSE(session.GetPrivateDir().empty());  // the current directory
}

TEST_F(SessionFixture, PasswordsAreKeptOnceAndReused) {
  session.AddPassword("secret");
  session.AddPassword("secret");
  session.AddPassword("");
  // Three calls leave one entry: the duplicate and the empty text are both ignored.
  ASSERT_EQ(session.GetPasswords().size(), 1u);
  TDataPassword* entry = session.FindPassword("secret");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(session.FindPassword("SECRET"), nullptr);  // case-sensitive
  EXPECT_EQ(entry->Digest, MD5DigestOfString("secret"));

  session.RemovePassword("secret");
  EXPECT_FALSE(session.HasPassword("secret"));
  ASSERT_EQ(session.GetRemovedPasswords().size(), 1u);
  session.AddPassword("secret");
  // The same address as before: removing moved the entry to the other list and adding brought it
  // back, with no new one made.
  EXPECT_EQ(session.FindPassword("secret"), entry);
  EXPECT_TRUE(session.GetRemovedPasswords().empty());

  session.AddPassword("other");
  session.RemoveAllPasswords();
  EXPECT_TRUE(session.GetPasswords().empty());
  EXPECT_EQ(session.GetRemovedPasswords().size(), 2u);
}

TEST_F(SessionFixture, PasswordForStoredDigest) {
  session.AddPassword("alpha");
  session.AddPassword("beta");
  // A table stores its password's digest enciphered with the password's own key.
  TDataPassword probe(&engine);
  probe.SetPassword("beta");
  TMD5Digest stored = probe.Digest;
  engine.EncryptBuffer(probe.Cipher, stored.data(), 16);
  // The matching password was added second, so the search has to get past one whose key does not
  // fit.
  EXPECT_EQ(session.FindPasswordForDigest(stored.data()), session.FindPassword("beta"));
  // One flipped bit is enough that no kept password matches.
  stored[0] ^= 1;
  EXPECT_EQ(session.FindPasswordForDigest(stored.data()), nullptr);
}

#ifndef NDEBUG
// Relies on an assertion, which NDEBUG compiles out, hence the guard around the test.
TEST(SessionDeathTest, AnUnlockWithoutItsLockIsAProgrammerError) {
  TDataEngine engine;
  TDataSession session(&engine);
  ZDB_EXPECT_DEATH(session.GetLink().Unlock(), "FLockDepth > 0");
}
#endif

TEST_F(SessionFixture, LockIsReentrantAndShrinksOnlyAtOutermostUnlock) {
  session.GetLink().Lock();
  session.GetLink().Lock();
  session.GetLink().ClearRequest();
  // Large enough to push both buffers past RemoteBufferKeep; otherwise there would be nothing to
  // shrink.
  std::vector<Byte> big(100000, 1);
  session.GetLink().WriteValue(big.data(), Cardinal(big.size()));
  session.GetLink().GetReply().Assign(big.data(), big.size());
  // Takes the depth from 2 to 1. The buffers stay as they are, because the outer holder may still
  // be using them.
  session.GetLink().Unlock();
  EXPECT_GT(session.GetLink().GetRequest().Capacity(), RemoteBufferKeep);
  EXPECT_GT(session.GetLink().GetReply().Capacity(), RemoteBufferKeep);
  // Another thread waits for the outermost unlock.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    session.GetLink().Lock();
    entered = true;
    session.GetLink().Unlock();
  });
  // Time for the other thread to get in, should the inner unlock have released the lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  session.GetLink().Unlock();
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(session.GetLink().GetRequest().Capacity(), RemoteBufferStart);
  EXPECT_EQ(session.GetLink().GetReply().Capacity(), RemoteBufferStart);
  EXPECT_EQ(session.GetLink().GetLockDepth(), 0);
}

TEST_F(SessionFixture, SettingChangeSendsSessionParamsOnceWhenLoggedIn) {
  GoRemote();
  std::vector<Byte> items;
  server.Answer = [&](TRemotePacket& request, TRemotePacket&) {
    // The body is read by position, so these reads must follow the order in which the session
    // writes the fields. AtEnd then shows that nothing is left over.
    EXPECT_EQ(request.ReadByte(), 0);      // ForceBufferFlush
    EXPECT_EQ(request.ReadByte(), 0);      // StrictChangeDetection
    EXPECT_EQ(request.ReadByte(), 3);      // LockRetryCount
    EXPECT_EQ(request.ReadWord(), 100);    // LockWaitTime
    EXPECT_EQ(request.ReadByte(), 0);      // LockProtocol
    EXPECT_EQ(request.ReadWord(), 20);     // ProgressSteps
    EXPECT_TRUE(request.AtEnd());
  };
  session.SetLockRetryCount(3);
  // Sets the value already held, so no second message goes out.
  session.SetLockRetryCount(3);
  EXPECT_EQ(server.Codes, std::vector<Word>{REQUEST_SESSIONPARAMS});
  session.GetLink().LoggedIn = false;
  // A change made while not logged in sends nothing: the count stays at 1.
  session.SetLockWaitTime(5);
  EXPECT_EQ(server.Codes.size(), 1u);
}

TEST_F(SessionFixture, RemotePasswordsTravelEncryptedAndCompressed) {
  session.GetLink().SetRemoteEncryption(true);
  session.GetLink().SetRemoteCompression(6);
  // No real connection is made here, so the test derives the key and sets the cipher on the link
  // itself.
  session.GetLink().KeyDigest = MD5DigestOfString(session.GetLink().GetRemoteEncryptionPassword());
  session.GetLink().Cipher = engine.InitCrypto(session.GetLink().KeyDigest.data(), 16);
  // The server's end has its own context, made from the same digest; with another key it could not
  // decode the requests.
  TCryptoContext serverCipher = engine.InitCrypto(session.GetLink().KeyDigest.data(), 16);
  server.Cipher = &serverCipher;
  GoRemote();
  std::vector<String> texts;
  server.Answer = [&](TRemotePacket& request, TRemotePacket&) {
    // Removing all passwords sends an empty body, which the marker text makes visible in the list.
    texts.push_back(request.AtEnd() ? String("<none>") : request.ReadText());
  };
  session.AddPassword("pw");
  session.RemovePassword("pw");
  session.RemoveAllPasswords();
  EXPECT_EQ(server.Codes, (std::vector<Word>{REQUEST_ADDPASSWORD, REQUEST_DELPASSWORD, REQUEST_DELALLPASSWORDS}));
  EXPECT_EQ(texts, (std::vector<String>{"pw", "pw", "<none>"}));
  EXPECT_TRUE(session.GetPasswords().empty());  // no local list in remote mode
  EXPECT_EQ(session.GetLink().GetLastRequestHeader()[20], 60);  // small body, adaptive server
  EXPECT_EQ(session.GetLink().GetLockDepth(), 0);
}

TEST_F(SessionFixture, FailureReplyRaisesWithServerText) {
  for (Int64 version : {Int64(42600), Int64(40800)}) {
    GoRemote(version);
    // The reply names no server, so the exception's ContextServer has to come from the link.
    session.GetLink().RemoteHost = "dbhost";
    server.ClientVersion = version;  // the fake writes numbers only for new peers
    server.Answer = [&](TRemotePacket&, TRemotePacket& reply) {
      reply.SetCode(ZDB_REMOTEINVLOGIN);
      WriteFailureBody(reply, {.User = "ann", .Table = "People", .Line = 4, .Column = 2}, version);
    };
    try {
      session.AddPassword("x");
      FAIL() << "no error";
    } catch (const EZDBEngineError& e) {
      EXPECT_EQ(e.EngineErrorCode, ZDB_REMOTEINVLOGIN);
      EXPECT_EQ(e.ContextServer, "dbhost");
      EXPECT_EQ(e.ContextUser, "ann");
      EXPECT_EQ(e.ContextTable, "People");
      EXPECT_EQ(e.ContextLine, version >= 40900 ? 4 : 0);
      EXPECT_EQ(e.ContextColumn, version >= 40900 ? 2 : 0);
    }
    // The call ended in an exception, yet its lock has been released.
    EXPECT_EQ(session.GetLink().GetLockDepth(), 0);
  }
}

TEST_F(SessionFixture, UnexpectedCallbackFailsPlainly) {
  GoRemote();
  server.Answer = [](TRemotePacket&, TRemotePacket& reply) {
    // Adding a password expects no callback, so this code surfaces as an ordinary engine error
    // carrying the same number.
    reply.SetCode(ZDB_REMOTECALLBACK);
    reply.WriteWord(3);
  };
  try {
    session.AddPassword("x");
    FAIL() << "no error";
  } catch (const EZDBEngineError& e) {
    EXPECT_EQ(e.EngineErrorCode, ZDB_REMOTECALLBACK);
  }
}

TEST_F(SessionFixture, ModeAndCipherSettingsAreFixedWhileConnected) {
  session.GetLink().Connected = true;
  // While connected, these setters leave the old value in place without raising an error.
  session.GetLink().SetRemoteEncryptionPassword("changed");
  session.SetRemote(true);
  session.GetLink().SetRemoteEncryption(true);
  EXPECT_EQ(session.GetLink().GetRemoteEncryptionPassword(), "quarnivelto");
  EXPECT_FALSE(session.GetRemote());
  EXPECT_FALSE(session.GetLink().GetRemoteEncryption());
  session.GetLink().Connected = false;
  // A level above the range is cut to the highest, so 12 becomes 9.
  session.GetLink().SetRemoteCompression(12);
  EXPECT_EQ(session.GetLink().GetRemoteCompression(), 9);
}

TEST_F(SessionFixture, InTriggerKeepsThePasswordHandlerAndRestoresIt) {
  int calls = 0;
  // Returns true on each call, as the count is raised before it is compared.
  session.SetPasswordHandler([&] { return ++calls > 0; });
  session.SetInTrigger(true);
  EXPECT_TRUE(session.Trusted);
  EXPECT_TRUE(session.DoPassword());
  // Clears the handler inside the trigger; leaving the trigger must still bring back the one saved
  // on entry.
  session.SetPasswordHandler(nullptr);
  session.SetInTrigger(false);
  EXPECT_FALSE(session.Trusted);
  EXPECT_TRUE(session.DoPassword());  // the handler saved on entry is back
  EXPECT_EQ(calls, 2);
}

TEST_F(SessionFixture, ProgressIsQuietDuringPings) {
  int reports = 0;
  session.GetLink().SetSendProgressHandler([&](Integer, Integer) { ++reports; });
  session.GetLink().DoSendProgress(0, 0);
  session.GetLink().PingPending = true;
  session.GetLink().DoSendProgress(0, 0);
  // Only the first call reported. The second differs in nothing but the pending ping.
  EXPECT_EQ(reports, 1);
}

TEST(SessionEngine, TriggerSessionComponentIsFreedWithTheSession) {
  // Counts its destructions in the caller's variable, which outlives it.
  struct TCounted : TObject {
    int& Freed;
    explicit TCounted(int& freed) : Freed(freed) {}
    ~TCounted() override { ++Freed; }
  };
  TDataEngine engine;
  int freed = 0;
  {
    TDataSession session(&engine);
    session.TriggerSessionComponent = std::make_unique<TCounted>(freed);
  }
  // Exactly one, so neither a leak nor a double free would pass.
  EXPECT_EQ(freed, 1);
}

// Freeing a session may take other locks (its trigger component's): another thread must be able
// to use the session list meanwhile, or the two lock orders meet in a deadlock.
TEST(SessionEngine, ASessionIsFreedOutsideTheListLock) {
  // The dispose function captures nothing, so it reaches the engine, the thread and the result
  // through statics.
  static TDataEngine* engine = nullptr;
  static std::thread other;  // joined after the free: with the lock held it waits until then
  static bool listUsable = false;
  TDataEngine owner;
  engine = &owner;
  auto disposeChecked = [](TDataSession* s) {
    // Shared with the thread, which may still be waiting for the list when this function has timed
    // out and returned.
    auto counted = std::make_shared<std::promise<void>>();
    std::future<void> done = counted->get_future();
    other = std::thread([counted] {
      engine->SessionCount();
      counted->set_value();
    });
    // Were the list lock held during the free, SessionCount would block. The wait then ends after
    // ten seconds with false, the free goes on and the test fails without hanging.
    listUsable = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    delete s;
  };
  for (const bool all : {false, true}) {
    listUsable = false;
    auto* session = new TDataSession(&owner);
    owner.AddSession(session, disposeChecked);
    if (all)
      owner.FreeAllSessions();
    else
      owner.FreeSession(session);
    // Needed before the next pass as well: assigning to a thread that is still joinable terminates
    // the program.
    other.join();
    EXPECT_TRUE(listUsable) << (all ? "FreeAllSessions" : "FreeSession");
    EXPECT_EQ(owner.SessionCount(), 0);
  }
}

TEST(SessionEngine, CreateSessionRegistersAndFrees) {
  TDataEngine engine;
  TDataSession* s = engine.CreateSession();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetEngine(), &engine);
  EXPECT_TRUE(engine.HasSession(s));
  engine.CreateSession();
  EXPECT_EQ(engine.SessionCount(), 2);
  engine.FreeSession(s);
  EXPECT_EQ(engine.SessionCount(), 1);
  // With the first session freed, index 0 is the second one. The same session gives both answers
  // below, so the result follows the engine's server mode.
  EXPECT_FALSE(HidePathsForSession(engine.GetSession(0)));
  engine.SetServerEngine(true);
  EXPECT_TRUE(HidePathsForSession(engine.GetSession(0)));
}

}  // namespace
