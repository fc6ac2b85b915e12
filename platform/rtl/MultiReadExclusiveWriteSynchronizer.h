#pragma once
// A lock that many threads may hold for reading while no thread writes.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

// The write lock is re-entrant for the thread that holds it, and that thread
// may also take the read lock. Waiting writers keep new readers out (threads
// that already read may read again). A reader that asks for the write lock
// gives up its reads while it waits and gets them back with the write lock.
class TMultiReadExclusiveWriteSynchronizer : public TObject {
 public:
  TMultiReadExclusiveWriteSynchronizer() = default;
  ~TMultiReadExclusiveWriteSynchronizer() override = default;

  void BeginRead();
  void EndRead();
  // True when no other thread wrote between the call and the grant (it can
  // only be False for a thread that held read locks when it asked).
  bool BeginWrite();
  void EndWrite();

  Cardinal GetRevisionLevel() const;

 private:
  bool OwnsWrite() const { return FWriteDepth > 0 && FWriter == std::this_thread::get_id(); }

  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::map<std::thread::id, Integer> FReads;  // read depth per thread
  Integer FReaderCount = 0;                   // threads with reads
  std::thread::id FWriter;
  Integer FWriteDepth = 0;
  Integer FWaitingWriters = 0;
  Cardinal FRevision = 0;
};

// Holds the read lock for its scope.
class TReadLockGuard {
 public:
  explicit TReadLockGuard(TMultiReadExclusiveWriteSynchronizer& Sync) : FSync(Sync) { FSync.BeginRead(); }
  ~TReadLockGuard() { FSync.EndRead(); }
  TReadLockGuard(const TReadLockGuard&) = delete;
  TReadLockGuard& operator=(const TReadLockGuard&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& FSync;
};

// Holds the write lock for its scope.
class TWriteLockGuard {
 public:
  explicit TWriteLockGuard(TMultiReadExclusiveWriteSynchronizer& Sync) : FSync(Sync) { FSync.BeginWrite(); }
  ~TWriteLockGuard() { FSync.EndWrite(); }
  TWriteLockGuard(const TWriteLockGuard&) = delete;
  TWriteLockGuard& operator=(const TWriteLockGuard&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& FSync;
};
