#include "engine/core/storage/RemoteExchange.h"

#include "platform/rtl/Assert.h"

void TRemoteExchange::Lock() {
  FLinkLock.Enter();
  ++FLockDepth;
}

void TRemoteExchange::Unlock() {
  ZDB_ASSERT(FLockDepth > 0);  // an unlock without its lock
  if (FLockDepth <= 0) return;
  // An outer exchange may still be reading the reply: only the last release may cut the buffers.
  if (FLockDepth == 1) {
    FRequest.Shrink();
    FReply.Shrink();
  }
  --FLockDepth;
  FLinkLock.Leave();
}
