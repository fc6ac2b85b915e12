// Every console test runs with an open (empty) language table and with
// guards that turn a forgotten message box or modal form into a failure
// instead of a window that waits for a user.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "console/tests/ConsoleDriver.h"
#include "console/tests/MemLanguageTable.h"
#include "engine/components/ZDBEngine.h"
#include "Application.h"

namespace {

// A quit left in the thread's queue would end the modal loops of every later test: it is taken
// out after the test that left it, and the run fails naming that test.
class TStrayQuitCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& Test) override {
    MSG msg;
    const bool queued = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    if (queued || (Application && Application->GetTerminated()))
      Leavers.push_back(std::string(Test.test_suite_name()) + "." + Test.name());
  }
  std::vector<std::string> Leavers;
};

TStrayQuitCheck* gStrayQuits = nullptr;

class TConsoleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The engine component first: it refuses its defaults once the process's
    // engine runs (a kit or a server of a test starts it).
    GetEngine();
    InitializeFormBase(&FTable);
    console_test::TConsoleDriver::InstallGuards();
    gStrayQuits = new TStrayQuitCheck;
    ::testing::UnitTest::GetInstance()->listeners().Append(gStrayQuits);
  }
  void TearDown() override {
    for (const std::string& test : gStrayQuits->Leavers) ADD_FAILURE() << test << " left a quit for the tests after it";
    FinalizeFormBase();
  }

 private:
  console_test::TMemLanguageTable FTable;
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TConsoleEnvironment);

}  // namespace
