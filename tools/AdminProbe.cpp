// zdb-admin-probe HOST PORT USER PASSWORD: logs in to a server's administration port and prints
// its state and sessions.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/core/DataEngine.h"
#include "engine/core/Session.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

bool IsDottedAddress(const std::string& text) {
  int dots = 0;
  for (char c : text) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

std::string DateText(TDateTime value) { return value == 0 ? std::string("-") : DateTimeToStr(value); }

void Probe(TDataSession& session) {
  session.Connect();
  session.Login();
  const Int64 upTime = session.GetRemoteUpTime();
  if (upTime < 0)
    std::printf("Up-time: main listener stopped\n");
  else
    std::printf("Up-time: %lld seconds\n", static_cast<long long>(upTime));
  std::printf("Memory usage: %.0f\n", session.GetRemoteMemoryUsage());
  const String mainAddress = session.GetRemoteMainAddress();
  std::printf("Main listener: %s port %d\n", mainAddress.empty() ? "all addresses" : mainAddress.c_str(),
              session.GetRemoteMainPort());
  const String adminAddress = session.GetRemoteAdminAddress();
  std::printf("Administration listener: %s port %d\n", adminAddress.empty() ? "all addresses" : adminAddress.c_str(),
              session.GetRemoteAdminPort());
  const Integer count = session.GetRemoteSessionCount();
  std::printf("Sessions: %d (%d connected)\n", count, session.GetRemoteConnectedSessionCount());
  for (Integer i = 1; i <= count; ++i) {
    Cardinal id = 0;
    TDateTime created = 0, lastActivity = 0;
    String user, address, lastAddress;
    bool encrypted = false;
    if (!session.GetRemoteSessionInfo(i, id, created, lastActivity, user, address, encrypted, lastAddress)) break;
    std::printf("  #%u user %s, address %s%s, last address %s, created %s, last activity %s\n", id, user.c_str(),
                address.empty() ? "(disconnected)" : address.c_str(), encrypted ? " (encrypted)" : "",
                lastAddress.c_str(), DateText(created).c_str(), DateText(lastActivity).c_str());
  }
  session.Logout();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "Usage: zdb-admin-probe HOST PORT USER PASSWORD\n");
    return 2;
  }
  const std::string host = argv[1];
  char* end = nullptr;
  const long port = std::strtol(argv[2], &end, 10);
  if (!end || *end != '\0' || port <= 0 || port > 65535) {
    std::fprintf(stderr, "Error: \"%s\" is not a port number\n", argv[2]);
    return 2;
  }
  try {
    TDataSession session(Engine());
    session.SetRemote(true);
    if (IsDottedAddress(host)) {
      session.RemoteAddress = host;
    } else {
      session.RemoteHost = host;
    }
    session.RemotePort = static_cast<Integer>(port);
    session.RemoteUser = argv[3];
    session.RemotePassword = argv[4];
    session.RemoteTimeout = 30;
    Probe(session);
    return 0;
  } catch (const Exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
  }
  return 1;
}
