// Runs a command-line tool's entry point in-process and keeps what it printed.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"

struct TToolRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

// A capture file of this process's own: the C library's anonymous temporary files share one
// name series across processes under Wine, so parallel test programs could collide.
struct TCaptureFile {
  TCaptureFile() {
    static int counter = 0;
    Path = OsGetTempDirectory() + "zdb-tool-run-" + std::to_string(OsGetProcessId()) + "-" +
           std::to_string(++counter);
    File = std::fopen(Path.c_str(), "w+b");
    if (!File) throw std::runtime_error("cannot create " + Path);
  }
  ~TCaptureFile() {
    if (File) std::fclose(File);
    OsDeleteFile(Path);
  }
  TCaptureFile(const TCaptureFile&) = delete;
  TCaptureFile& operator=(const TCaptureFile&) = delete;
  std::string Drain() {
    std::string text;
    std::rewind(File);
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, File)) > 0;) text.append(buffer, n);
    return text;
  }
  std::string Path;
  std::FILE* File = nullptr;
};

// `run` takes the output and error streams and returns the exit code.
template <class TRunFn>
TToolRun CaptureToolRun(TRunFn run) {
  TCaptureFile out;
  TCaptureFile err;
  TToolRun r;
  r.Code = run(out.File, err.File);
  r.Out = out.Drain();
  r.Err = err.Drain();
  return r;
}
