#pragma once
// Where the cursor tests' cursors live: in the test's own directory, or behind a remote
// session answered by the loopback harness or by a live server over the same folder. The
// behavioural suites run once per mode; a test that reaches into a table's files is local only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/storage/DataDirectory.h"

enum class TCursorTestMode { Local, Harness, LiveServer };

std::string CursorTestModeName(const ::testing::TestParamInfo<TCursorTestMode>& info);

// A server over a test's folder for one remote mode.
class TCursorTestServer {
 public:
  virtual ~TCursorTestServer() = default;
  // The client's directory: every cursor made on it is remote.
  virtual TDataDirectory* ClientDir() = 0;
  // A local directory over the folder whose tables are the ones being served, for rows
  // written through the files.
  virtual TDataDirectory* FileDir() = 0;
  // Requests or replies that strayed from the wire catalogue.
  virtual std::vector<String> Problems() { return {}; }
};

using TCursorTestServerFactory = std::function<std::unique_ptr<TCursorTestServer>(const String& folder)>;

// The live server lives above the cursors; its tests install it.
void RegisterLiveCursorTestServer(TCursorTestServerFactory factory);
std::unique_ptr<TCursorTestServer> StartCursorTestServer(TCursorTestMode mode, const String& folder);

// The mode of the running test: its parameter when its suite runs per mode, else local.
TCursorTestMode CurrentCursorTestMode();

// The behavioural suites are compiled once and linked into two programs: the folder's own tests,
// for the local and harness modes, and the server's, for the live mode, where the local-only tests
// are not registered. Each program links exactly one definition of this flag; it is constant, so
// it is set before any test registers itself.
extern const bool LiveSuiteProgram;

// The modes of the program's instantiations: the ones that don't apply are left empty.
std::vector<TCursorTestMode> SuiteModes(std::vector<TCursorTestMode> local, std::vector<TCursorTestMode> live);

// Registers the test as TEST_F would, unless the program runs the suites live.
template <typename Fixture, typename Test>
bool RegisterLocalSuiteTest(const char* fixture, const char* name, const char* file, int line) {
  if (LiveSuiteProgram) return false;
  ::testing::RegisterTest(fixture, name, nullptr, nullptr, file, line, []() -> Fixture* { return new Test; });
  return true;
}

#define ZDB_LOCAL_SUITE_TEST(Fixture, Name)                                                              \
  class Fixture##_##Name##_Test : public Fixture {                                                       \
   public:                                                                                               \
    void TestBody() override;                                                                            \
  };                                                                                                     \
  [[maybe_unused]] static const bool Fixture##_##Name##_Registered =                                     \
      RegisterLocalSuiteTest<Fixture, Fixture##_##Name##_Test>(#Fixture, #Name, __FILE__, __LINE__); \
  void Fixture##_##Name##_Test::TestBody()

#define CURSOR_TEST_MODES(Suite)                                                                          \
  INSTANTIATE_TEST_SUITE_P(Modes, Suite,                                                                  \
                           ::testing::ValuesIn(SuiteModes({TCursorTestMode::Local, TCursorTestMode::Harness}, {})), \
                           CursorTestModeName);                                                           \
  INSTANTIATE_TEST_SUITE_P(Live, Suite, ::testing::ValuesIn(SuiteModes({}, {TCursorTestMode::LiveServer})), \
                           CursorTestModeName)
#define CURSOR_LOCAL_TEST(Fixture, Name) ZDB_LOCAL_SUITE_TEST(Fixture, Name)
