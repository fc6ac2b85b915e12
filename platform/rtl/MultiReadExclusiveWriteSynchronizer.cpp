/*
 * Implements the re-entrant read/write lock with one mutex over all its state and one condition
 * variable. BeginRead and BeginWrite wait there until their own condition holds; readers and
 * writers share it but wait for different things, so a release wakes all of them. Read depth is
 * kept per thread, so an End call must come from the thread that made the matching Begin.
 */
#include "platform/rtl/MultiReadExclusiveWriteSynchronizer.h"

#include "platform/rtl/Assert.h"

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  std::unique_lock<std::mutex> lock(FMutex);
  const auto self = std::this_thread::get_id();
  auto it = FReads.find(self);
  if (it != FReads.end()) {
    // Re-entrant read: never blocks, or a writer waiting for us would wait forever.
    ++it->second;
    return;
  }
  if (!OwnsWrite()) FChanged.wait(lock, [&] { return FWriteDepth == 0 && FWaitingWriters == 0; });
  FReads[self] = 1;
  ++FReaderCount;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FReads.find(std::this_thread::get_id());
  ZDB_ASSERT(it != FReads.end() && "EndRead without BeginRead");
  if (it == FReads.end()) return;
  if (--it->second == 0) {
    FReads.erase(it);
    --FReaderCount;
    FChanged.notify_all();
  }
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  std::unique_lock<std::mutex> lock(FMutex);
  if (OwnsWrite()) {
    ++FWriteDepth;
    return true;
  }
  const auto self = std::this_thread::get_id();
  Integer ownReads = 0;
  auto it = FReads.find(self);
  // Two readers that both ask to write would wait for each other forever if they kept their reads;
  // giving them up lets one in.
  if (it != FReads.end()) {
    ownReads = it->second;
    FReads.erase(it);
    --FReaderCount;
    FChanged.notify_all();
  }
  const Cardinal revisionAtCall = FRevision;
  ++FWaitingWriters;
  FChanged.wait(lock, [&] { return FWriteDepth == 0 && FReaderCount == 0; });
  --FWaitingWriters;
  FWriter = self;
  FWriteDepth = 1;
  // Each outermost grant raises FRevision, so 5 at the call and 6 after the wait means another
  // thread was granted the write lock meanwhile.
  const bool untouched = FRevision == revisionAtCall;
  ++FRevision;
  if (ownReads > 0) {
    FReads[self] = ownReads;
    ++FReaderCount;
  }
  return untouched;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  std::lock_guard<std::mutex> lock(FMutex);
  ZDB_ASSERT(OwnsWrite() && "EndWrite without BeginWrite");
  if (!OwnsWrite()) return;
  if (--FWriteDepth == 0) {
    FWriter = std::thread::id();
    // Reads the writer kept stay; they are its own and keep others out no longer
    // than a plain reader would.
    FChanged.notify_all();
  }
}

Cardinal TMultiReadExclusiveWriteSynchronizer::GetRevisionLevel() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FRevision;
}
