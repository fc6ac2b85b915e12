#pragma once
// A lock many threads may hold shared while none holds it alone. It meets the standard's
// SharedMutex requirements, so std::shared_lock and std::unique_lock take it.
//
// A writer that waits keeps new readers out, so sessions that read all the time never starve it
// (a lock that let readers in past it kept a writer out for minutes). A thread never takes it
// twice: its second turn would wait behind a writer waiting for its first. On Windows it is the
// system's slim reader/writer lock (the threads library's own, which std::shared_mutex uses there,
// also let a writer in beside readers, so cached pages were freed under a reader's copy);
// elsewhere the system's reader/writer lock, set to prefer writers.
#ifndef _WIN32
#include <pthread.h>
#endif

class TSharedMutex {
 public:
#ifdef _WIN32
  TSharedMutex() = default;
#else
  TSharedMutex();
  ~TSharedMutex();
#endif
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
  void lock();
  bool try_lock() { return pthread_rwlock_trywrlock(&FLock) == 0; }
  void unlock();
  void lock_shared();
  bool try_lock_shared() { return pthread_rwlock_tryrdlock(&FLock) == 0; }
  void unlock_shared() { unlock(); }

 private:
  pthread_rwlock_t FLock;
#endif
};
