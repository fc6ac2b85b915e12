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
    OsCreateDirectory(FPath);
  }
  ~FileTestFolder() {
    std::vector<OsFileInfo> entries;
    OsListFolder(FPath + OS_PATH_DELIMITER + "*", entries);
    for (const OsFileInfo& e : entries) {
      const std::string full = FPath + OS_PATH_DELIMITER + e.Name;
      OsSetReadOnly(full, false);
      OsDeleteFile(full);
    }
    OsRemoveDirectory(FPath);
  }
  FileTestFolder(const FileTestFolder&) = delete;
  FileTestFolder& operator=(const FileTestFolder&) = delete;
  std::string operator/(const std::string& name) const { return FPath + OS_PATH_DELIMITER + name; }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};
