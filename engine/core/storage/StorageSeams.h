#pragma once
// Where a test, or the server's kill switch, steps into a table's commit: every slot is empty
// unless set. The slots are read without a lock, so they are set before the writing threads start.
#include <functional>
#include <utility>

#include "platform/rtl/Types.h"

struct TStorageSeams {
  // Before every write of a journal or table file and before a journal's removal.
  std::function<void()> BeforeWrite{};
  // A file swap: 0 once its journal is written, n before step n, the step count + 1 at the end.
  std::function<void(Integer step)> SwapStep{};
};

TStorageSeams& StorageSeams();

// Puts seams in place for its life; the ones it replaced come back after.
class TStorageSeamsScope {
 public:
  explicit TStorageSeamsScope(TStorageSeams seams) : FSaved(std::exchange(StorageSeams(), std::move(seams))) {}
  ~TStorageSeamsScope() { StorageSeams() = std::move(FSaved); }
  TStorageSeamsScope(const TStorageSeamsScope&) = delete;
  TStorageSeamsScope& operator=(const TStorageSeamsScope&) = delete;

 private:
  TStorageSeams FSaved;
};
