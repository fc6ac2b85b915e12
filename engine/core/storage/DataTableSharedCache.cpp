// The disk images an open table shares with the other sessions of its process that opened the same
// table: when it may read through them, and what its writes do to them.
#include "engine/core/file/SharedPageCache.h"
#include "engine/core/storage/DataDirectory.h"
#include "engine/core/storage/DataTable.h"
#include "engine/core/storage/LockFile.h"

TSharedPageCache* TDataTable::GetSharedCache(const TBufferedFile& file, Byte& slot) {
  // Only a table that others of the process may have open, on disk, has company to share with.
  if (FLimits.SharedPageCacheSize == 0 || FOpenOptions.Exclusive || FOpenOptions.Temporary || !FLockEntry || IsRemote() ||
      (FDirectory != nullptr && FDirectory->IsMemory()))
    return nullptr;
  TBaseFile* dataFile = FDataFile->GetFile();
  if (dataFile == nullptr) return nullptr;
  if (&file == FDataFile.get()) slot = TSharedPageCache::DataSlot;
  else if (&file == FIndexFile.get()) slot = TSharedPageCache::IndexSlot;
  else if (&file == FBlobFile.get()) slot = TSharedPageCache::BlobSlot;
  else return nullptr;
  if (FSharedCacheFile != dataFile->GetSerial()) {
    FSharedCache = &TSharedPageCache::Of(*dataFile);
    FSharedCacheFile = dataFile->GetSerial();
  }
  return FSharedCache;
}

const Byte* TDataTable::GetSharedCacheStamp() {
  // The read lock was taken with a fresh look at the data header, and no one writes while it is
  // held. A transaction's or a table lock's reads see the session's own state, not the disk's.
  if (!FLockEntry || !FLockEntry->Holds(LockHeldRead) || FTableLocked || FInTransaction) return nullptr;
  if (FDataFile->GetHeaderModified()) return nullptr;
  return FDataFile->GetDiskHeader();
}

bool TDataTable::HoldsWriteLock() const { return FLockEntry && FLockEntry->Holds(LockHeldWrite); }
