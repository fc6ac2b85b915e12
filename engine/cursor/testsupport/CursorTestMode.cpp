/*
 * Works out where a cursor test runs and starts the server it needs. The mode is read back from
 * the running test's name, so the suffixes tested here must match what CursorTestModeName returns.
 * The harness is built here, while a live server comes from a factory that must be registered
 * before it is asked for.
 */
#include "engine/cursor/testsupport/CursorTestMode.h"

#include "engine/cursor/testsupport/CursorHarness.h"
#include "platform/rtl/Assert.h"

std::string CursorTestModeName(const ::testing::TestParamInfo<TCursorTestMode>& info) {
  switch (info.param) {
    case TCursorTestMode::Local: return "Local";
    case TCursorTestMode::Harness: return "Harness";
    case TCursorTestMode::LiveServer: return "LiveServer";
  }
  return "Unknown";
}

TCursorTestMode CurrentCursorTestMode() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info || !info->value_param()) return TCursorTestMode::Local;
  const std::string suite = info->test_suite_name();
  // The prefixes come from CURSOR_TEST_MODES. A suite parameterized in some other way counts as
  // local, even if its test name ends in "/Harness".
  if (suite.rfind("Modes/", 0) != 0 && suite.rfind("Live/", 0) != 0) return TCursorTestMode::Local;
  const std::string name = info->name();
  if (name.ends_with("/Harness")) return TCursorTestMode::Harness;
  if (name.ends_with("/LiveServer")) return TCursorTestMode::LiveServer;
  return TCursorTestMode::Local;
}

namespace {

TCursorTestServerFactory& LiveFactory() {
  // Built on first use, so a registration made during another file's static initialization finds
  // it ready.
  static TCursorTestServerFactory factory;
  return factory;
}

class THarnessServer : public TCursorTestServer {
 public:
  // Connects at once, so ClientDir is set before anyone can ask for it.
  explicit THarnessServer(const String& folder) : FHarness(folder) { FHarness.Connect(); }
  TDataDirectory* ClientDir() override { return FHarness.ClientDir; }
  TDataDirectory* FileDir() override { return FHarness.ServerDir; }
  std::vector<String> Problems() override { return FHarness.Mismatches; }

 private:
  TCursorHarness FHarness;
};

}  // namespace

void RegisterLiveCursorTestServer(TCursorTestServerFactory factory) { LiveFactory() = std::move(factory); }

std::unique_ptr<TCursorTestServer> StartCursorTestServer(TCursorTestMode mode, const String& folder) {
  switch (mode) {
    // Null tells the caller that no server is needed.
    case TCursorTestMode::Local: return nullptr;
    case TCursorTestMode::Harness: return std::make_unique<THarnessServer>(folder);
    case TCursorTestMode::LiveServer:
      ZDB_ASSERT(LiveFactory() != nullptr);
      return LiveFactory()(folder);
  }
  return nullptr;
}

std::vector<TCursorTestMode> SuiteModes(std::vector<TCursorTestMode> local, std::vector<TCursorTestMode> live) {
  return LiveSuiteProgram ? live : local;
}
