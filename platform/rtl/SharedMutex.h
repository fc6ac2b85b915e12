#pragma once
// A lock many threads may hold shared while none holds it alone; not re-entrant. It meets the
// standard's SharedMutex requirements, so std::shared_lock and std::unique_lock take it.
//
// On Windows it is the system's slim reader/writer lock: the threads library's own reader/writer
// lock, which std::shared_mutex uses there, starves a writer among busy readers and lets one in
// beside them, so cached pages were freed under a reader's copy.
#ifndef _WIN32
#include <shared_mutex>
#endif

class TSharedMutex {
 public:
  TSharedMutex() = default;
  TSharedMutex(const TSharedMutex&) = delete;
  TSharedMutex& operator=(const TSharedMutex&) = delete;

#ifdef _WIN32
  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  // The system's lock word, zero when free (SRWLOCK_INIT).
  void* FLock = nullptr;
#else
  void lock() { FLock.lock(); }
  bool try_lock() { return FLock.try_lock(); }
  void unlock() { FLock.unlock(); }
  void lock_shared() { FLock.lock_shared(); }
  bool try_lock_shared() { return FLock.try_lock_shared(); }
  void unlock_shared() { FLock.unlock_shared(); }

 private:
  std::shared_mutex FLock;
#endif
};
