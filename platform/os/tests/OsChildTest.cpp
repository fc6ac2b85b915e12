// Locks and share modes seen from another process: the test binary runs
// itself as the child, which acts on the file named in an environment
// variable and reports through its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/tests/OsTestFolder.h"

namespace {

const char* const kChildVariable = "ZDB_OS_TEST_CHILD";

// Exit codes of the child: 0 the action succeeded, 1 it failed with the
// expected error, 2 anything else.
int RunChild(const std::string& action) {
  EXPECT_TRUE(OsSetEnvironmentVariable(kChildVariable, action));
  OsProcess child;
  int exitCode = -1;
  bool started = child.Start(OsGetExecutablePath(), {"--gtest_filter=OsChild.Act"});
  OsUnsetEnvironmentVariable(kChildVariable);
  EXPECT_TRUE(started);
  if (!started) return -1;
  EXPECT_TRUE(child.Wait(120000, exitCode));
  return exitCode;
}

}  // namespace

TEST(OsChild, Act) {
  std::string action;
  if (!OsGetEnvironmentVariable(kChildVariable, action)) GTEST_SKIP() << "runs only as a child";
  std::istringstream in(action);
  std::string verb, name;
  uint64_t offset = 0, length = 0;
  std::getline(in, verb, '|');
  std::getline(in, name, '|');
  in >> offset;
  in.ignore(1);
  in >> length;
  OsFile f;
  int code = 2;
  if (verb == "lock") {
    if (f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone))
      code = f.Lock(offset, length) ? 0 : OsGetLastError() == OS_ERROR_LOCK_VIOLATION ? 1 : 2;
  } else if (verb == "open" || verb == "openexclusive") {
    bool ok = f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite,
                     verb == "open" ? OsShare::DenyNone : OsShare::Exclusive);
    code = ok ? 0 : OsGetLastError() == OS_ERROR_SHARING_VIOLATION ? 1 : 2;
  }
  f.Close();
  std::_Exit(code);
}

TEST(OsChildProcess, CannotLockARangeTheParentHolds) {
  OsTestFolder dir;
  std::string name = dir / "lock.dat";
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
  const uint64_t high = 0x7FFFFFFFFFFFFFFFULL - 4096;
  ASSERT_TRUE(f.Lock(1000, 10));
  ASSERT_TRUE(f.Lock(high, 100));
  EXPECT_EQ(RunChild("lock|" + name + "|1005|1"), 1);
  EXPECT_EQ(RunChild("lock|" + name + "|" + std::to_string(high + 99) + "|1"), 1);
  EXPECT_EQ(RunChild("lock|" + name + "|1010|1"), 0);
  ASSERT_TRUE(f.Unlock(1000, 10));
  EXPECT_EQ(RunChild("lock|" + name + "|1005|1"), 0);
}

TEST(OsChildProcess, ExclusiveOpenRefusesOtherProcesses) {
  OsTestFolder dir;
  std::string name = dir / "excl.dat";
  OsFile f;
  ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::Exclusive));
  EXPECT_EQ(RunChild("open|" + name), 1);
  f.Close();
  ASSERT_TRUE(f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite, OsShare::DenyNone));
  EXPECT_EQ(RunChild("open|" + name), 0);
  EXPECT_EQ(RunChild("openexclusive|" + name), 1);
  f.Close();
  EXPECT_EQ(RunChild("openexclusive|" + name), 0);
}
