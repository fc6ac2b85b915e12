// What the socket object does the same on every system: owning its handle and the checks.
#include "platform/os/OsSocket.h"

#include "platform/os/OsError.h"

OsSocket::~OsSocket() { Close(); }

// The handle has one owner: the source goes back to −1, so its destructor can't close the handle
// this object now holds.
OsSocket::OsSocket(OsSocket&& other) noexcept : FHandle(other.FHandle), FReceiveTimeoutMs(other.FReceiveTimeoutMs) {
  other.FHandle = -1;
  other.FReceiveTimeoutMs = -1;
}

OsSocket& OsSocket::operator=(OsSocket&& other) noexcept {
  // Without this test a self-assignment would close the socket and then mark it as not open.
  if (this != &other) {
    Close();
    FHandle = other.FHandle;
    FReceiveTimeoutMs = other.FReceiveTimeoutMs;
    other.FHandle = -1;
    other.FReceiveTimeoutMs = -1;
  }
  return *this;
}

bool OsSocket::CheckOpen() const {
  if (FHandle != -1) return true;
  OsSetLastError(OS_WSAENOTSOCK);
  return false;
}

bool OsResolveService(const std::string& service, int& port) {
  if (service.empty() || service.size() > 32) return false;
  if (service.find_first_not_of("0123456789") == std::string::npos) {
    // Five digits at most keep std::stoi far from overflow, where it would throw: "65535" passes,
    // "65536" fails the range test, and "000080" is refused for its length. A refusal here leaves
    // port untouched.
    if (service.size() > 5) return false;
    const int value = std::stoi(service);
    if (value > 65535) return false;
    port = value;
    return true;
  }
  return detail::ResolveServiceName(service, port);
}

std::string OsGetLocalHostAddress() {
  std::string address;
  if (OsResolveHost(OsGetLocalHostName(), address)) return address;
  return "127.0.0.1";
}
