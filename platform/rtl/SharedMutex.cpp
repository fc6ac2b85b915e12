#include "platform/rtl/SharedMutex.h"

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
#endif
