#pragma once
// A first-run kit in a private folder, served by a data server of the test's
// own process on free loopback ports (the ports are written into the kit's
// server ini). One per test suite: starting it costs. The server's headers
// stay out of the tests, which use the session component's names.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

namespace console_test {

// A loopback port that nobody listens on now (for a server program a test starts).
uint16_t FreePort();

class TKitServer {
 public:
  explicit TKitServer(const String& ExeName = "Console_tests");
  ~TKitServer();

  String Root() const;
  uint16_t DataPort() const;
  uint16_t AdminPort() const;
  void AddUser(const String& Name, const String& Password, bool Administrator);
  void DeleteUser(const String& Name);
  // The server's own view of its users: the names, one user (false when it
  // does not exist) and the rights of a database user of the product's
  // database (-1 when there is none).
  std::vector<String> UserNames();
  bool GetUser(const String& Name, String& Password, String& Description, bool& Administrator, Word& MaxConnections);
  Integer DatabaseRights(const String& Name);
  void AddDatabaseUser(const String& Name, Integer Rights);
  void StopData();
  void StartData();
  // Breaks a data session's connection; the server keeps the session.
  void DropConnection(uint32_t SessionId);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace console_test
