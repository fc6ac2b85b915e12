#include "platform/os/testsupport/TestFolder.h"

#include <vector>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"

namespace {

void RemoveTree(const std::string& dir) {
  std::vector<OsFileInfo> entries;
  OsListFolder(dir + OS_PATH_DELIMITER + "*", entries);
  for (const OsFileInfo& e : entries) {
    const std::string full = dir + OS_PATH_DELIMITER + e.Name;
    if (e.IsDirectory) {
      RemoveTree(full);
    } else {
      OsSetReadOnly(full, false);
      OsDeleteFile(full);
    }
  }
  OsRemoveDirectory(dir);
}

}  // namespace

TestFolder::TestFolder() {
  static int counter = 0;
  FPath = OsGetTempDirectory() + "zdb-test-" + std::to_string(OsGetProcessId()) + "-" + std::to_string(++counter);
  // Process ids come back (under Wine almost always the same few): a folder left by a run
  // that was killed must not hand its files to this one.
  RemoveTree(FPath);
  OsCreateDirectory(FPath);
}

TestFolder::~TestFolder() { RemoveTree(FPath); }

std::string TestFolder::operator/(const std::string& name) const { return FPath + OS_PATH_DELIMITER + name; }
