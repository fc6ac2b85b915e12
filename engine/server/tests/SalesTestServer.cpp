/*
 * Wraps a TServerHarness and writes the database and users straight into its configuration,
 * without an administration session; the factory passes ownership to the caller, so destroying the
 * returned object also ends the harness.
 */
#include "SalesTestServer.h"

#include "DataServerTestSupport.h"
#include "engine/server/ConfigRecords.h"
#include "platform/os/OsFileSystem.h"

namespace {

using dataservertest::TServerHarness;

class TSalesServer : public TSalesTestServer {
 public:
  TSalesServer() {
    if (!FServer.Engine.Active) FServer.Engine.Activate("zdb.lck");
    OsCreateDirectory(FServer.Folder / "sales");
    bool failed = false;
    FServer.Config().AddDatabase("Sales", "", FServer.Folder / "sales", failed);
    FServer.Config().AddUser("Writer", "pw", "", false, 10);
    FServer.Config().AddDatabaseUser("Sales", "Writer", AllDatabaseRights);
    FServer.Config().AddUser("Reader", "pw", "", false, 10);
    // Bit 0 alone, where the writer gets the whole mask.
    FServer.Config().AddDatabaseUser("Sales", "Reader", 1u << 0);
  }
  uint16_t Port() const override { return const_cast<TServerHarness&>(FServer).Port(); }

 private:
  TServerHarness FServer;
};

}  // namespace

std::unique_ptr<TSalesTestServer> StartSalesTestServer() { return std::make_unique<TSalesServer>(); }
