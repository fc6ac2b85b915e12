#pragma once
// One entry of the server's log as the connection threads and the server object hand it over;
// the server object turns it into the engine's 416-byte log record.
#include "platform/rtl/Types.h"

// The version this server reports to clients and in every log entry.
inline constexpr Int64 RemoteServerVersion = 42600;

inline constexpr Byte ServerLogInformation = 0;
inline constexpr Byte ServerLogWarning = 1;
inline constexpr Byte ServerLogError = 2;

// Event type of request, receive and engine errors.
inline constexpr Byte ServerEventRequestError = 0;
// Event type of a connection's end, whoever ends it.
inline constexpr Byte ServerEventClosed = 5;

struct TServerLogEntry {
  TDateTime DateTime = 0;
  Byte Category = ServerLogInformation;
  Byte EventType = 0;
  String Message;
  Int64 ServerVersion = RemoteServerVersion;
  Int64 ClientVersion = 0;
  String ClientAddress;
  bool Encrypted = false;
  String UserName;
  Word RequestCode = 0;
  Cardinal ThreadId = 0;
  Cardinal SessionId = 0;
};
