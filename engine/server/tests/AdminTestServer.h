#pragma once
// A live data server on loopback for tests that speak to it through the session component,
// whose headers can't meet the server's in one unit (both name their database rights alike).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

namespace dataservertest {
class TServerHarness;
}

class TAdminTestServer {
 public:
  TAdminTestServer();
  ~TAdminTestServer();

  uint16_t AdminPort() const;
  uint16_t DataPort() const;
  // The messages of the log entries of that event type, oldest first.
  std::vector<String> LogMessages(Byte eventType) const;
  void AddDatabase(const String& name, const String& directory);
  String FolderPath(const String& name) const;
  Cardinal DeadSessionTimerMs() const;
  bool WaitCounts(Integer sessions, Integer connected) const;
  Integer AdminSessionCount() const;

 private:
  std::unique_ptr<dataservertest::TServerHarness> FHarness;
};
