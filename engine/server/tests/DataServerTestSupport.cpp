/*
 * Supplies the harness and the raw protocol steps used by the data server tests. The harness hooks
 * the engine's log events into a list of its own, builds a server on a temporary folder and starts
 * its listeners; tests then read that list back as decoded records. Its clock replaces the
 * server's once it is frozen. The raw steps build request bodies by hand, send them through a raw
 * client and return the reply's code, with 0xFFFF standing for no reply at all.
 */
#include "DataServerTestSupport.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/core/codec/RequestCodes.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/ByteIO.h"

namespace dataservertest {

using servertest::TRawClient;

// Fields are packed without gaps. A text takes one length byte plus its full width: the message at
// 10 with 255 characters ends at 266, where the server version begins, and the address at 282 with
// 60 ends at 343.
TLogView ReadLogRecord(const TServerLogRecord& record) {
  const Byte* p = record.data();
  const auto shortText = [p](size_t offset, size_t width) {
    // Bounds the stored length by the field's width, so a wrong length byte cannot pull in the
    // neighbouring fields.
    const size_t length = std::min<size_t>(p[offset], width);
    return String(reinterpret_cast<const char*>(p + offset + 1), length);
  };
  TLogView v;
  v.DateTime = LoadDouble(p + 0);
  v.Category = p[8];
  v.EventType = p[9];
  v.Message = shortText(10, 255);
  v.ServerVersion = LoadI64(p + 266);
  v.ClientVersion = LoadI64(p + 274);
  v.ClientAddress = shortText(282, 60);
  v.Encrypted = p[343] != 0;
  v.UserName = shortText(344, 30);
  v.RequestCode = LoadU16(p + 375);
  v.RequestName = shortText(377, 30);
  v.ThreadId = LoadU32(p + 408);
  v.SessionId = LoadU32(p + 412);
  return v;
}

// The hooks are installed before the server is created, so its first entries are captured too.
// They can be called from server threads, hence the lock in each.
TServerHarness::TServerHarness(TServerOptions options) {
  Engine.SetServerEngine(true);
  Engine.SetOnServerLogEvent([this](const TServerLogRecord& record) {
    std::lock_guard<std::mutex> lock(FLogLock);
    FRecords.push_back(record);
  });
  Engine.SetOnServerLogCount([this](Integer& count) {
    std::lock_guard<std::mutex> lock(FLogLock);
    count = Integer(FRecords.size());
  });
  Engine.SetOnServerLogRecord([this](Integer number, TServerLogRecord& record) {
    std::lock_guard<std::mutex> lock(FLogLock);
    // Numbers start at 1. Outside the range the caller's record is left as it was.
    if (number >= 1 && number <= Integer(FRecords.size())) record = FRecords[size_t(number - 1)];
  });
  Settings.ServerName = "Test server";
  Settings.ConfigFileName = Folder / "server";
  Settings.EncryptionPassword = DefaultEncryptionPassword;
  Settings.EncryptedOnly = options.EncryptedOnly;
  Settings.MainAddress = "127.0.0.1";
  Settings.AdminAddress = "127.0.0.1";
  Settings.MainThreadCacheSize = 10;
  Settings.AdminThreadCacheSize = 1;
  CreateServer();
  Server->StartAdminServer();
  if (options.StartMain) Server->StartMainServer();
}

// The hooks and the clock reach into this object, so the server has to end before any member is
// destroyed.
TServerHarness::~TServerHarness() { Server.reset(); }

void TServerHarness::CreateServer() {
  // The old server goes first, so that two never work on the same engine and configuration file.
  // The new one has its listeners stopped and no frozen clock.
  Server.reset();
  Server = std::make_unique<TDataServer>(Engine, Settings);
  Server->ReceiveWaitLimitMs = 5000;
  Server->BusyRetryMs = 20;
}

// Reads the whole configuration, lets the caller change it and writes it back, so values the
// caller leaves alone keep their setting.
void TServerHarness::SetConfig(const std::function<void(TServerConfigValues&, TStringList&, TStringList&)>& change) {
  TServerConfigValues values;
  TStringList allowed;
  TStringList blocked;
  Config().GetServerConfig(values, &allowed, &blocked);
  change(values, allowed, blocked);
  Config().SetServerConfig(values, &allowed, &blocked);
}

std::vector<TLogView> TServerHarness::Log() {
  std::lock_guard<std::mutex> lock(FLogLock);
  std::vector<TLogView> views;
  for (const TServerLogRecord& r : FRecords) views.push_back(ReadLogRecord(r));
  return views;
}

std::vector<TLogView> TServerHarness::Log(Byte eventType) {
  std::vector<TLogView> views;
  // Works on the copy from Log() and takes no lock itself; locking here as well would deadlock,
  // since the mutex is not recursive.
  for (const TLogView& v : Log())
    if (v.EventType == eventType) views.push_back(v);
  return views;
}

void TServerHarness::ClearLog() {
  std::lock_guard<std::mutex> lock(FLogLock);
  FRecords.clear();
}

std::unique_ptr<TDataSession> TServerHarness::NewClient(const String& user, const String& password) {
  auto session = std::make_unique<TDataSession>(&ClientEngine);
  session->SetRemote(true);
  session->GetLink().RemoteAddress = "127.0.0.1";
  session->GetLink().RemotePort = Port();
  session->GetLink().RemoteTimeout = 30;
  session->GetLink().RemoteUser = user;
  session->GetLink().RemotePassword = password;
  return session;
}

bool TServerHarness::WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  // The leading colons pick the free function; without them the method would call itself.
  return ::WaitUntil(condition, timeoutMs);
}

