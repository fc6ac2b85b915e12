// Every console test runs with an open (empty) language table and with
// guards that turn a forgotten message box or modal form into a failure
// instead of a window that waits for a user.
#include <gtest/gtest.h>

#include "console/tests/ConsoleDriver.h"
#include "engine/components/ZDBEngine.h"
#include "console/tests/MemLanguageTable.h"

namespace {

class TConsoleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The engine component first: it refuses its defaults once the process's
    // engine runs (a kit or a server of a test starts it).
    GetEngine();
    InitializeFormBase(&FTable);
    console_test::TConsoleDriver::InstallGuards();
  }
  void TearDown() override { FinalizeFormBase(); }

 private:
  console_test::TMemLanguageTable FTable;
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TConsoleEnvironment);

}  // namespace
