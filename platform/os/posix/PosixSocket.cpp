/*
 * Carries OsSocket's IPv4 stream connections over the POSIX calls, with host and service lookup
 * beside them. FHandle holds the descriptor, or -1 when there is none: Connect and Listen create
 * it on demand, Accept puts a new one into another object, and Close takes it back to -1.
 * Addresses reach Connect and Listen through MakeAddress, which leans on OsResolveHost. Operations
 * that fail in a socket call turn errno into the last error; the port and address getters just
 * give 0 or an empty string.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/OsCallCounts.h"
#include "platform/os/OsError.h"
#include "platform/os/OsSocket.h"
#include "platform/os/posix/PosixInternal.h"

namespace {

// An empty address becomes INADDR_ANY, so Listen takes connections on every local interface. Other
// text goes through OsResolveHost first, which sets the last error itself when it finds nothing.
bool MakeAddress(const std::string& address, uint16_t port, sockaddr_in& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (address.empty()) {
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  std::string dotted;
  if (!OsResolveHost(address, dotted)) return false;
  return ::inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) == 1;
}

std::string AddressText(const sockaddr_in& sa) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  return text;
}

// Gives poll's own result: above 0 when ready, 0 on time-out, -1 with errno still set for the
// caller to translate. A negative timeoutMs waits without limit.
int PollOne(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    ++detail::threadSocketCalls.Waits;
    int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

bool OsSocket::EnsureCreated() {
  // A socket left by an earlier call is used again, so a failed Connect or Listen keeps its
  // descriptor until Close.
  if (FHandle != -1) return true;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    detail::SetSocketErrnoError(errno);
    return false;
  }
  FHandle = fd;
  return true;
}

bool OsSocket::Connect(const std::string& address, uint16_t port, int timeoutMs) {
  sockaddr_in sa;
  if (!MakeAddress(address, port, sa) || !EnsureCreated()) return false;
  int fd = static_cast<int>(FHandle);
  // Zero or less means no limit of ours: the connect blocks for as long as the system lets it.
  if (timeoutMs <= 0) {
    while (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      if (errno == EINTR) continue;
      detail::SetSocketErrnoError(errno);
      return false;
    }
    return true;
  }
  // The wait can be bounded only if connect returns at once, so the handle is made non-blocking
  // for the attempt; the old flags go back on success and failure alike, since Send and Receive
  // count on a blocking handle.
  int fl = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  // Kept apart from errno, which the fcntl that restores the flags could overwrite before the
  // error is reported.
  int error = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      int n = PollOne(fd, POLLOUT, timeoutMs);
      if (n == 0) {
        error = ETIMEDOUT;
      } else if (n < 0) {
        error = errno;
      } else {
        // Writable means only that the attempt has ended. SO_ERROR tells how: 0 for connected,
        // otherwise the errno of the failure, such as ECONNREFUSED.
        socklen_t len = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
      }
    }
  }
  ::fcntl(fd, F_SETFL, fl);
  if (error != 0) {
    detail::SetSocketErrnoError(error);
    return false;
  }
  return true;
}

bool OsSocket::Listen(const std::string& address, uint16_t port, int backlog) {
  sockaddr_in sa;
  if (!MakeAddress(address, port, sa) || !EnsureCreated()) return false;
  int fd = static_cast<int>(FHandle);
  // SO_REUSEADDR must be set before bind to count: it lets a restarted server take its port while
  // old connections linger in TIME_WAIT.
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, backlog) != 0) {
    detail::SetSocketErrnoError(errno);
    return false;
  }
  return true;
}

bool OsSocket::Accept(OsSocket& client) {
  if (!CheckOpen()) return false;
  for (;;) {
    int fd = ::accept4(static_cast<int>(FHandle), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      // The client's former socket is closed only once a new one is there, so a failed Accept
      // leaves it alone. Close also resets its remembered receive time-out, which the new
      // descriptor doesn't have.
      client.Close();
      client.FHandle = fd;
      return true;
    }
    if (errno != EINTR) break;
  }
  detail::SetSocketErrnoError(errno);
  return false;
}

int64_t OsSocket::Send(const void* buffer, size_t count) {
  if (!CheckOpen()) return -1;
  for (;;) {
    ++detail::threadSocketCalls.Sends;
    // May take fewer bytes than count, and the caller sends the rest. MSG_NOSIGNAL makes a
    // connection closed by the peer an EPIPE error here instead of a SIGPIPE that would end the
    // process.
    ssize_t n = ::send(static_cast<int>(FHandle), buffer, count, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno != EINTR) break;
  }
  detail::SetSocketErrnoError(errno);
  return -1;
}

// Returns the bytes taken, 0 if no room came in time, or -1 on error. A negative timeoutMs counts
// as 0 here, whereas ReceiveWithin takes it as no limit.
int64_t OsSocket::SendWithin(const void* buffer, size_t count, int timeoutMs) {
  if (!CheckOpen()) return -1;
  const int fd = static_cast<int>(FHandle);
  // Room is there most of the time: the wait comes only when a first try finds none.
  for (bool waited = false;;) {
    // Not blocking: room for a few bytes must not hold us until the whole piece fits.
    ++detail::threadSocketCalls.Sends;
    ssize_t n = ::send(fd, buffer, count, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    // One wait per call: if the room is gone again by the second try, the caller gets 0 rather
    // than another full time-out.
    if (waited) return 0;
    const int ready = PollOne(fd, POLLOUT, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0) break;
    if (ready == 0) return 0;
    waited = true;
  }
  detail::SetSocketErrnoError(errno);
  return -1;
}

int64_t OsSocket::Receive(void* buffer, size_t count) { return ReceiveWithin(buffer, count, -1); }

int64_t OsSocket::ReceiveWithin(void* buffer, size_t count, int timeoutMs) {
  if (!CheckOpen()) return -1;
  const int fd = static_cast<int>(FHandle);
  // The time-out rides on the handle, set again only when it changes: one system call per
  // receive where a wait before each would take two.
  const int wanted = timeoutMs < 0 ? -1 : timeoutMs;
  // A wanted time of 0 goes by MSG_DONTWAIT below and leaves the handle's setting as it is, so
  // switching between 0 and 500 ms costs no further setsockopt.
  if (wanted != 0 && wanted != FReceiveTimeoutMs) {
    timeval tv{};
    if (wanted > 0) {
      // 1500 ms becomes 1 s and 500000 us. For -1 both fields stay 0, which SO_RCVTIMEO reads as
      // no time-out.
      tv.tv_sec = wanted / 1000;
      tv.tv_usec = (wanted % 1000) * 1000;
    }
    ++detail::threadSocketCalls.Settings;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
      detail::SetSocketErrnoError(errno);
      return -1;
    }
    FReceiveTimeoutMs = wanted;
  }
  for (;;) {
    ++detail::threadSocketCalls.Receives;
    ssize_t n = ::recv(fd, buffer, count, wanted == 0 ? MSG_DONTWAIT : 0);
    if (n >= 0) return n;
    // With SO_RCVTIMEO set, an expired wait shows as EAGAIN too, so both the waiting and the
    // non-blocking receive end here. It is kept apart from 0, which means the peer closed its
    // side.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return ReceiveTimedOut;
    if (errno != EINTR) break;
  }
  detail::SetSocketErrnoError(errno);
  return -1;
}

// Gives 1, 0 on time-out, or -1. A closed or failed connection counts as readable too; the receive
// that follows tells which it was.
int OsSocket::WaitReadable(int timeoutMs) {
  if (!CheckOpen()) return -1;
  int n = PollOne(static_cast<int>(FHandle), POLLIN, timeoutMs);
  if (n < 0) {
    detail::SetSocketErrnoError(errno);
    return -1;
  }
  return n > 0 ? 1 : 0;
}

bool OsSocket::SetNoDelay(bool on) {
  if (!CheckOpen()) return false;
  int value = on ? 1 : 0;
  if (::setsockopt(static_cast<int>(FHandle), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0) {
    detail::SetSocketErrnoError(errno);
    return false;
  }
  return true;
}

// Ends both directions but keeps the descriptor, so Close is still needed afterwards.
bool OsSocket::Shutdown() {
  if (!CheckOpen()) return false;
  if (::shutdown(static_cast<int>(FHandle), SHUT_RDWR) != 0) {
    detail::SetSocketErrnoError(errno);
    return false;
  }
  return true;
}

bool OsSocket::Close() {
  if (FHandle == -1) return true;
  int fd = static_cast<int>(FHandle);
  // Forgotten before close is called: Linux frees the descriptor even when close reports an error,
  // and a second close could hit a number another thread has just been given.
  FHandle = -1;
  // Back to a new socket's state; a stale value would make ReceiveWithin skip setting the time-out
  // on the next descriptor.
  FReceiveTimeoutMs = -1;
  if (::close(fd) != 0) {
    detail::SetSocketErrnoError(errno);
    return false;
  }
  return true;
}

// After a Listen on port 0 this tells the port the system chose.
uint16_t OsSocket::GetLocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (FHandle == -1 || ::getsockname(static_cast<int>(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return 0;
  return ntohs(sa.sin_port);
}

std::string OsSocket::GetLocalAddress() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (FHandle == -1 || ::getsockname(static_cast<int>(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return std::string();
  return AddressText(sa);
}

std::string OsSocket::GetPeerAddress() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (FHandle == -1 || ::getpeername(static_cast<int>(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return std::string();
  return AddressText(sa);
}

uint16_t OsSocket::GetPeerPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (FHandle == -1 || ::getpeername(static_cast<int>(FHandle), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return 0;
  return ntohs(sa.sin_port);
}

// Dotted text is passed through without a lookup. For a name the first IPv4 address found is
// taken, and on failure address is left unchanged.
bool OsResolveHost(const std::string& host, std::string& address) {
  in_addr direct;
  if (::inet_pton(AF_INET, host.c_str(), &direct) == 1) {
    address = host;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  if (rc != 0 || !result) {
    // EAI_AGAIN is a passing failure of the name service, worth another try; other failures are
    // reported as an unknown host.
    OsSetLastError(rc == EAI_AGAIN ? OS_WSATRY_AGAIN : OS_WSAHOST_NOT_FOUND);
    return false;
  }
  address = AddressText(*reinterpret_cast<sockaddr_in*>(result->ai_addr));
  ::freeaddrinfo(result);
  return true;
}

bool detail::ResolveServiceName(const std::string& service, int& port) {
  // getservbyname shares one result buffer between threads; getaddrinfo does not.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Limits the lookup to stream services, as one name may have different TCP and UDP entries.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* result = nullptr;
  if (::getaddrinfo(nullptr, service.c_str(), &hints, &result) != 0 || !result) {
    OsSetLastError(OS_WSAHOST_NOT_FOUND);
    return false;
  }
  port = ntohs(reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_port);
  ::freeaddrinfo(result);
  return true;
}

std::string OsGetLocalHostName() {
  // Zero-filled, with the last byte held back from gethostname, so the name is terminated even if
  // it was cut.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}
