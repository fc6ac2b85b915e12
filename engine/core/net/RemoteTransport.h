#pragma once
// The client side of the remote protocol: the blocking socket a remote session talks through
// and the identity it presents at connect and reconnect. The exchange itself is made of
// TRemoteLink's transport methods (RemoteTransport.cpp).
#include "platform/os/OsSocket.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

class TDataEngine;

// Version of this client's engine, sent with connect and reconnect.
inline constexpr Int64 RemoteClientVersion = 42600;
// Servers from this version send a third connect-reply value.
inline constexpr Int64 ConnectValueVersion = 42300;
// The same on every connection and from every thread of this program.
inline constexpr Cardinal RemoteClientTag = 0x5A425631;
// Largest piece moved by one send or receive call.
inline constexpr Cardinal RemoteChunkSize = 65536;
// Password callbacks answered in one wait before the server counts as misbehaving.
inline constexpr Integer MaxPasswordCallbacks = 16;
// The digest every engine accepts besides its own signature's.
inline constexpr const char* DefaultSignature = "HDPEDL_TOX";

// The computer's name (at most 15 characters) followed by the decimal process id.
String GetRemoteClientName();

class ESocketError : public Exception {
 public:
  using Exception::Exception;
};

// A blocking TCP client. Every failure records the socket error code in the engine and raises
// ESocketError("Socket Error").
class TDataSocket {
 public:
  explicit TDataSocket(TDataEngine* engine) : FEngine(engine) {}

  String Host;     // resolved and used instead of Address when set
  String Address;  // dotted address
  Integer Port = 0;
  String Service;  // used instead of Port when set; only numeric services are known here

  // Connects within the time-out (milliseconds; 0 waits as long as the system does).
  void Open(Integer timeoutMs);
  void Close();
  bool GetConnected() const { return FSocket.IsOpen(); }
  // Bytes sent by one call; 0 when no room came free within the time-out.
  Integer SendBuf(const void* buffer, Integer count, Integer timeoutMs);
  // Bytes received by one call, waiting at most `timeoutMs` for the first only when none are
  // there: 0 when the peer closed, -1 when nothing came in time.
  Integer ReceiveBuf(void* buffer, Integer count, Integer timeoutMs);
  // Whether data (or the peer's close) is waiting within the time-out.
  bool WaitReadable(Integer milliseconds);

 private:
  [[noreturn]] void SocketError(const char* text = "Socket Error");

  TDataEngine* FEngine;
  OsSocket FSocket;
};
