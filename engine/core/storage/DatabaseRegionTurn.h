#pragma once
// Sessions of one process that reach a lock file's database region take turns here first: the
// system's lock would refuse the loser, which then slept a retry interval (milliseconds) for a
// hold that lasts microseconds. Other processes still meet it in the system's lock.
#include <mutex>

class TBaseFile;

class TDatabaseRegionTurn {
 public:
  // lockFile: the process's one object for the lock file.
  explicit TDatabaseRegionTurn(TBaseFile* lockFile);
  ~TDatabaseRegionTurn() { FLock.unlock(); }
  TDatabaseRegionTurn(const TDatabaseRegionTurn&) = delete;
  TDatabaseRegionTurn& operator=(const TDatabaseRegionTurn&) = delete;

 private:
  std::mutex& FLock;
};
