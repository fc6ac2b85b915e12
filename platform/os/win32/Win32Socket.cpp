/*
 * Wraps blocking IPv4 TCP sockets and name lookup over Winsock. Connect and Listen start Winsock,
 * resolve the address and create the handle on first need; the transfer calls then need an open
 * handle, which CheckOpen tests. FHandle is -1 while there is no socket. Between calls the handle
 * stays in blocking mode: Connect and SendWithin leave that mode for a moment and restore it
 * before they return.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>
#include <mutex>

#include "platform/os/OsCallCounts.h"
#include "platform/os/OsError.h"
#include "platform/os/OsSocket.h"

namespace {

// Winsock is started once per process and the outcome is kept, so a failed start is not tried
// again. The error is set outside call_once so that later callers get it too, and it comes from
// the return value, because WSAGetLastError can't be used before a successful start.
bool StartSockets() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data;
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  if (result != 0) OsSetLastError(static_cast<uint32_t>(result));
  return result == 0;
}

// Call it right after the failing call, before another socket call can replace the error.
void SetFromSockets() { OsSetLastError(static_cast<uint32_t>(WSAGetLastError())); }

SOCKET S(intptr_t handle) { return static_cast<SOCKET>(handle); }

// An empty address means every local interface, as a listener wants. A name goes through
// OsResolveHost, which yields dotted text for inet_pton to parse.
bool MakeAddress(const std::string& address, uint16_t port, sockaddr_in& sa) {
  ZeroMemory(&sa, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (address.empty()) {
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  std::string dotted;
  if (!OsResolveHost(address, dotted)) return false;
  return inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) == 1;
}

std::string AddressText(const sockaddr_in& sa) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr copy = sa.sin_addr;
  inet_ntop(AF_INET, &copy, text, sizeof text);
  return text;
}

// Splits the time because tv_usec must stay below a million: 1500 ms becomes 1 s and 500000 µs.
timeval MakeTimeval(int ms) {
  timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

}  // namespace

bool OsSocket::EnsureCreated() {
  // A handle that already exists is reused, not replaced.
  if (FHandle != -1) return true;
  if (!StartSockets()) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    SetFromSockets();
    return false;
  }
  // Child processes must not inherit the handle: a copy there would keep the connection open after
  // Close here.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  FHandle = static_cast<intptr_t>(s);
  return true;
}

bool OsSocket::Connect(const std::string& address, uint16_t port, int timeoutMs) {
  if (!StartSockets()) return false;
  sockaddr_in sa;
  if (!MakeAddress(address, port, sa) || !EnsureCreated()) return false;
  SOCKET s = S(FHandle);
  // Zero or a negative time-out leaves the wait to the system's own limit.
  if (timeoutMs <= 0) {
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      SetFromSockets();
      return false;
    }
    return true;
  }
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  int error = 0;
  if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    error = WSAGetLastError();
    // On a non-blocking socket this only says that the connection is under way; select then waits
    // for the outcome.
    if (error == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      // Winsock reports a failed connect in the exception set, not as writable, so both sets are
      // watched.
      FD_SET(s, &failed);
      timeval tv = MakeTimeval(timeoutMs);
      int n = select(0, nullptr, &writable, &failed, &tv);
      if (n == 0) {
        error = WSAETIMEDOUT;
      } else if (n < 0) {
        error = WSAGetLastError();
      } else if (FD_ISSET(s, &failed)) {
        // SO_ERROR holds the reason for the failed attempt. If it holds none, the failure is still
        // reported, as a refused connection.
        int len = sizeof error;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len) != 0)
          error = WSAGetLastError();
        if (error == 0) error = WSAECONNREFUSED;
      } else {
        error = 0;
      }
    }
  }
  // Back to blocking on success and failure alike, since Send and Receive count on it. The error
  // waits in a variable because this call may change Winsock's own.
  nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (error != 0) {
    OsSetLastError(static_cast<uint32_t>(error));
    return false;
  }
  return true;
}

// Port 0 lets the system choose a free port, which GetLocalPort then tells.
bool OsSocket::Listen(const std::string& address, uint16_t port, int backlog) {
  if (!StartSockets()) return false;
  sockaddr_in sa;
  if (!MakeAddress(address, port, sa) || !EnsureCreated()) return false;
  SOCKET s = S(FHandle);
  if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(s, backlog) != 0) {
    SetFromSockets();
    return false;
  }
  return true;
}

bool OsSocket::Accept(OsSocket& client) {
  if (!CheckOpen()) return false;
  SOCKET s = accept(S(FHandle), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    SetFromSockets();
    return false;
  }
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // Only now is the client's former connection dropped; a failed accept leaves client untouched.
  client.Close();
  client.FHandle = static_cast<intptr_t>(s);
  return true;
}

// May send less than count, if only because Winsock takes an int length; the caller goes on from
// the returned number.
int64_t OsSocket::Send(const void* buffer, size_t count) {
  if (!CheckOpen()) return -1;
  ++detail::threadSocketCalls.Sends;
  int n = send(S(FHandle), static_cast<const char*>(buffer), count > INT_MAX ? INT_MAX : static_cast<int>(count), 0);
  if (n == SOCKET_ERROR) {
    SetFromSockets();
    return -1;
  }
  return n;
}

// Returns 0 when there was no room in time, which is not an error, and -1 on failure. A negative
// time-out is taken as 0 and only looks.
int64_t OsSocket::SendWithin(const void* buffer, size_t count, int timeoutMs) {
  if (!CheckOpen()) return -1;
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(S(FHandle), &writable);
  timeval tv = MakeTimeval(timeoutMs < 0 ? 0 : timeoutMs);
  ++detail::threadSocketCalls.Waits;
  const int ready = select(0, nullptr, &writable, nullptr, &tv);
  if (ready == SOCKET_ERROR) {
    SetFromSockets();
    return -1;
  }
  if (ready == 0) return 0;
  // Not blocking: room for a few bytes must not hold us until the whole piece fits.
  u_long on = 1, off = 0;
  ioctlsocket(S(FHandle), FIONBIO, &on);
  ++detail::threadSocketCalls.Sends;
  const int n = send(S(FHandle), static_cast<const char*>(buffer), count > INT_MAX ? INT_MAX : static_cast<int>(count), 0);
  // Read the error before the mode is switched back, which could overwrite it.
  const int error = n == SOCKET_ERROR ? WSAGetLastError() : 0;
  ioctlsocket(S(FHandle), FIONBIO, &off);
  if (n != SOCKET_ERROR) return n;
  // The room select saw can be gone by the time of the send; that counts as a time-out.
  if (error == WSAEWOULDBLOCK) return 0;
  OsSetLastError(static_cast<uint32_t>(error));
  return -1;
}

// For a non-zero count, 0 means the peer has closed its sending side.
int64_t OsSocket::Receive(void* buffer, size_t count) {
  if (!CheckOpen()) return -1;
  ++detail::threadSocketCalls.Receives;
  int n = recv(S(FHandle), static_cast<char*>(buffer), count > INT_MAX ? INT_MAX : static_cast<int>(count), 0);
  if (n == SOCKET_ERROR) {
    SetFromSockets();
    return -1;
  }
  return n;
}

// Returns 1 when readable, 0 on time-out and -1 on error; a negative time-out waits without limit.
// A connection closed by the peer is readable too, and the next Receive then returns 0.
int OsSocket::WaitReadable(int timeoutMs) {
  if (!CheckOpen()) return -1;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(S(FHandle), &readable);
  timeval tv = MakeTimeval(timeoutMs < 0 ? 0 : timeoutMs);
  ++detail::threadSocketCalls.Waits;
  int n = select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &tv);
  if (n == SOCKET_ERROR) {
    SetFromSockets();
    return -1;
  }
  return n > 0 ? 1 : 0;
}

// The time-out bounds the wait for the first bytes, not for the whole count. A negative one goes
// straight to the blocking Receive.
int64_t OsSocket::ReceiveWithin(void* buffer, size_t count, int timeoutMs) {
  // Not by a receive time-out on the handle: after one expires the connection's state is not
  // defined here.
  if (timeoutMs >= 0) {
    const int ready = WaitReadable(timeoutMs);
    if (ready < 0) return -1;
    if (ready == 0) return ReceiveTimedOut;
  }
  return Receive(buffer, count);
}

// Turning it on sends small pieces at once instead of gathering them while earlier data is
// unacknowledged.
bool OsSocket::SetNoDelay(bool on) {
  BOOL value = on ? TRUE : FALSE;
  if (!CheckOpen()) return false;
  if (setsockopt(S(FHandle), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
    SetFromSockets();
    return false;
  }
  return true;
}

// Ends both directions but keeps the handle; Close must still release it.
bool OsSocket::Shutdown() {
  if (!CheckOpen()) return false;
  if (shutdown(S(FHandle), SD_BOTH) != 0) {
    SetFromSockets();
    return false;
  }
  return true;
}

bool OsSocket::Close() {
  if (FHandle == -1) return true;
  SOCKET s = S(FHandle);
  // Cleared before closesocket, so the object is empty even if that fails, and a second Close does
  // nothing and succeeds.
  FHandle = -1;
  FReceiveTimeoutMs = -1;
  if (closesocket(s) != 0) {
    SetFromSockets();
    return false;
  }
  return true;
}

// Returns 0 when there is no socket or the system has no answer, without setting the last error.
uint16_t OsSocket::GetLocalPort() const {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (FHandle == -1 || getsockname(S(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

std::string OsSocket::GetLocalAddress() const {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (FHandle == -1 || getsockname(S(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return std::string();
  return AddressText(sa);
}

// Empty also for a socket that is not connected, such as a listening one.
std::string OsSocket::GetPeerAddress() const {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (FHandle == -1 || getpeername(S(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return std::string();
  return AddressText(sa);
}

uint16_t OsSocket::GetPeerPort() const {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (FHandle == -1 || getpeername(S(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool OsResolveHost(const std::string& host, std::string& address) {
  if (!StartSockets()) return false;
  in_addr direct;
  // Dotted text is returned as it stands, without a lookup.
  if (inet_pton(AF_INET, host.c_str(), &direct) == 1) {
    address = host;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (rc != 0 || !result) {
    // A temporary failure keeps its own error so that a caller can tell it is worth another try;
    // the rest become "host not found".
    OsSetLastError(rc == WSATRY_AGAIN ? OS_WSATRY_AGAIN : OS_WSAHOST_NOT_FOUND);
    return false;
  }
  // Only the first address of the list is used. The text must be made before the list is freed.
  address = AddressText(*reinterpret_cast<sockaddr_in*>(result->ai_addr));
  freeaddrinfo(result);
  return true;
}

bool detail::ResolveServiceName(const std::string& service, int& port) {
  if (!StartSockets()) return false;
  // getservbyname shares one result buffer between threads; getaddrinfo does not.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* result = nullptr;
  if (getaddrinfo(nullptr, service.c_str(), &hints, &result) != 0 || !result) {
    OsSetLastError(OS_WSAHOST_NOT_FOUND);
    return false;
  }
  // The port arrives in network byte order: "http" gives the bytes 0 and 80, which ntohs turns
  // into 80.
  port = ntohs(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_port);
  freeaddrinfo(result);
  return true;
}

std::string OsGetLocalHostName() {
  char name[256] = {};
  // Winsock must be started before gethostname works. The length passed is one short, so the
  // zeroed buffer keeps its terminator.
  if (!StartSockets() || gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}
