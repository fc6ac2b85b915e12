#pragma once
// A private folder under the temporary folder for file tests, removed with its files.
#include <string>
#include <vector>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"

class FileTestFolder {
 public:
  FileTestFolder() {
    static int counter = 0;
    FPath = OsGetTempDirectory() + "zdb-core-files-" + std::to_string(OsGetProcessId()) + "-" +
            std::to_string(++counter);
    // Process ids come back (under Wine almost always the same few): a folder left by a run
    // that was killed must not hand its files to this one.
    RemoveTree(FPath);
    OsCreateDirectory(FPath);
  }
  ~FileTestFolder() { RemoveTree(FPath); }
  FileTestFolder(const FileTestFolder&) = delete;
  FileTestFolder& operator=(const FileTestFolder&) = delete;
  std::string operator/(const std::string& name) const { return FPath + OS_PATH_DELIMITER + name; }
  const std::string& Path() const { return FPath; }

 private:
  static void RemoveTree(const std::string& dir) {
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

  std::string FPath;
};
