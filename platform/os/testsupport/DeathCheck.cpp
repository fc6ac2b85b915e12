/*
 * Checks on Windows that a statement ends the process, by running the current test again in a
 * child. The parent's ExpectDies puts the test, line and error file into an environment variable
 * and starts its own executable filtered to that test. In the child, IsChildFor recognises the one
 * check meant, the statement runs, and ChildLived ends the process with 0 if it returns. The
 * parent then judges the exit code and the text in the file.
 */
#include "platform/os/testsupport/DeathCheck.h"

#ifdef _WIN32
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/TestFolder.h"

namespace deathcheck {
namespace {

// "test name|line|error stream file", set for the child only.
const char* const kChildVariable = "ZDB_DEATH_CHECK";
constexpr int kSpawnTries = 4;
constexpr int kChildTimeoutMs = 120000;

// Needs a running test, since there is no test info outside one. The form Suite.Name is also what
// --gtest_filter takes.
std::string RunningTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

struct TChildOrder {
  bool InChild = false;
  std::string Test;
  int Line = 0;
  std::string ErrorFile;
};

const TChildOrder& Order() {
  static const TChildOrder order = [] {
    TChildOrder o;
    std::string value;
    if (!OsGetEnvironmentVariable(kChildVariable, value)) return o;
    o.InChild = true;
    const size_t first = value.find('|');
    const size_t second = value.find('|', first + 1);
    if (first == std::string::npos || second == std::string::npos) return o;
    o.Test = value.substr(0, first);
    o.Line = std::atoi(value.substr(first + 1, second - first - 1).c_str());
    o.ErrorFile = value.substr(second + 1);
    return o;
  }();
  return order;
}

}  // namespace

bool IsChildFor(int line) {
  const TChildOrder& order = Order();
  if (!order.InChild || order.Line != line || order.Test != RunningTestName()) return false;
  if (std::freopen(order.ErrorFile.c_str(), "w", stderr) == nullptr) std::_Exit(90);
  // Unbuffered, so that the last words reach the file even when the process ends without flushing.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return true;
}

// _Exit skips exit handlers and static destructors, so nothing can turn the 0 into another code.
void ChildLived() {
  std::fflush(stderr);
  std::_Exit(0);
}

void ExpectDies(const char* file, int line, const char* statement, const std::string& text) {
  // A child passes over the other checks of its test on the way to its own.
  if (Order().InChild) return;
  TestFolder folder;
  const std::string errors = folder / "stderr.txt";
  const std::string test = RunningTestName();
  if (!OsSetEnvironmentVariable(kChildVariable, test + "|" + std::to_string(line) + "|" + errors)) {
    ADD_FAILURE_AT(file, line) << "could not pass the check to a child process";
    return;
  }
  OsProcess child;
  const std::vector<std::string> args{"--gtest_filter=" + test};
  bool started = false;
  for (int attempt = 0; attempt < kSpawnTries && !started; ++attempt) {
    if (attempt > 0) OsSleep(500);
    started = child.Start(OsGetExecutablePath(), args);
  }
  // Cleared before any return, or processes started later could take themselves for this child.
  OsUnsetEnvironmentVariable(kChildVariable);
  if (!started) {
    ADD_FAILURE_AT(file, line) << "the system started no child process for: " << statement;
    return;
  }
  int code = 0;
  if (!child.Wait(kChildTimeoutMs, code)) {
    child.Kill();
    ADD_FAILURE_AT(file, line) << "still running after " << kChildTimeoutMs / 1000 << " s: " << statement;
    return;
  }
  std::ifstream in(errors, std::ios::binary);
  std::ostringstream printed;
  printed << in.rdbuf();
  // Code 0 means that the statement returned or that the child never came to the check.
  if (code == 0)
    ADD_FAILURE_AT(file, line) << "the process did not end: " << statement << "\nIt printed:\n" << printed.str();
  else if (printed.str().find(text) == std::string::npos)
    ADD_FAILURE_AT(file, line) << "the process ended (code " << code << ") without printing \"" << text
                               << "\": " << statement << "\nIt printed:\n" << printed.str();
}

}  // namespace deathcheck
#endif
