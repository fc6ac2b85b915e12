// Locks and share modes seen from another process: the test binary runs
// itself as the child, which acts on the file named in an environment
// variable and reports through its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/os/testsupport/TestFolder.h"
#include "platform/os/testsupport/WaitUntil.h"

namespace {

const char* const kChildVariable = "ZDB_OS_TEST_CHILD";

bool StartChild(OsProcess& child, const std::string& action) {
  EXPECT_TRUE(OsSetEnvironmentVariable(kChildVariable, action));
  const bool started =
      child.Start(OsGetExecutablePath(), {"--gtest_filter=OsChild.DISABLED_Act", "--gtest_also_run_disabled_tests"});
  OsUnsetEnvironmentVariable(kChildVariable);
  return started;
}

// Exit codes of the child: 0 the action succeeded, 1 it failed with the
// expected error, 2 anything else.
int RunChild(const std::string& action) {
  OsProcess child;
  int exitCode = -1;
  bool started = StartChild(child, action);
  EXPECT_TRUE(started);
  if (!started) return -1;
  EXPECT_TRUE(child.Wait(120000, exitCode));
  return exitCode;
}

bool WaitForFile(const std::string& name) {
  return WaitUntil([&] { return OsFileExists(name); });
}

// Drops root so that the child is an ordinary user, as a database's other processes would be.
void BecomeOrdinaryUser() {
#ifndef _WIN32
  if (::geteuid() == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
  }
#endif
}

}  // namespace

// The child's side, selected by the parent.
TEST(OsChild, DISABLED_Act) {
  std::string action;
  if (!OsGetEnvironmentVariable(kChildVariable, action)) return;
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
  } else if (verb == "lockreadonly") {
    BecomeOrdinaryUser();
    if (f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone))
      code = f.Lock(offset, length) ? 0 : OsGetLastError() == OS_ERROR_LOCK_VIOLATION ? 1 : 2;
  } else if (verb == "holdreadonly") {
    // Locks through a read-only handle as an ordinary user and holds the range until released.
    BecomeOrdinaryUser();
    if (f.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone) && f.Lock(offset, length)) {
      OsFile marker;
      if (marker.Open(name + ".locked", OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone)) {
        marker.Close();
        code = WaitForFile(name + ".release") ? 0 : 2;
      }
    } else {
      code = OsGetLastError() == OS_ERROR_LOCK_VIOLATION ? 1 : 2;
    }
  } else if (verb == "open" || verb == "openexclusive") {
    bool ok = f.Open(name, OsOpenMode::OpenExisting, OsAccess::ReadWrite,
                     verb == "open" ? OsShare::DenyNone : OsShare::Exclusive);
    code = ok ? 0 : OsGetLastError() == OS_ERROR_SHARING_VIOLATION ? 1 : 2;
  }
  f.Close();
  std::_Exit(code);
}

TEST(OsChildProcess, CannotLockARangeTheParentHolds) {
  TestFolder dir;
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
  TestFolder dir;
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

TEST(OsChildProcess, AnOrdinaryUsersReadOnlyHandleLocksExclusively) {
  TestFolder dir;
  const std::string name = dir / "ro.dat";
  {
    OsFile f;
    ASSERT_TRUE(f.Open(name, OsOpenMode::CreateAlways, OsAccess::ReadWrite, OsShare::DenyNone));
  }
#ifndef _WIN32
  // The child must reach the file, and a lock marker beside it, as another user.
  ::chmod(dir.Path().c_str(), 0777);
  ::chmod(name.c_str(), 0444);
#endif
  // The parent holds a range: the child cannot take it.
  OsFile parent;
  ASSERT_TRUE(parent.Open(name, OsOpenMode::OpenExisting, OsAccess::Read, OsShare::DenyNone));
  ASSERT_TRUE(parent.Lock(100, 10));
  EXPECT_EQ(RunChild("lockreadonly|" + name + "|105|1"), 1);
  ASSERT_TRUE(parent.Unlock(100, 10));

  // A child holds it: neither another ordinary user's child nor the parent gets it.
  OsProcess child;
  ASSERT_TRUE(StartChild(child, "holdreadonly|" + name + "|100|10"));
  const bool locked = WaitForFile(name + ".locked");
  EXPECT_TRUE(locked);
  if (locked) {
    EXPECT_EQ(RunChild("lockreadonly|" + name + "|105|1"), 1);
    EXPECT_FALSE(parent.Lock(105, 1));
    EXPECT_EQ(OsGetLastError(), OS_ERROR_LOCK_VIOLATION);
    EXPECT_TRUE(parent.Lock(110, 1));
  }
  OsFile release;
  EXPECT_TRUE(release.Open(name + ".release", OsOpenMode::CreateNew, OsAccess::ReadWrite, OsShare::DenyNone));
  release.Close();
  int exitCode = -1;
  EXPECT_TRUE(child.Wait(120000, exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(parent.Lock(105, 1));
}
