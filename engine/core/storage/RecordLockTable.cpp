#include "engine/core/storage/RecordLockTable.h"

#include <algorithm>

#include "platform/rtl/Assert.h"

TRecordLockTable& TRecordLockTable::Of(TBaseFile& file) {
  TFileAttachment& attachment = file.GetAttachment(
      [](TBaseFile& f) -> std::unique_ptr<TFileAttachment> { return std::make_unique<TRecordLockTable>(f); });
  return static_cast<TRecordLockTable&>(attachment);
}

bool TRecordLockTable::SysLock(Int64 offset, Int64 length) { return FFile.LockRegion(length, offset).Ok(); }

bool TRecordLockTable::SysUnlock(Int64 offset, Int64 length) { return FFile.UnlockRegion(length, offset).Ok(); }

bool TRecordLockTable::LockRecord(const TRecordLockGeometry& g, TOwner owner, Integer n) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FTableOwner != nullptr && FTableOwner != owner) return false;
  const auto [at, added] = FRecords.try_emplace(n, THold{owner, !FRangeHeld});
  if (!added) return false;
  if (FRangeHeld) {
    ++FCovered;
    return true;
  }
  if (SysLock(g.RecordTop - n, 1)) return true;
  FRecords.erase(at);
  return false;
}

bool TRecordLockTable::UnlockRecord(const TRecordLockGeometry& g, TOwner owner, Integer n) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FRecords.find(n);
  if (it == FRecords.end() || it->second.Owner != owner) return false;
  if (it->second.OwnByte) {
    if (!SysUnlock(g.RecordTop - n, 1)) return false;
    FRecords.erase(it);
    return true;
  }
  FRecords.erase(it);
  --FCovered;
  // The record is free in any case; a range the system keeps is let go at the next chance.
  ReleaseRangeIfUnused(g);
  return true;
}

bool TRecordLockTable::LockTable(const TRecordLockGeometry& g, TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FTableOwner != nullptr || !FRecords.empty()) return false;
  if (!FRangeHeld) {
    if (!SysLock(g.TableOffset, g.TableLength)) return false;
    FRangeHeld = true;
  }
  FTableOwner = owner;
  return true;
}

bool TRecordLockTable::UnlockTable(const TRecordLockGeometry& g, TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FTableOwner != owner || owner == nullptr) return false;
  FTableOwner = nullptr;
  if (ReleaseRangeIfUnused(g)) return true;
  FTableOwner = owner;
  return false;
}

bool TRecordLockTable::BeginBulk(const TRecordLockGeometry& g, TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  if (!FRangeHeld) {
    // Records locked through bytes of their own would end up inside the range, and go with it.
    if (!FRecords.empty() || !SysLock(g.TableOffset, g.TableLength)) return false;
    FRangeHeld = true;
  }
  FBulks.push_back(owner);
  return true;
}

void TRecordLockTable::EndBulk(const TRecordLockGeometry& g, TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = std::find(FBulks.begin(), FBulks.end(), owner);
  ZDB_ASSERT(it != FBulks.end());
  if (it == FBulks.end()) return;
  FBulks.erase(it);
  ReleaseRangeIfUnused(g);
}

void TRecordLockTable::Forget(const TRecordLockGeometry& g, TOwner owner) noexcept {
  std::lock_guard<std::mutex> guard(FLock);
  for (auto it = FRecords.begin(); it != FRecords.end();) {
    if (it->second.Owner != owner) {
      ++it;
      continue;
    }
    if (it->second.OwnByte)
      SysUnlock(g.RecordTop - it->first, 1);  // refused: the byte was not held after all
    else
      --FCovered;
    it = FRecords.erase(it);
  }
  if (FTableOwner == owner) FTableOwner = nullptr;
  std::erase(FBulks, owner);
  ReleaseRangeIfUnused(g);
}

bool TRecordLockTable::ReleaseRangeIfUnused(const TRecordLockGeometry& g) {
  if (!FRangeHeld || FCovered > 0 || FTableOwner != nullptr || !FBulks.empty()) return true;
  if (!SysUnlock(g.TableOffset, g.TableLength)) return false;
  FRangeHeld = false;
  return true;
}

bool TRecordLockTable::HoldsRecord(Integer n) const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRecords.count(n) != 0;
}

bool TRecordLockTable::HoldsTableRange() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRangeHeld;
}