bool TServerHarness::WaitCounts(Integer sessions, Integer connected) {
  return WaitUntil([&] {
    return Server->GetSessionCount() == sessions && Server->GetConnectedSessionCount() == connected;
  });
}

// Can be called again to move the time. The inner block releases the lock before the server is
// given a clock that takes the same lock.
void TServerHarness::Freeze(TDateTime at) {
  {
    std::lock_guard<std::mutex> lock(FClockLock);
    FNow = at;
  }
  Server->SetClock([this] {
    std::lock_guard<std::mutex> lock(FClockLock);
    return FNow;
  });
}

// Has an effect on the server only after Freeze. Times count in days, so 75 seconds add 75 /
// 86400.
void TServerHarness::Advance(double seconds) {
  std::lock_guard<std::mutex> lock(FClockLock);
  FNow += seconds / 86400.0;
}

// --- raw steps ---------------------------------------------------------------------------------------

Word TRawSession::Connect(Int64 version, bool encrypted, const String& name, Integer process, TRemotePacket* reply) {
  std::vector<Byte> body;
  TRawClient::AddB8(body, version);
  TRawClient::AddB1(body, encrypted ? 1 : 0);
  TRawClient::AddText(body, name);
  TRawClient::AddB4(body, Cardinal(process));
  // Set before the request goes out, while Handshaken waits for a code of 0, because the connect
  // itself travels in clear.
  Client.Encrypted = encrypted;
  Client.Send(REQUEST_CONNECTPARAMS, body);
  TRemotePacket packet;
  if (!Client.Read(packet)) return 0xFFFF;
  if (packet.GetCode() == 0) {
    SessionId = packet.ReadCardinal();
    Client.Handshaken = true;
  }
  if (reply) *reply = packet;
  return packet.GetCode();
}

// Unlike in Connect, the session id goes into the request, right behind the version, and is kept
// from the argument when the server accepts.
Word TRawSession::Reconnect(Cardinal sessionId, const String& name, Integer process, Int64 version, bool encrypted) {
  std::vector<Byte> body;
  TRawClient::AddB8(body, version);
  TRawClient::AddB4(body, sessionId);
  TRawClient::AddB1(body, encrypted ? 1 : 0);
  TRawClient::AddText(body, name);
  TRawClient::AddB4(body, Cardinal(process));
  Client.Encrypted = encrypted;
  Client.Send(REQUEST_RECONNECT, body);
  TRemotePacket packet;
  if (!Client.Read(packet)) return 0xFFFF;
  if (packet.GetCode() == 0) {
    SessionId = sessionId;
    Client.Handshaken = true;
  }
  return packet.GetCode();
}

Word TRawSession::Login(const String& user, const String& password) {
  // Room for two length bytes and both texts, rounded up to a multiple of eight: five and five
  // characters need 12 bytes and get 16. Each length is a single byte, so neither text may exceed
  // 255 characters.
  std::vector<Byte> block((user.size() + password.size() + 2 + 7) / 8 * 8, 0);
  block[0] = Byte(user.size());
  std::memcpy(block.data() + 1, user.data(), user.size());
  block[1 + user.size()] = Byte(password.size());
  std::memcpy(block.data() + 2 + user.size(), password.data(), password.size());
  // The block is ciphered even when the connection is not, so the password does not cross in
  // clear.
  Client.Engine.EncryptBuffer(Client.Cipher, block.data(), Integer(block.size()));
  std::vector<Byte> body;
  TRawClient::AddB4(body, Cardinal(block.size()));
  TRawClient::AddItem(body, block.data(), block.size());
  return Request(REQUEST_LOGIN, body);
}

Word TRawSession::Request(Word code, const std::vector<Byte>& body) {
  Client.Send(code, body);
  TRemotePacket packet;
  if (!Client.Read(packet)) return 0xFFFF;
  return packet.GetCode();
}

}  // namespace dataservertest
