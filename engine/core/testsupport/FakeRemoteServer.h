#pragma once
// A scripted server on a loopback port for the remote-session tests: it accepts one connection
// at a time, decodes every request with the packet codec, records it and lets the test answer.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/DataEngine.h"
#include "engine/core/codec/RemotePacket.h"
#include "platform/os/OsSocket.h"
#include "platform/os/testsupport/WaitUntil.h"

class TFakeRemoteServer;

// One request as it arrived: its raw bytes (still enciphered) and its items.
struct TFakeRequest {
  Word Code = 0;
  std::vector<Byte> Raw;
  std::vector<std::vector<Byte>> Items;
};

// The server's side of one accepted connection.
class TFakeConnection {
 public:
  TFakeConnection(TFakeRemoteServer& server, OsSocket& socket) : Server(server), FSocket(socket) {}

  // Reads and decodes the next request; false when the client closed, the server stops or
  // nothing arrives within the wait.
  bool ReadRequest(TRemotePacket& request, TFakeRequest& seen, int waitMs = 5000);
  // Sends a reply whose items `items` writes.
  void Reply(Word code, const std::function<void(TRemotePacket&)>& items = {});
  // A failure reply with its context.
  void Failure(Word code, const TEngineErrorContext& context = {});
  void SendRaw(const void* data, size_t count);
  void Close() { FSocket.Close(); }
  bool IsOpen() const { return FSocket.IsOpen(); }

  TFakeRemoteServer& Server;
  bool Handshaken = false;  // after connect or reconnect: packets follow the client's flag
  bool Encrypted = false;
  Int64 ClientVersion = 0;
  Byte AskedLevel = 0;
  TCryptoContext Cipher;

 private:
  bool ReadExact(Byte* dest, size_t count, int waitMs);
  OsSocket& FSocket;
};

class TFakeRemoteServer {
 public:
  using THandler = std::function<void(TFakeConnection& connection, TRemotePacket& request)>;

  explicit TFakeRemoteServer(TDataEngine& engine);
  ~TFakeRemoteServer();

  uint16_t Port() const { return FListener.GetLocalPort(); }
  // Every request goes to the handler; without one, to Answer.
  void SetHandler(THandler handler);
  // The standard answers: connect, reconnect, login (refusing RefuseLogins times), no reply to
  // ping, logout and callback answers, an empty success reply to anything else.
  void Answer(TFakeConnection& connection, TRemotePacket& request);

  // Settings, made before the client connects.
  TDataEngine& Engine;
  Int64 Version = 42600;
  Cardinal SessionId = 77;
  String EncryptionPassword = "quarnivelto";
  std::atomic<int> RefuseLogins{0};
  // An administration port: a client that does not encrypt is refused with 11277.
  bool RequireEncryption = false;

  // What was seen (copies, under the lock).
  std::vector<TFakeRequest> Requests();
  std::vector<Word> Codes();
  int Count(Word code);
  int Connections() const { return FConnections; }
  String LoginUser();
  String LoginPassword();
  // Waits until a request of that code arrived, at most the time given.
  bool WaitFor(Word code, int timeoutMs = GenerousWaitMs);

 private:
  friend class TFakeConnection;
  void Run();
  void Serve(OsSocket& socket);

  OsSocket FListener;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::mutex FLock;
  THandler FHandler;
  std::vector<TFakeRequest> FRequests;
  String FLoginUser;
  String FLoginPassword;
};

// Item bytes for expectation tables.
std::vector<Byte> ItemText(const String& text);
std::vector<Byte> ItemB1(Byte value);
std::vector<Byte> ItemB2(Word value);
std::vector<Byte> ItemB4(Cardinal value);
std::vector<Byte> ItemB8(Int64 value);
std::vector<Byte> ItemF8(double value);
