/*
 * Runs a real server on the loopback address for tests, together with a client that builds its
 * packets by hand. The server's listener makes a connection thread for each connection, which
 * answers connect and login itself and then a set of test codes that drive replies, errors,
 * handles and callbacks. The client must connect before it sends other requests, since its connect
 * step also logs in and switches encryption on. Both sides derive their cipher from the same text,
 * so changing it on one side alone breaks the login. Connection threads share the server object,
 * whose log is guarded by a mutex and whose wait settings are atomics.
 */
#include "ServerTestSupport.h"

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "engine/core/codec/BufferCompression.h"
#include "engine/core/codec/MD5.h"
#include "engine/core/codec/RequestCodes.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/ByteIO.h"
#include "platform/rtl/ScopeExit.h"

namespace servertest {

// --- server -------------------------------------------------------------------------------------

TTestServer::TTestServer() {
  const TMD5Digest key = MD5DigestOfString("quarnivelto");
  // The cipher has to be ready before SetActive, because connections can arrive from then on.
  Cipher = Engine.InitCrypto(key.data(), Integer(key.size()));
  Listener.Address = "127.0.0.1";
  Listener.ThreadCacheSize = 2;
  Listener.OnGetThread = [this] { return std::make_unique<TTestThread>(this); };
  Listener.SetActive(true);
}

// Stops the listener in the destructor body, while the log, engine and settings that connection
// threads use still exist.
TTestServer::~TTestServer() { Listener.SetActive(false); }

namespace {
// One flag per thread, so a callback running on one connection leaves the waits of the others
// alone.
thread_local bool InTestCallback = false;
}

// With CallbackWaitMs 200 and ReceiveWaitMs 5000, a thread inside a test callback gets 200 and the
// rest get 5000. The atomic is read once, so the value tested is also the value returned.
Integer TTestServer::GetReceiveWaitMs() {
  const Integer callbackWait = CallbackWaitMs;
  return InTestCallback && callbackWait > 0 ? callbackWait : Integer(ReceiveWaitMs);
}

void TTestServer::LogEvent(const TServerLogEntry& entry) {
  std::lock_guard<std::mutex> lock(FLogLock);
  FLog.push_back(entry);
}

// Returns a copy made under the lock, so a test can walk it while LogEvent goes on appending.
std::vector<TServerLogEntry> TTestServer::Log() {
  std::lock_guard<std::mutex> lock(FLogLock);
  return FLog;
}

bool TTestServer::WaitIdle(int timeoutMs) {
  return WaitUntil([this] { return Listener.GetThreadCount() <= Listener.GetIdleThreadCount(); }, timeoutMs);
}

// --- connection thread ------------------------------------------------------------------------------

void TTestThread::EndConnection() {
  auto* server = static_cast<TTestServer*>(Server);
  size_t largest = server->LargestRequestBuffer;
  // Raises the shared maximum without a lock. A failed exchange reloads `largest`, so the loop
  // ends once this thread's value is stored or another thread has stored one at least as big.
  while (largest < GetLargestRequestBuffer() &&
         !server->LargestRequestBuffer.compare_exchange_weak(largest, GetLargestRequestBuffer())) {
  }
  // Session only borrows what FSession owns, so it is cleared first and never points at a
  // destroyed session.
  Session = nullptr;
  FSession.reset();
  TBaseThread::EndConnection();
}

// Reads the fields in the order in which TRawClient::Connect adds them; the two must change
// together.
void TTestThread::Connect() {
  ClientVersion = GetRequest().ReadInt64();
  Encrypted = GetRequest().ReadBool();
  ClientName = GetRequest().ReadText();
  ClientProcess = GetRequest().ReadInteger();
  FSession = std::make_unique<TTestSession>(Server);
  FSession->Thread = this;
  FSession->ClientName = ClientName;
  Session = FSession.get();
  SetResultCode(0);
  BeginReply();
  GetReply().WriteCardinal(Session->SessionId);
  GetReply().WriteInt64(RemoteServerVersion);
  // The extra number depends on the client's version: 42600 gets it, 42200 finds the greeting
  // directly after the server version.
  if (ClientVersion >= 42300) GetReply().WriteCardinal(3);
  GetReply().WriteText(Greeting);
  SendReply();
}

// The request holds a length and then an enciphered block of that length. Deciphered, the block
// starts with a count byte followed by the user name. A block under 2 bytes, or one whose size
// differs from the stated length, raises an error that DispatchRequest turns into a reply.
void TTestThread::Login() {
  const Cardinal length = GetRequest().ReadCardinal();
  std::vector<Byte> block(length);
  if (ReadValue(block.data(), block.size()) != Integer(length) || length < 2)
    Server->GetEngine().RaiseError(ZDB_UNCOMPRESS, TEngineErrorContext{});
  Server->GetEngine().DecryptBuffer(CipherContext, block.data(), Integer(block.size()));
  // Caps the count at the bytes really present: in an 8-byte block a count of 4 gives 4
  // characters, a count of 200 gives 7.
  const size_t userLength = std::min<size_t>(block[0], block.size() - 1);
  Session->UserName.assign(reinterpret_cast<const char*>(block.data() + 1), userLength);
  SetResultCode(0);
  BeginReply();
  SendReply();
}

// Cases that break share the empty success reply at the end; cases with a reply of their own
// return.
void TTestThread::Answer(Word code) {
  TRemotePacket& request = GetRequest();
  switch (code) {
    case REQUEST_ADDPASSWORD:
      TestSession()->Passwords.push_back(request.ReadText());
      break;
    case TestReplyBody: {
      const Cardinal body = request.ReadCardinal();
      SetResultCode(0);
      BeginReply();
      // The item's length prefix takes 4 bytes of the body, so a request for 100 sends 96 letters.
      // The number asked for must be at least 4, as the subtraction is unsigned.
      const std::vector<Byte> bytes(body - 4, 'a');
      WriteValue(bytes.data(), Cardinal(bytes.size()));
      SendReply();
      return;
    }
    case TestEngineError: {
      const Word error = request.ReadWord();
      const String table = request.ReadText();
      const String statement = request.ReadText();
      // Caught here and not in DispatchRequest, whose handler passes an empty statement, so that
      // the reply can carry the statement from the request.
      try {
        Server->GetEngine().RaiseError(error, TEngineErrorContext{.User = "u", .Table = table, .Message = "detail"});
      } catch (const std::exception& e) {
        SendErrorReply(e, statement);
      }
      return;
    }
    case TestForeignError:
      throw std::runtime_error(request.ReadText());
    case TestNeedsPassword: {
      TBaseSession* before = Session;
      auto has = [this] {
        for (const String& p : TestSession()->Passwords)
          if (p == "secret") return true;
        return false;
      };
      bool ok = has();
      while (!ok && CallbackPassword()) ok = has();
      SetResultCode(0);
      BeginReply();
      // Also reports false if the callbacks left the thread with a different session.
      GetReply().WriteBool(ok && Session == before);
      SendReply();
      return;
    }
    case TestSmallField: {
      Byte field[8];
      ReadValue(field, sizeof field);
      break;
    }
    case TestNewObject: {
      auto object = std::make_unique<TTestObject>();
      object->SetOwner(Session->GetHandleOwner());
      // The handle is read before the move, which leaves `object` null. The session's list then
      // keeps the object alive, so a later TestUseObject can name it.
      const Cardinal handle = object->GetHandle();
      TestSession()->Objects.push_back(std::move(object));
      SetResultCode(0);
      BeginReply();
      GetReply().WriteCardinal(handle);
      SendReply();
      return;
    }
    case TestUseObject:
      // The result is dropped: if ReadObject throws, DispatchRequest sends the error, otherwise
      // the success reply follows.
      ReadObject<TTestObject>();
      break;
    case TestCallback: {
      const Word kind = request.ReadWord();
      InTestCallback = true;
      // Clears the flag on exceptions too; otherwise this thread's later receives would keep the
      // callback wait.
      TScopeExit leave([] { InTestCallback = false; });
      const Byte record[4] = {1, 2, 3, 4};
      const Byte other[4] = {5, 6, 7, 8};
      SetResultCode(0);
      // Stays empty for kinds that return nothing, and the reply then carries an empty item after
      // the kind.
      std::vector<Byte> answer;
      bool abort = false, doContinue = true, stopAsking = true;
      switch (kind) {
        case CallbackKindPassword: answer = {Byte(CallbackPassword())}; break;
        case CallbackKindFilter: answer = {Byte(CallbackFilter(record, 4, 77))}; break;
        case CallbackKindProgress: CallbackProgress(40); break;
        case CallbackKindStatementProgress:
          CallbackStatementProgress(50, abort);
          answer = {Byte(abort)};
          break;
        case CallbackKindSteppedProgress: CallbackSteppedProgress("step", 60); break;
        case CallbackKindLog: CallbackLog("line"); break;
        case CallbackKindDataLost:
          CallbackDataLost(3, "ctx", doContinue, stopAsking);
          answer = {Byte(doContinue), Byte(stopAsking)};
          break;
        case CallbackKindProcedureProgress:
          CallbackProcedureProgress("proc", 70, abort);
          answer = {Byte(abort)};
          break;
        case CallbackKindStreamError:
          answer = {CallbackStreamError(record, other, 4, 9, 1, 2, std::runtime_error("bad row"))};
          break;
      }
      BeginReply();
      // The handler's own request is still there after the callback.
      GetReply().WriteWord(request.GetCode() == TestCallback ? kind : Word(0xFFFF));
      WriteValue(answer.data(), Cardinal(answer.size()));
      SendReply();
      return;
    }
    default:
      TBaseThread::DispatchRequest(code);
      return;
  }
  SetResultCode(0);
  BeginReply();
  SendReply();
}

// The order of the guards matters: connect must pass before a session exists, and login before
// there is a user. A ping gets no reply from here.
void TTestThread::DispatchRequest(Word requestCode) {
  try {
    if (requestCode == REQUEST_PING) return;
    if (requestCode == REQUEST_CONNECTPARAMS) return Connect();
    if (!RequireValidSession()) return;
    if (requestCode == REQUEST_LOGIN) return Login();
    if (!RequireLogin()) return;
    if (requestCode == REQUEST_LOGOUT) return CloseConnection();
    Answer(requestCode);
  } catch (const std::exception& e) {
    SendErrorReply(e, String());
  }
}

// --- raw client --------------------------------------------------------------------------------------

TRawClient::TRawClient(TDataEngine& engine, uint16_t port) : Engine(engine) {
  if (!Socket.Connect("127.0.0.1", port, 2000)) throw std::runtime_error("connect failed");
  Socket.SetNoDelay(true);
  const TMD5Digest key = MD5DigestOfString("quarnivelto");
  Cipher = engine.InitCrypto(key.data(), Integer(key.size()));
}

// Each item is a 4-byte length followed by its bytes, so a 2-byte value takes 6 bytes of the body.
void TRawClient::AddItem(std::vector<Byte>& body, const void* data, size_t count) {
  Byte length[4];
  StoreU32(length, Cardinal(count));
  body.insert(body.end(), length, length + 4);
  const Byte* bytes = static_cast<const Byte*>(data);
  body.insert(body.end(), bytes, bytes + count);
}

void TRawClient::AddB2(std::vector<Byte>& body, Word value) {
  Byte b[2];
  StoreU16(b, value);
  AddItem(body, b, 2);
}

void TRawClient::AddB4(std::vector<Byte>& body, Cardinal value) {
  Byte b[4];
  StoreU32(b, value);
  AddItem(body, b, 4);
}

void TRawClient::AddB8(std::vector<Byte>& body, Int64 value) {
  Byte b[8];
  StoreI64(b, value);
  AddItem(body, b, 8);
}

// `compressionByte` is only written into the header while `used` decides the real compression, so
// a test can make the two disagree.
std::vector<Byte> TRawClient::BuildPacket(TDataEngine& engine, Word code, const std::vector<Byte>& body,
                                          Byte compressionByte, Byte used, TCryptoContext* cipher) {
  std::vector<Byte> payload = body;
  if (used != 0) payload = CompressBuffer(body.data(), Integer(body.size()), used);
  // A cipher adds 8 bytes to the total, but the payload size stored at byte 23 doesn't count them.
  const Cardinal total = PacketTotalLength(Cardinal(payload.size())) + (cipher ? 8 : 0);
  std::vector<Byte> packet(total, 0);
  std::memcpy(packet.data(), engine.GetOptions().SignatureDigest.data(), 16);
  StoreU32(packet.data() + 16, total);
  packet[20] = compressionByte;
  StoreU16(packet.data() + 21, code);
  StoreU32(packet.data() + 23, Cardinal(payload.size()));
  if (!payload.empty()) std::memcpy(packet.data() + RemoteHeaderSize, payload.data(), payload.size());
  // The first 20 bytes stay plain, so the receiver can read the total length at byte 16 before
  // deciphering the rest.
  if (cipher) engine.EncryptBuffer(*cipher, packet.data() + 20, Integer(total - 20));
  return packet;
}

// Loops because one send may take only part of the bytes. A failed send ends quietly, and the test
// notices at its next read.
void TRawClient::SendRaw(const std::vector<Byte>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const int64_t n = Socket.Send(bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

void TRawClient::Send(Word code, const std::vector<Byte>& body, Byte compressionByte) {
  const Byte used = UsedCompressionLevel(compressionByte);
  SendRaw(BuildPacket(Engine, code, body, compressionByte, used, Encrypted && Handshaken ? &Cipher : nullptr));
}

void TRawClient::Connect(Int64 version, bool encrypted) {
  Version = version;
  Encrypted = encrypted;
  std::vector<Byte> body;
  AddB8(body, version);
  AddB1(body, encrypted ? 1 : 0);
  AddText(body, "RAWCLIENT1");
  AddB4(body, 1);
  Send(REQUEST_CONNECTPARAMS, body);
  TRemotePacket reply;
  if (!Read(reply) || reply.GetCode() != 0) throw std::runtime_error("connect refused");
  // Set only after the reply is read, because the connect request and its reply travel
  // unenciphered.
  Handshaken = true;
  // The test thread wants a user before anything else.
  std::vector<Byte> block(8, 0);
  // The block is a count of 4, then "Test", then three zero bytes. It is enciphered even on a
  // plain connection, since the server's Login deciphers it regardless.
  block[0] = 4;
  std::memcpy(block.data() + 1, "Test", 4);
  Engine.EncryptBuffer(Cipher, block.data(), 8);
  std::vector<Byte> login;
  AddB4(login, 8);
  AddItem(login, block.data(), 8);
  Send(REQUEST_LOGIN, login);
  if (!Read(reply) || reply.GetCode() != 0) throw std::runtime_error("login refused");
}

// The wait applies to each receive and not to the whole, so data that trickles in can take longer
// than `waitMs`.
bool TRawClient::ReadExact(Byte* dest, size_t count, int waitMs) {
  size_t got = 0;
  while (got < count) {
    if (Socket.WaitReadable(waitMs) != 1) return false;
    const int64_t n = Socket.Receive(dest + got, count - got);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

bool TRawClient::ReadRaw(std::vector<Byte>& raw, int waitMs) {
  raw.assign(20, 0);
  if (!ReadExact(raw.data(), 20, waitMs)) return false;
  const Cardinal total = LoadU32(raw.data() + 16);
  // A total below the header size can't be a packet, and the upper bound of 64 MiB stops a garbled
  // length from causing a huge allocation.
  if (total < RemoteHeaderSize || total > (1u << 26)) return false;
  raw.resize(total);
  return ReadExact(raw.data() + 20, total - 20, waitMs);
}

bool TRawClient::Read(TRemotePacket& reply, int waitMs) {
  std::vector<Byte> raw;
  if (!ReadRaw(raw, waitMs)) return false;
  reply.Assign(raw.data(), raw.size());
  TPacketCodecSettings settings;
  settings.Cipher = Encrypted && Handshaken ? &Cipher : nullptr;
  reply.Decode(settings);
  return true;
}

// A closed socket turns readable and then yields no data. If a byte does arrive, the result is
// false and that byte is consumed, so the stream can't be read as packets afterwards.
bool TRawClient::ClosedWithoutReply(int waitMs) {
  if (Socket.WaitReadable(waitMs) != 1) return false;
  Byte b;
  return Socket.Receive(&b, 1) <= 0;
}

bool TRawClient::Silent(int waitMs) { return Socket.WaitReadable(waitMs) == 0; }

// Reads on from the packet's current position, so `withNumbers` must match what the server wrote.
TFailure ReadFailure(TRemotePacket& reply, bool withNumbers) {
  TFailure failure;
  for (int i = 0; i < 8; ++i) failure.Texts.push_back(reply.ReadText());
  if (withNumbers) {
    failure.Numbers.push_back(reply.ReadInteger());
    failure.Numbers.push_back(reply.ReadInteger());
  }
  return failure;
}

}  // namespace servertest
