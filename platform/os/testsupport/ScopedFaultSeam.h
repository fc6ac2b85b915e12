#pragma once
// Fails chosen calls of the file layer while alive: a call the rule answers with an error
// number other than OS_ERROR_SUCCESS fails with it and never reaches the system.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/os/OsError.h"
#include "platform/os/OsFile.h"
#include "platform/os/OsFileSystem.h"

class TScopedFaultSeam {
 public:
  using TRule = std::function<uint32_t(OsFileOp op, const std::string& name, uint64_t position, size_t count)>;

  explicit TScopedFaultSeam(TRule rule) : FRule(std::move(rule)) {
    Current() = this;
    OsSetFaultSeam(&Ask);
  }
  ~TScopedFaultSeam() {
    OsSetFaultSeam(nullptr);
    Current() = nullptr;
  }
  TScopedFaultSeam(const TScopedFaultSeam&) = delete;
  TScopedFaultSeam& operator=(const TScopedFaultSeam&) = delete;

  // How many calls the rule failed so far.
  int Failed() const { return FFailed.load(); }

  // The file's name ends with `tail` (letter case ignored), as the rules pick their file.
  static bool NameEndsWith(const std::string& name, const std::string& tail) {
    return name.size() >= tail.size() && OsSameFileName(name.substr(name.size() - tail.size()), tail);
  }

 private:
  static std::atomic<TScopedFaultSeam*>& Current() {
    static std::atomic<TScopedFaultSeam*> current{nullptr};
    return current;
  }
  static uint32_t Ask(OsFileOp op, const std::string& name, uint64_t position, size_t count) {
    TScopedFaultSeam* seam = Current().load();
    if (seam == nullptr) return OS_ERROR_SUCCESS;
    const uint32_t error = seam->FRule(op, name, position, count);
    if (error != OS_ERROR_SUCCESS) ++seam->FFailed;
    return error;
  }

  TRule FRule;
  std::atomic<int> FFailed{0};
};
