// The administration port refuses connections that do not encrypt.
#include "tools/AdminProbeCommand.h"

#include <cstdlib>
#include <exception>
#include <set>
#include <string>

#include "engine/core/DataEngine.h"
#include "engine/core/net/Session.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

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

std::string JoinedOrNone(const TStrings& list) {
  if (list.GetCount() == 0) return "(none)";
  std::string text;
  for (Integer i = 0; i < list.GetCount(); ++i) text += (i ? ", " : "") + list.Get(i);
  return text;
}

// A time of 0 stands for no time and is shown as "-".
std::string DateText(TDateTime value) { return value == 0 ? std::string("-") : DateTimeToStr(value); }

// Prints every answer as soon as it has it, so a connection lost halfway leaves the lines up to
// that point. Errors pass through as exceptions to RunAdminProbe, which turns them into a message
// and an exit code.
void Probe(TDataSession& session, std::FILE* out) {
  session.GetLink().Connect();
  session.GetLink().Login();
  const Int64 upTime = session.GetLink().GetRemoteUpTime();
  // The administration port can answer while the data port is closed; a negative up-time is how
  // the server says so.
  if (upTime < 0)
    std::fprintf(out, "Up-time: main listener stopped\n");
  else
    std::fprintf(out, "Up-time: %lld seconds\n", static_cast<long long>(upTime));
  std::fprintf(out, "Memory usage: %.0f\n", session.GetLink().GetRemoteMemoryUsage());
  const String mainAddress = session.GetLink().GetRemoteMainAddress();
  // An empty address means that the listener isn't bound to a single one.
  std::fprintf(out, "Main listener: %s port %d\n", mainAddress.empty() ? "all addresses" : mainAddress.c_str(),
              session.GetLink().GetRemoteMainPort());
  const String adminAddress = session.GetLink().GetRemoteAdminAddress();
  std::fprintf(out, "Administration listener: %s port %d\n", adminAddress.empty() ? "all addresses" : adminAddress.c_str(),
              session.GetLink().GetRemoteAdminPort());
  const Integer count = session.GetLink().GetRemoteSessionCount();
  std::fprintf(out, "Sessions: %d (%d connected)\n", count, session.GetLink().GetRemoteConnectedSessionCount());
  // The listing gets its sessions through a callback and knows nothing of the connection, so it
  // works with any source of session data.
  ListProbedSessions(
      count,
      [&session](Integer index, TProbedSession& s) {
        return session.GetLink().GetRemoteSessionInfo(index, s.Id, s.Created, s.LastActivity, s.User, s.Address, s.Encrypted,
                                            s.LastAddress);
      },
      out);
  bool denyLogins = false;
  Word maxConnections = 0, sessionTimeout = 0, deadInterval = 0, deadExpiry = 0, maxDead = 0;
  String tempDirectory;
  TStringList allowed, blocked;
  session.GetLink().GetRemoteConfig(denyLogins, maxConnections, sessionTimeout, deadInterval, deadExpiry, maxDead,
                          tempDirectory, allowed, blocked);
  std::fprintf(out, "Logins: %s\n", denyLogins ? "denied" : "allowed");
  std::fprintf(out, "Maximum connections: %u\n", unsigned(maxConnections));
  std::fprintf(out, "Session time-out: %u seconds\n", unsigned(sessionTimeout));
  std::fprintf(out, "Dead sessions: checked every %u seconds, expire after %u seconds, at most %u kept\n",
               unsigned(deadInterval), unsigned(deadExpiry), unsigned(maxDead));
  std::fprintf(out, "Temporary folder: %s\n", tempDirectory.empty() ? "(none)" : tempDirectory.c_str());
  std::fprintf(out, "Allowed addresses: %s\n", JoinedOrNone(allowed).c_str());
  std::fprintf(out, "Blocked addresses: %s\n", JoinedOrNone(blocked).c_str());
  TStringList users;
  session.GetLink().GetRemoteUserNames(users);
  std::fprintf(out, "Users: %s\n", JoinedOrNone(users).c_str());
  session.GetLink().Logout();
}

}  // namespace

// Stops at the first of four limits: `count`, MaxProbedSessions, an index for which `info` returns
// false, or an id already listed. Returns the number of lines printed.
int ListProbedSessions(Integer count, const TProbedSessionInfo& info, std::FILE* out) {
  // The count is the server's word: a forged one must not keep the probe listing for ever.
  std::set<Cardinal> seen;
  int listed = 0;
  for (Integer i = 1; i <= count && i <= MaxProbedSessions; ++i) {
    TProbedSession s;
    // `info` has to run first, since it fills in the id that is then tested. With the ids 4, 7, 4
    // the third insert finds 4 present, and the listing ends after two lines.
    if (!info(i, s) || !seen.insert(s.Id).second) break;
    std::fprintf(out, "  #%u user %s, address %s%s, last address %s, created %s, last activity %s\n", s.Id,
                 s.User.c_str(), s.Address.empty() ? "(disconnected)" : s.Address.c_str(),
                 s.Encrypted ? " (encrypted)" : "", s.LastAddress.c_str(), DateText(s.Created).c_str(),
                 DateText(s.LastActivity).c_str());
    ++listed;
  }
  return listed;
}

// Returns 0 when the probe ran through, 1 when the connection or a request failed, and 2 for wrong
// arguments, in which case no connection is tried.
int RunAdminProbe(const std::vector<String>& args, std::FILE* out, std::FILE* err) {
  std::vector<String> positional;
  int compression = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--compress") {
      char* end = nullptr;
      // Without a next argument `end` stays null, and the test for that comes first, so args[i +
      // 1] isn't read past the end. "6" is accepted, "6x" stops at the x, and an empty text needs
      // its own test because strtol makes a valid 0 of it.
      const long level = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : -1;
      if (!end || *end != '\0' || args[i + 1].empty() || level < 0 || level > 9) {
        std::fprintf(err, "Error: --compress takes a level from 0 to 9\n");
        return 2;
      }
      compression = static_cast<int>(level);
      // Steps over the level, which would otherwise be taken for a positional argument. The option
      // may therefore stand before, between or after the other four.
      ++i;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 4) {
    std::fputs(AdminProbeUsage, err);
    return 2;
  }
  const String& host = positional[0];
  char* end = nullptr;
  const long port = std::strtol(positional[1].c_str(), &end, 10);
  // An empty text or one without digits gives 0 and is refused with the other values outside 1 to
  // 65535.
  if (!end || *end != '\0' || port <= 0 || port > 65535) {
    std::fprintf(err, "Error: \"%s\" is not a port number\n", positional[1].c_str());
    return 2;
  }
  try {
    TDataSession session(Engine());
    session.SetRemote(true);
    if (IsDottedAddress(host)) {
      session.GetLink().RemoteAddress = host;
    } else {
      session.GetLink().RemoteHost = host;
    }
    session.GetLink().RemotePort = static_cast<Integer>(port);
    session.GetLink().RemoteUser = positional[2];
    session.GetLink().RemotePassword = positional[3];
    session.GetLink().RemoteTimeout = 30;
    // Has to be set before Probe connects, because the administration port takes encrypted
    // connections only.
    session.GetLink().SetRemoteEncryption(true);
    session.GetLink().SetRemoteCompression(static_cast<Byte>(compression));
    Probe(session, out);
    return 0;
  } catch (const Exception& e) {
    // The platform's own exceptions carry their text in Message(), so they have a handler of their
    // own ahead of the standard one.
    std::fprintf(err, "Error: %s\n", e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(err, "Error: %s\n", e.what());
  }
  return 1;
}
