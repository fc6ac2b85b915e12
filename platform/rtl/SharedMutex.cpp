/*
 * Maps the standard lock calls onto the platform's own reader/writer lock. On Windows the
 * pointer-sized member is itself the SRWLOCK, so the header needs no system include and nothing
 * has to be destroyed. Elsewhere the constructor builds a pthread lock, the destructor releases
 * it, and the blocking calls and unlock assert that the system accepted them.
 */
#include "platform/rtl/SharedMutex.h"

#include "platform/rtl/Assert.h"

#ifdef _WIN32
#include <windows.h>

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "the lock word holds the system's lock");

PSRWLOCK Srw(void*& lock) { return reinterpret_cast<PSRWLOCK>(&lock); }

}  // namespace

void TSharedMutex::lock() { AcquireSRWLockExclusive(Srw(FLock)); }
bool TSharedMutex::try_lock() { return TryAcquireSRWLockExclusive(Srw(FLock)) != 0; }
void TSharedMutex::unlock() { ReleaseSRWLockExclusive(Srw(FLock)); }
void TSharedMutex::lock_shared() { AcquireSRWLockShared(Srw(FLock)); }
bool TSharedMutex::try_lock_shared() { return TryAcquireSRWLockShared(Srw(FLock)) != 0; }
void TSharedMutex::unlock_shared() { ReleaseSRWLockShared(Srw(FLock)); }
#else
TSharedMutex::TSharedMutex() {
  pthread_rwlockattr_t attributes;
  pthread_rwlockattr_init(&attributes);
#if defined(__GLIBC__)
  // By default glibc lets new readers in past a waiting writer, and its plain writer-preferring
  // kind does the same; only the nonrecursive kind holds them back.
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
  [[maybe_unused]] const int made = pthread_rwlock_init(&FLock, &attributes);
  ZDB_ASSERT(made == 0);
  pthread_rwlockattr_destroy(&attributes);
}

TSharedMutex::~TSharedMutex() { pthread_rwlock_destroy(&FLock); }

// The system refuses only a lock already held by this thread or one it never made: our faults.
void TSharedMutex::lock() {
  [[maybe_unused]] const int got = pthread_rwlock_wrlock(&FLock);
  ZDB_ASSERT(got == 0);
}

void TSharedMutex::unlock() {
  [[maybe_unused]] const int done = pthread_rwlock_unlock(&FLock);
  ZDB_ASSERT(done == 0);
}

void TSharedMutex::lock_shared() {
  [[maybe_unused]] const int got = pthread_rwlock_rdlock(&FLock);
  ZDB_ASSERT(got == 0);
}
#endif
