/*
 * The folder lives as long as the object: the constructor makes it and the destructor deletes it
 * depth first, so paths built with operator/ are of use only until then.
 */
#pragma once
// A private folder under the temporary folder, removed with everything in it.
#include <string>
#include <vector>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"

class OsTestFolder {
 public:
  OsTestFolder() {
    // The process id keeps test programs apart, the counter the folders of one: process 812 gets
    // zdb-os-812-1, then zdb-os-812-2.
    static int counter = 0;
    FPath = OsGetTempDirectory() + "zdb-os-" + std::to_string(OsGetProcessId()) + "-" +
            std::to_string(++counter);
    OsCreateDirectory(FPath);
  }
  ~OsTestFolder() { RemoveTree(FPath); }
  std::string operator/(const std::string& name) const { return FPath + OS_PATH_DELIMITER + name; }
  const std::string& Path() const { return FPath; }

 private:
  static void RemoveTree(const std::string& dir) {
    std::vector<OsFileInfo> entries;
    OsListFolder(dir + OS_PATH_DELIMITER + "*", entries);
    for (const OsFileInfo& e : entries) {
      std::string full = dir + OS_PATH_DELIMITER + e.Name;
      if (e.IsDirectory) {
        RemoveTree(full);
      } else {
        // Windows refuses to delete a read-only file.
        OsSetReadOnly(full, false);
        OsDeleteFile(full);
      }
    }
    OsRemoveDirectory(dir);
  }
  std::string FPath;
};
