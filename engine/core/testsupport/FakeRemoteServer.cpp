#include "engine/core/testsupport/FakeRemoteServer.h"

#include <chrono>
#include <cstring>

#include "engine/core/codec/RequestCodes.h"
#include "platform/rtl/ByteIO.h"

// --- connection --------------------------------------------------------------------------------------

bool TFakeConnection::ReadExact(Byte* dest, size_t count, int waitMs) {
  size_t got = 0;
  int waited = 0;
  while (got < count) {
    if (Server.FStop || !FSocket.IsOpen()) return false;
    const int r = FSocket.WaitReadable(50);
    if (r < 0) return false;
    if (r == 0) {
      waited += 50;
      if (waited >= waitMs) return false;
      continue;
    }
    const int64_t n = FSocket.Receive(dest + got, count - got);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

bool TFakeConnection::ReadRequest(TRemotePacket& request, TFakeRequest& seen, int waitMs) {
  Byte head[20];
  if (!ReadExact(head, 20, waitMs)) return false;
  const Cardinal total = LoadU32(head + 16);
  if (total < RemoteHeaderSize || total > (64u << 20)) return false;
  std::vector<Byte> raw(total);
  std::memcpy(raw.data(), head, 20);
  if (!ReadExact(raw.data() + 20, total - 20, 5000)) return false;
  request = TRemotePacket();
  request.Assign(raw.data(), raw.size());
  TPacketCodecSettings settings;
  settings.Cipher = Handshaken && Encrypted ? &Cipher : nullptr;
  request.Decode(settings);
  AskedLevel = AskedCompressionLevel(request.Header().Compression);
  seen.Code = request.GetCode();
  seen.Raw = std::move(raw);
  TRemotePacket items = request;
  while (!items.AtEnd()) seen.Items.push_back(items.ReadBytes());
  return true;
}

void TFakeConnection::SendRaw(const void* data, size_t count) {
  const Byte* p = static_cast<const Byte*>(data);
  size_t sent = 0;
  while (sent < count && FSocket.IsOpen()) {
    const int64_t n = FSocket.Send(p + sent, count - sent);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

void TFakeConnection::Reply(Word code, const std::function<void(TRemotePacket&)>& items) {
  TRemotePacket reply;
  reply.SetCode(code);
  reply.Clear();
  if (items) items(reply);
  TPacketCodecSettings settings;
  settings.Digest = Server.Engine.GetOptions().SignatureDigest;
  settings.AskedLevel = AskedLevel;
  settings.PeerVersion = ClientVersion;
  settings.Cipher = Handshaken && Encrypted ? &Cipher : nullptr;
  reply.Finish(settings);
  SendRaw(reply.Data(), reply.Length());
}

void TFakeConnection::Failure(Word code, const TEngineErrorContext& context) {
  Reply(code, [&](TRemotePacket& p) { WriteFailureBody(p, context, Server.Version); });
}

// --- server ---------------------------------------------------------------------------------------------

TFakeRemoteServer::TFakeRemoteServer(TDataEngine& engine) : Engine(engine) {
  FListener.Listen("127.0.0.1", 0);
  FThread = std::thread([this] { Run(); });
}

TFakeRemoteServer::~TFakeRemoteServer() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

void TFakeRemoteServer::SetHandler(THandler handler) {
  std::lock_guard<std::mutex> lock(FLock);
  FHandler = std::move(handler);
}

void TFakeRemoteServer::Run() {
  while (!FStop) {
    if (FListener.WaitReadable(50) != 1) continue;
    OsSocket client;
    if (!FListener.Accept(client)) continue;
    ++FConnections;
    Serve(client);
  }
}

void TFakeRemoteServer::Serve(OsSocket& socket) {
  TFakeConnection connection(*this, socket);
  while (!FStop && socket.IsOpen()) {
    TRemotePacket request;
    TFakeRequest seen;
    if (!connection.ReadRequest(request, seen, 60000)) return;
    THandler handler;
    {
      std::lock_guard<std::mutex> lock(FLock);
      FRequests.push_back(seen);
      handler = FHandler;
    }
    if (handler)
      handler(connection, request);
    else
      Answer(connection, request);
  }
}

void TFakeRemoteServer::Answer(TFakeConnection& c, TRemotePacket& request) {
  switch (request.GetCode()) {
    case REQUEST_CONNECTPARAMS:
    case REQUEST_RECONNECT: {
      c.ClientVersion = request.ReadInt64();
      if (request.GetCode() == REQUEST_RECONNECT) request.ReadCardinal();
      c.Encrypted = request.ReadBool();
      if (RequireEncryption && !c.Encrypted) {
        c.Failure(ZDB_REMOTEENCRYPTREQ);
        return;
      }
      const TMD5Digest key = MD5DigestOfString(EncryptionPassword);
      c.Cipher = InitCrypto(TCipherHooks{}, key.data(), 16);
      if (request.GetCode() == REQUEST_CONNECTPARAMS)
        c.Reply(0, [&](TRemotePacket& p) {
          p.WriteCardinal(SessionId);
          p.WriteInt64(Version);
          if (Version >= 42300) p.WriteCardinal(3);
          p.WriteText("REDORODOZID");
        });
      else
        c.Reply(0);
      c.Handshaken = true;
      return;
    }
    case REQUEST_LOGIN: {
      const Cardinal size = request.ReadCardinal();
      std::vector<Byte> block = request.ReadBytes();
      if (block.size() != size || size % 8 != 0 || size < 8) {
        c.Failure(ZDB_REMOTEINVLOGIN);
        return;
      }
      DecryptBuffer(TCipherHooks{}, c.Cipher, block.data(), Integer(size));
      const size_t userLength = block[0];
      String user(block.begin() + 1, block.begin() + 1 + std::min<size_t>(userLength, size - 1));
      String password;
      if (1 + userLength < size) {
        const size_t passwordLength = std::min<size_t>(block[1 + userLength], size - 2 - userLength);
        password.assign(block.begin() + 2 + userLength, block.begin() + 2 + userLength + passwordLength);
      }
      {
        std::lock_guard<std::mutex> lock(FLock);
        FLoginUser = user;
        FLoginPassword = password;
      }
      if (RefuseLogins > 0) {
        --RefuseLogins;
        c.Failure(ZDB_REMOTEINVLOGIN);
      } else {
        c.Reply(0);
      }
      return;
    }
    case REQUEST_PING:
    case REQUEST_LOGOUT:
    case REQUEST_CALLBACKRESPONSE:
      return;
    default:
      c.Reply(0);
  }
}

std::vector<TFakeRequest> TFakeRemoteServer::Requests() {
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

std::vector<Word> TFakeRemoteServer::Codes() {
  std::lock_guard<std::mutex> lock(FLock);
  std::vector<Word> codes;
  for (const TFakeRequest& r : FRequests) codes.push_back(r.Code);
  return codes;
}

int TFakeRemoteServer::Count(Word code) {
  int n = 0;
  for (Word c : Codes()) n += c == code;
  return n;
}

String TFakeRemoteServer::LoginUser() {
  std::lock_guard<std::mutex> lock(FLock);
  return FLoginUser;
}

String TFakeRemoteServer::LoginPassword() {
  std::lock_guard<std::mutex> lock(FLock);
  return FLoginPassword;
}

bool TFakeRemoteServer::WaitFor(Word code, int timeoutMs) {
  return WaitUntil([&] { return Count(code) > 0; }, timeoutMs);
}

// --- item bytes -----------------------------------------------------------------------------------------

std::vector<Byte> ItemText(const String& text) { return std::vector<Byte>(text.begin(), text.end()); }
std::vector<Byte> ItemB1(Byte value) { return {value}; }

std::vector<Byte> ItemB2(Word value) {
  std::vector<Byte> b(2);
  StoreU16(b.data(), value);
  return b;
}

std::vector<Byte> ItemB4(Cardinal value) {
  std::vector<Byte> b(4);
  StoreU32(b.data(), value);
  return b;
}

std::vector<Byte> ItemB8(Int64 value) {
  std::vector<Byte> b(8);
  StoreI64(b.data(), value);
  return b;
}

std::vector<Byte> ItemF8(double value) {
  std::vector<Byte> b(8);
  StoreDouble(b.data(), value);
  return b;
}
