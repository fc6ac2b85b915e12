#include <mutex>

#include "engine/server/DataServer.h"
#include "platform/rtl/ByteIO.h"

TServerLogRecord MakeServerLogRecord(const TServerLogEntry& entry, const String& requestName) {
  ByteWriter w(ServerLogRecordSize);
  const auto shortText = [&w](const String& text, size_t width) {
    const String cut = text.substr(0, width);
    w.U8(Byte(cut.size()));
    w.FixedString(cut, width);
  };
  w.F64(entry.DateTime);
  w.U8(entry.Category);
  w.U8(entry.EventType);
  shortText(entry.Message, 255);
  w.I64(entry.ServerVersion);
  w.I64(entry.ClientVersion);
  shortText(entry.ClientAddress, 60);
  w.Bool(entry.Encrypted);
  shortText(entry.UserName, 30);
  w.U16(entry.RequestCode);
  shortText(requestName, 30);
  w.U32(entry.ThreadId);
  w.U32(entry.SessionId);
  TServerLogRecord record{};
  const std::vector<Byte>& bytes = w.Data();
  std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), record.size()), record.begin());
  return record;
}

void TDataServer::LogEvent(const TServerLogEntry& entry) {
  std::lock_guard<std::recursive_mutex> lock(FLogLock);
  FEngine.DoServerLogEvent(MakeServerLogRecord(entry, FEngine.GetRequestName(entry.RequestCode)));
}

void TDataServer::LogEvent(Byte category, Byte eventType, Cardinal sessionId, Cardinal threadId, Word requestCode,
                           const String& userName, bool encrypted, const String& clientAddress, Int64 clientVersion,
                           Int64 serverVersion, const String& message, TDateTime dateTime) {
  TServerLogEntry entry;
  entry.DateTime = dateTime;
  entry.Category = category;
  entry.EventType = eventType;
  entry.Message = message;
  entry.ServerVersion = serverVersion;
  entry.ClientVersion = clientVersion;
  entry.ClientAddress = clientAddress;
  entry.Encrypted = encrypted;
  entry.UserName = userName;
  entry.RequestCode = requestCode;
  entry.ThreadId = threadId;
  entry.SessionId = sessionId;
  LogEvent(entry);
}

void TDataServer::LogServer(Byte category, Byte eventType, const String& message) {
  TServerLogEntry entry;
  entry.DateTime = GetNow();
  entry.Category = category;
  entry.EventType = eventType;
  entry.Message = message;
  LogEvent(entry);
}

Integer TDataServer::GetLogCount() {
  std::lock_guard<std::recursive_mutex> lock(FLogLock);
  return FEngine.DoServerLogCount();
}

TServerLogRecord TDataServer::GetLogRecord(Integer number) {
  std::lock_guard<std::recursive_mutex> lock(FLogLock);
  TServerLogRecord record{};
  FEngine.DoServerLogRecord(number, record);
  return record;
}
