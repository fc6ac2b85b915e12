#include "console/UtilInternet.h"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <vector>

#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Loose reading of one part: blanks trimmed, anything not a number is 0.
Integer PartValue(const String& Part) { return StrToIntDef(Trim(Part), 0); }

}  // namespace

String NormalizeIPAddress(const String& Text) {
  try {
    String rest = Text;
    Integer values[4];
    for (int i = 0; i < 3; ++i) {
      size_t dot = rest.find('.');
      if (dot == String::npos) {
        values[i] = 0;  // missing part; the rest waits for the next ones
      } else {
        values[i] = PartValue(rest.substr(0, dot));
        rest.erase(0, dot + 1);
      }
    }
    values[3] = PartValue(rest);
    String result = Format("%.3d.%.3d.%.3d.%.3d", values[0], values[1], values[2], values[3]);
    return result == "000.000.000.000" ? String() : result;
  } catch (const Exception&) {
    return Text;  // what can't be read as an address is shown as typed
  }
}

char FilterAddressKey(Integer Position, char Key) {
  if ((Key >= '0' && Key <= '9') || Key == '\b' || Key == '\r') return Key;
  if (Key == '.' && Position != 0 && Position != 4 && Position != 8 && Position != 12) return Key;
  return 0;
}

bool IsValidIPAddress(const String& Text) {
  String rest = Text;
  String parts[4];
  for (int i = 0; i < 3; ++i) {
    size_t dot = rest.find('.');
    if (dot == String::npos) return false;
    parts[i] = Trim(rest.substr(0, dot));
    rest.erase(0, dot + 1);
  }
  parts[3] = rest;
  for (const String& p : parts) {
    Integer v;
    if (!TryStrToInt(p, v)) return false;
    // A negative part is no address either.
    if (v < 0 || v > 255) return false;
  }
  return true;
}

String StripIPLeadingZeros(const String& Text) {
  try {
    String result;
    size_t start = 0;
    for (;;) {
      size_t dot = Text.find('.', start);
      String part = Text.substr(start, dot == String::npos ? String::npos : dot - start);
      result += IntToStr(PartValue(part));
      if (dot == String::npos) break;
      result += '.';
      start = dot + 1;
    }
    return result;
  } catch (const Exception&) {
    return Text;  // what can't be read as an address is shown as typed
  }
}

#ifdef _WIN32
bool GetLocalHostInfo(String& HostName, String& Address, String& ErrorText) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
    ErrorText = "Winsock is not responding.\"";
    return false;
  }
  bool ok = false;
  char name[101] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) {
    switch (WSAGetLastError()) {
      case WSAEINPROGRESS: ErrorText = "WSAEInProgress"; break;
      case WSAENETDOWN: ErrorText = "WSAENetDown"; break;
      case WSANOTINITIALISED: ErrorText = "WSANotInitialised"; break;
      default: break;
    }
  } else {
    HostName = name;
    Address.clear();
    // A name that does not resolve leaves the address empty: not an error
    // worth stopping the console for, but no success either.
    hostent* host = gethostbyname(name);
    if (host && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list &&
        host->h_addr_list[0]) {
      const auto* b = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
      Address = NormalizeIPAddress(Format("%d.%d.%d.%d", Integer(b[0]), Integer(b[1]), Integer(b[2]),
                                          Integer(b[3])));
      ok = true;
    }
  }
  WSACleanup();
  return ok;
}
#else
// The same on POSIX sockets, which need no start-up.
bool GetLocalHostInfo(String& HostName, String& Address, String& ErrorText) {
  char name[101] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return false;
  HostName = name;
  Address.clear();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(&reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr);
  Address = NormalizeIPAddress(
      Format("%d.%d.%d.%d", Integer(b[0]), Integer(b[1]), Integer(b[2]), Integer(b[3])));
  freeaddrinfo(found);
  return true;
}
#endif
