#pragma once
// Records the byte-range lock and unlock calls of the file layer while alive, so that a test can
// tell how often an operation asks the system for a lock and on which file. It holds the fault
// seam meanwhile: nothing fails.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/testsupport/ScopedFaultSeam.h"

class TLockCalls {
 public:
  struct TCall {
    bool Lock;
    std::string Name;
    uint64_t Offset, Length;
  };

  TLockCalls()
      : FSeam([this](OsFileOp op, const std::string& name, uint64_t position, size_t count) {
          if (op == OsFileOp::Lock || op == OsFileOp::Unlock) {
            std::lock_guard<std::mutex> guard(FLock);
            FCalls.push_back({op == OsFileOp::Lock, name, position, uint64_t(count)});
          }
          return uint32_t(OS_ERROR_SUCCESS);
        }) {}

  // The calls on files whose names end with `tail` (letter case ignored); every call with "".
  std::vector<TCall> On(const std::string& tail = "") const {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<TCall> calls;
    for (const TCall& c : FCalls)
      if (TScopedFaultSeam::NameEndsWith(c.Name, tail)) calls.push_back(c);
    return calls;
  }
  size_t Count(const std::string& tail = "") const { return On(tail).size(); }
  void Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    FCalls.clear();
  }

 private:
  mutable std::mutex FLock;
  std::vector<TCall> FCalls;
  TScopedFaultSeam FSeam;  // last: gone before the calls it records
};
