#pragma once
// A scratch file for a command's output, in the system's temporary folder and deleted when it
// goes. The C library's own temporary files are made in the drive's root on Windows, which need
// not be writable.
#include <atomic>
#include <cstdio>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

class TScratchFile {
 public:
  TScratchFile() {
    static std::atomic<unsigned> counter{0};
    FPath = IncludeTrailingPathDelimiter(OsGetTempDirectory()) + "zdb-" + IntToStr(Int64(OsGetProcessId())) + "-" +
            IntToStr(Int64(++counter)) + ".tmp";
    FFile = std::fopen(FPath.c_str(), "w+b");
    if (!FFile) throw Exception("cannot make a temporary file");
  }
  ~TScratchFile() {
    std::fclose(FFile);
    OsDeleteFile(FPath);
  }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  std::FILE* Get() const { return FFile; }

 private:
  String FPath;
  std::FILE* FFile = nullptr;
};
