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

// A test a live suite compiles but doesn't register: it reads what only a local object has.
#define ZDB_UNREGISTERED_TEST(Fixture, Name)            \
  class Fixture##_##Name##_LocalOnly : public Fixture { \
    void TestBody() override;                           \
  };                                                    \
  [[maybe_unused]] void Fixture##_##Name##_LocalOnly::TestBody()

// The suites are built twice: here for the local and harness modes, and in the server's
// tests for the live mode, where the local-only tests are compiled but not registered.
#ifdef ZDB_CURSOR_LIVE_SUITE
#define CURSOR_TEST_MODES(Suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(Live, Suite, ::testing::Values(TCursorTestMode::LiveServer), \
                           CursorTestModeName)
#define CURSOR_LOCAL_TEST(Fixture, Name) ZDB_UNREGISTERED_TEST(Fixture, Name)
#else
#define CURSOR_TEST_MODES(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Modes, Suite, ::testing::Values(TCursorTestMode::Local, TCursorTestMode::Harness), \
                           CursorTestModeName)
#define CURSOR_LOCAL_TEST(Fixture, Name) TEST_F(Fixture, Name)
#endif
