/*
 * Turns log entries into fixed-size records and back, and hands the records to the engine's log
 * hooks. LogServer and the long LogEvent fill an entry and pass it to the short LogEvent, which
 * encodes it and calls the hook. The record has no field tags, so writer and reader must keep the
 * same order and widths. One lock covers writing, counting and fetching.
 */
#include <algorithm>
#include <mutex>
#include <span>

#include "engine/server/DataServer.h"
#include "platform/rtl/ByteIO.h"

TServerLogRecord MakeServerLogRecord(const TServerLogEntry& entry, const String& requestName) {
  ByteWriter w(ServerLogRecordSize);
  // Writes a length byte and then a field of fixed width, so the offsets after it do not depend on
  // the text. "admin" in a width of 30 gives the length 5 and a 30-byte field; longer text is cut.
  // A width above 255 would not fit the length byte.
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
  // The record starts zeroed and takes at most its own size, so bytes that were not written read
  // as zero and the copy cannot run past the end.
  TServerLogRecord record{};
  const std::vector<Byte>& bytes = w.Data();
  std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), record.size()), record.begin());
  return record;
}

TServerLogEntry ReadServerLogRecord(const TServerLogRecord& record, String* requestName) {
  ByteReader r(record.data(), record.size());
  // A length byte larger than its field is read as the whole field.
  const auto shortText = [&r](size_t width) {
    const size_t length = std::min<size_t>(r.U8(), width);
    // Takes the full width whatever the length says; otherwise the next field would be read from
    // inside this one.
    const std::span<const Byte> bytes = r.View(width);
    return String(reinterpret_cast<const char*>(bytes.data()), length);
  };
  TServerLogEntry entry;
  entry.DateTime = r.F64();
  entry.Category = r.U8();
  entry.EventType = r.U8();
  entry.Message = shortText(255);
  entry.ServerVersion = r.I64();
  entry.ClientVersion = r.I64();
  entry.ClientAddress = shortText(60);
  entry.Encrypted = r.Bool();
  entry.UserName = shortText(30);
  entry.RequestCode = r.U16();
  // Read even when the caller does not want the name, since the reader has to pass it to reach the
  // thread and session ids.
  const String name = shortText(30);
  if (requestName) *requestName = name;
  entry.ThreadId = r.U32();
  entry.SessionId = r.U32();
  return entry;
}

// The request's name is looked up here and stored as text beside its code. The lock is recursive,
// so a hook that logs or reads the log on the same thread does not block itself.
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

// For entries of the server itself, stamped with the current time. Session, user and client fields
// keep the defaults of TServerLogEntry.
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

// The number goes to the hook unchecked. If the hook fills nothing in, the caller gets a zeroed
// record.
TServerLogRecord TDataServer::GetLogRecord(Integer number) {
  std::lock_guard<std::recursive_mutex> lock(FLogLock);
  TServerLogRecord record{};
  FEngine.DoServerLogRecord(number, record);
  return record;
}
