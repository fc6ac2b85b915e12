#pragma once
// A live listener on a loopback port with a small connection thread of the tests' own, a log that
// records, and a raw client that builds and reads packets byte by byte.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RemotePacket.h"
#include "engine/server/BaseSession.h"
#include "engine/server/BaseThread.h"
#include "engine/server/BindServerSocket.h"
#include "engine/server/ConnectionServer.h"
#include "platform/os/OsSocket.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace servertest {

// Request codes only the test thread answers.
inline constexpr Word TestReplyBody = 5001;      // Cardinal n: a reply whose body is n bytes
inline constexpr Word TestEngineError = 5002;    // Word code, text table, text statement
inline constexpr Word TestForeignError = 5003;   // text message
inline constexpr Word TestNeedsPassword = 5004;  // asks for the password "secret" by callback
inline constexpr Word TestSmallField = 5005;     // one value read into an 8-byte field
inline constexpr Word TestNewObject = 5006;      // replies the handle of a new object of the session
inline constexpr Word TestUseObject = 5007;      // a handle: replies 0 when it is the session's
inline constexpr Word TestCallback = 5008;       // Word kind: runs that callback, replies its answer

inline constexpr const char* Greeting = "REDORODOZID";

class TTestObject : public TSafeObject {};

class TTestSession : public TBaseSession {
 public:
  using TBaseSession::TBaseSession;
  std::vector<String> Passwords;
  std::vector<std::unique_ptr<TTestObject>> Objects;
};

class TTestServer : public TConnectionServer {
 public:
  TTestServer();
  ~TTestServer() override;

  TDataEngine& GetEngine() override { return Engine; }
  Word GetSessionTimeout() override { return 300; }
  TCryptoContext GetConnectionCipher() override { return Cipher; }
  void LogEvent(const TServerLogEntry& entry) override;
  Integer GetReceiveWaitMs() override;
  Integer GetSendWaitMs() override { return SendWaitMs; }
  Integer GetLoginTimeoutMs() override { return LoginTimeoutMs; }
  Integer GetMaxPendingLogins() override { return MaxPendingLogins; }

  std::vector<TServerLogEntry> Log();
  uint16_t Port() const { return Listener.GetBoundPort(); }
  // Waits (bounded) until no connection thread is busy.
  bool WaitIdle(int timeoutMs = GenerousWaitMs);

  TDataEngine Engine;
  TCryptoContext Cipher;
  std::atomic<Integer> ReceiveWaitMs{5000};
  std::atomic<Integer> SendWaitMs{5000};
  // The wait for the answer to a test callback alone; 0: the receive wait. A short wait that
  // covered every request would also drop a client that is merely slow to send its next one.
  std::atomic<Integer> CallbackWaitMs{0};
  std::atomic<Integer> LoginTimeoutMs{30000};
  std::atomic<Integer> MaxPendingLogins{256};
  // The largest request buffer any ended connection had.
  std::atomic<size_t> LargestRequestBuffer{0};
  TBindServerSocket Listener;

 private:
  std::mutex FLogLock;
  std::vector<TServerLogEntry> FLog;
};

// Serves connect, login, logout, a password and the test codes; the data port's order of
// guards: a session first, then a login.
class TTestThread : public TBaseThread {
 public:
  explicit TTestThread(TTestServer* server) : TBaseThread(server) {}

 protected:
  void EndConnection() override;
  void DispatchRequest(Word requestCode) override;

 private:
  void Connect();
  void Login();
  void Answer(Word code);
  TTestSession* TestSession() { return static_cast<TTestSession*>(Session); }
  std::unique_ptr<TTestSession> FSession;
};

// How long a client waits for a reply it expects: long enough for a busy machine, and a reply
// that comes ends the wait at once.
inline constexpr int ReplyWaitMs = 15000;

// A client that speaks the protocol by hand.
class TRawClient {
 public:
  TRawClient(TDataEngine& engine, uint16_t port);

  // A packet as a client writes it: compressed when `used` is not 0, byte 20 as given,
  // enciphered when a cipher is given.
  static std::vector<Byte> BuildPacket(TDataEngine& engine, Word code, const std::vector<Byte>& body,
                                       Byte compressionByte, Byte used, TCryptoContext* cipher);
  // One item of the body.
  static void AddItem(std::vector<Byte>& body, const void* data, size_t count);
  static void AddText(std::vector<Byte>& body, const String& text) { AddItem(body, text.data(), text.size()); }
  static void AddB1(std::vector<Byte>& body, Byte value) { AddItem(body, &value, 1); }
  static void AddB2(std::vector<Byte>& body, Word value);
  static void AddB4(std::vector<Byte>& body, Cardinal value);
  static void AddB8(std::vector<Byte>& body, Int64 value);

  void SendRaw(const std::vector<Byte>& bytes);
  void Send(Word code, const std::vector<Byte>& body = {}, Byte compressionByte = 0);
  // Connect request of that version; reads the reply. Encryption starts after it.
  void Connect(Int64 version, bool encrypted = false);
  // The next packet as it came over the wire; false when the server closed or nothing came.
  bool ReadRaw(std::vector<Byte>& raw, int waitMs = ReplyWaitMs);
  // The next packet decoded; false as above.
  bool Read(TRemotePacket& reply, int waitMs = ReplyWaitMs);
  // True when the server closed the connection within the wait, sending nothing before.
  bool ClosedWithoutReply(int waitMs = ReplyWaitMs);
  // True when nothing arrives within the wait.
  bool Silent(int waitMs);

  TDataEngine& Engine;
  OsSocket Socket;
  bool Encrypted = false;
  bool Handshaken = false;
  TCryptoContext Cipher;
  Int64 Version = 42600;

 private:
  bool ReadExact(Byte* dest, size_t count, int waitMs);
};

// The eight texts and, when asked, the two numbers of a failure body.
struct TFailure {
  std::vector<String> Texts;
  std::vector<Integer> Numbers;
};
TFailure ReadFailure(TRemotePacket& reply, bool withNumbers);

}  // namespace servertest
