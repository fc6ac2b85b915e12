#pragma once
// A live data server with database "Sales" and the users "Writer" (every right) and "Reader"
// (read only), both with password "pw", for tests that can't see the server's own headers (the
// database components name their rights alike).
#include <cstdint>
#include <memory>

class TSalesTestServer {
 public:
  virtual ~TSalesTestServer() = default;
  virtual uint16_t Port() const = 0;
};

std::unique_ptr<TSalesTestServer> StartSalesTestServer();
