// Runs a command-line tool's entry point in-process and keeps what it printed.
#pragma once

#include <cstdio>
#include <string>

struct TToolRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

inline std::string DrainTempFile(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// `run` takes the output and error streams and returns the exit code.
template <class TRunFn>
TToolRun CaptureToolRun(TRunFn run) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TToolRun r;
  r.Code = run(out, err);
  r.Out = DrainTempFile(out);
  r.Err = DrainTempFile(err);
  return r;
}
