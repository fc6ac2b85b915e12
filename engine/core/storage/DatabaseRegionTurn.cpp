#include "engine/core/storage/DatabaseRegionTurn.h"

#include <memory>

#include "engine/core/file/BaseFile.h"
#include "platform/rtl/Assert.h"

namespace {

// One per lock file: a turn held across the list's sync must not hold up another folder.
struct TTurnAttachment : TFileAttachment {
  std::mutex Lock;
};

std::mutex& TurnOf(TBaseFile* lockFile) {
  ZDB_ASSERT(lockFile != nullptr);
  static const char kind = 0;
  TFileAttachment& attachment = lockFile->GetAttachment(
      &kind, [](TBaseFile&) -> std::unique_ptr<TFileAttachment> { return std::make_unique<TTurnAttachment>(); });
  return static_cast<TTurnAttachment&>(attachment).Lock;
}

}  // namespace

TDatabaseRegionTurn::TDatabaseRegionTurn(TBaseFile* lockFile) : FLock(TurnOf(lockFile)) { FLock.lock(); }
