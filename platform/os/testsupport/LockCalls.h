#pragma once
// Records the byte-range lock and unlock calls of the file layer while alive, so that a test can
// tell how often an operation asks the system for a lock and on which file.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"

class TLockCalls {
 public:
  struct TCall {
    bool Lock;
    std::string Name;
    uint64_t Offset, Length;
  };

  TLockCalls() {
    Current() = this;
    OsSetLockSeam(&Note);
  }
  ~TLockCalls() {
    OsSetLockSeam(nullptr);
    Current() = nullptr;
  }
  TLockCalls(const TLockCalls&) = delete;
  TLockCalls& operator=(const TLockCalls&) = delete;

  // The calls on files whose names end with `tail` (letter case ignored); every call with "".
  std::vector<TCall> On(const std::string& tail = "") const {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<TCall> calls;
    for (const TCall& c : FCalls)
      if (c.Name.size() >= tail.size() && OsSameFileName(c.Name.substr(c.Name.size() - tail.size()), tail))
        calls.push_back(c);
    return calls;
  }
  size_t Count(const std::string& tail = "") const { return On(tail).size(); }
  void Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    FCalls.clear();
  }

 private:
  static std::atomic<TLockCalls*>& Current() {
    static std::atomic<TLockCalls*> current{nullptr};
    return current;
  }
  static uint32_t Note(bool lock, const std::string& name, uint64_t offset, uint64_t length) {
    if (TLockCalls* calls = Current().load()) {
      std::lock_guard<std::mutex> guard(calls->FLock);
      calls->FCalls.push_back({lock, name, offset, length});
    }
    return OS_ERROR_SUCCESS;
  }

  mutable std::mutex FLock;
  std::vector<TCall> FCalls;
};
