#pragma once
// Blocking IPv4 TCP sockets: clients, listeners and accepted connections.
// Failures set OsGetLastError() to the Windows socket error numbers.
#include <cstddef>
#include <cstdint>
#include <string>

class OsSocket {
 public:
  OsSocket() = default;
  ~OsSocket();  // closes
  OsSocket(const OsSocket&) = delete;
  OsSocket& operator=(const OsSocket&) = delete;
  OsSocket(OsSocket&& other) noexcept;
  OsSocket& operator=(OsSocket&& other) noexcept;

  // `address` is a dotted IPv4 address or a host name; a time-out of 0 or
  // less waits as long as the system does.
  bool Connect(const std::string& address, uint16_t port, int timeoutMs = 0);
  // Binds to `address` ("" for every interface) and `port` (0: any free
  // port, see GetLocalPort) and listens.
  bool Listen(const std::string& address, uint16_t port, int backlog = 16);
  bool Accept(OsSocket& client);

  // Bytes moved by one call; 0 from Receive when the peer closed; −1 on failure.
  int64_t Send(const void* buffer, size_t count);
  int64_t Receive(void* buffer, size_t count);
  // Receive, waiting at most `timeoutMs` for the first byte (0: not at all, negative: without
  // limit): ReceiveTimedOut when nothing came in time.
  static constexpr int64_t ReceiveTimedOut = -2;
  int64_t ReceiveWithin(void* buffer, size_t count, int timeoutMs);
  // Sends what fits within the time-out without blocking beyond it: bytes sent, 0 when no
  // room came free in time, −1 on failure.
  int64_t SendWithin(const void* buffer, size_t count, int timeoutMs);
  // 1 readable (data, a closed peer or a pending connection), 0 timed out,
  // −1 failure. A negative time-out waits without limit.
  int WaitReadable(int timeoutMs);

  bool SetNoDelay(bool on);
  bool Shutdown();  // both directions
  bool Close();
  bool IsOpen() const { return FHandle != -1; }

  uint16_t GetLocalPort() const;
  std::string GetLocalAddress() const;
  std::string GetPeerAddress() const;
  uint16_t GetPeerPort() const;

 private:
  bool EnsureCreated();
  // False with OS_WSAENOTSOCK when no socket is open.
  bool CheckOpen() const;
  intptr_t FHandle = -1;
  // The receive time-out the system holds for the handle; negative for none.
  int FReceiveTimeoutMs = -1;
};

// Dotted IPv4 address of a host name (or of a dotted address itself).
bool OsResolveHost(const std::string& host, std::string& address);
// A TCP port given by number or by service name ("http"); false when neither.
bool OsResolveService(const std::string& service, int& port);
std::string OsGetLocalHostName();

namespace detail {
// The system half of OsResolveService: a service given by name.
bool ResolveServiceName(const std::string& service, int& port);
}  // namespace detail
std::string OsGetLocalHostAddress();  // "127.0.0.1" when nothing better is known
