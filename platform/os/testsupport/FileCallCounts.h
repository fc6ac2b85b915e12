#pragma once
// Counts the file layer's calls on the files under one folder while alive: reads, writes,
// size changes, flushes and byte-range locks and unlocks, each a system call (reads from a
// mapped view excepted). Nothing fails.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/os/testsupport/ScopedFaultSeam.h"

class TFileCallCounts {
 public:
  explicit TFileCallCounts(std::string folder)
      : FFolder(std::move(folder)), FSeam([this](OsFileOp op, const std::string& name, uint64_t position, size_t) {
          if (name.compare(0, FFolder.size(), FFolder) != 0) return uint32_t(OS_ERROR_SUCCESS);
          ++FCounts[size_t(op)];
          if (op == OsFileOp::Read && position == 0) ++FHeaderReads;
          return uint32_t(OS_ERROR_SUCCESS);
        }) {}

  uint64_t Count(OsFileOp op) const { return FCounts[size_t(op)].load(); }
  uint64_t Reads() const { return Count(OsFileOp::Read); }
  // Reads at the start of a file: a table file's header, the lock file's list.
  uint64_t HeaderReads() const { return FHeaderReads.load(); }
  uint64_t Locks() const { return Count(OsFileOp::Lock) + Count(OsFileOp::Unlock); }
  void Reset() {
    for (auto& n : FCounts) n = 0;
    FHeaderReads = 0;
  }

 private:
  const std::string FFolder;
  std::array<std::atomic<uint64_t>, size_t(OsFileOp::Unlock) + 1> FCounts{};
  std::atomic<uint64_t> FHeaderReads{0};
  TScopedFaultSeam FSeam;
};
