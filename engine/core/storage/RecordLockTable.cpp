/*
 * Grants record and table locks in two layers: the maps here, under FLock, settle conflicts
 * between owners in this process, and system byte ranges exclude other processes. A record taken
 * while the table's range is held is just a map entry counted in FCovered; otherwise it locks its
 * own byte. The range is shared by the table lock, bulks and covered records, and each path that
 * gives one of these up calls ReleaseRangeIfUnused.
 */
#include "engine/core/storage/RecordLockTable.h"

#include <algorithm>

#include "platform/rtl/Assert.h"

// The address of kind, not its value, is the key, so the cast is right as long as nothing else
// attaches under it.
TRecordLockTable& TRecordLockTable::Of(TBaseFile& file) {
  static const char kind = 0;
  TFileAttachment& attachment = file.GetAttachment(
      &kind, [](TBaseFile& f) -> std::unique_ptr<TFileAttachment> { return std::make_unique<TRecordLockTable>(f); });
  return static_cast<TRecordLockTable&>(attachment);
}

// LockRegion and UnlockRegion take the length first, these wrappers the offset.
bool TRecordLockTable::SysLock(Int64 offset, Int64 length) { return FFile.LockRegion(length, offset).Ok(); }

bool TRecordLockTable::SysUnlock(Int64 offset, Int64 length) { return FFile.UnlockRegion(length, offset).Ok(); }

bool TRecordLockTable::LockRecord(const TRecordLockGeometry& g, TOwner owner, Integer n) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FTableOwner != nullptr && FTableOwner != owner) return false;
  const auto [at, added] = FRecords.try_emplace(n, THold{owner, !FRangeHeld});
  // A record already in the map is refused, to its own holder as well: locks don't nest.
  if (!added) return false;
  if (FRangeHeld) {
    ++FCovered;
    return true;
  }
  // With RecordTop 1000, record 7 is the byte at 993. If the system refuses, the entry made above
  // is taken out again.
  if (SysLock(g.RecordTop - n, 1)) return true;
  FRecords.erase(at);
  return false;
}

bool TRecordLockTable::UnlockRecord(const TRecordLockGeometry& g, TOwner owner, Integer n) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FRecords.find(n);
  if (it == FRecords.end() || it->second.Owner != owner) return false;
  if (it->second.OwnByte) {
    // Inside the held range the byte stays locked, as a piece of the range: other processes
    // must go on finding it locked.
    if (FRangeHeld)
      FPieces.push_back({g.RecordTop - n, 1});
    else if (!SysUnlock(g.RecordTop - n, 1))
      return false;
    FRecords.erase(it);
    return true;
  }
  FRecords.erase(it);
  --FCovered;
  // The record is free in any case; a range the system keeps is let go at the next chance.
  ReleaseRangeIfUnused();
  return true;
}

bool TRecordLockTable::LockTable(const TRecordLockGeometry& g, TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  if (FTableOwner != nullptr || !FRecords.empty()) return false;
  // A range already held for a bulk is reused without asking the system.
  if (!FRangeHeld && !TakeRange(g)) return false;
  FTableOwner = owner;
  return true;
}

bool TRecordLockTable::UnlockTable(TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  // Without a table lock FTableOwner is null, so a null owner would match it.
  if (FTableOwner != owner || owner == nullptr) return false;
  // Cleared first, because the range isn't released while a table owner is set; put back if the
  // system refuses, so the owner can try again.
  FTableOwner = nullptr;
  if (ReleaseRangeIfUnused()) return true;
  FTableOwner = owner;
  return false;
}

bool TRecordLockTable::BeginBulk(const TRecordLockGeometry& g, TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  if (!FRangeHeld && !TakeRange(g)) return false;
  FBulks.push_back(owner);
  return true;
}

void TRecordLockTable::EndBulk(TOwner owner) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = std::find(FBulks.begin(), FBulks.end(), owner);
  ZDB_ASSERT(it != FBulks.end());
  if (it == FBulks.end()) return;
  FBulks.erase(it);
  ReleaseRangeIfUnused();
}

void TRecordLockTable::Forget(const TRecordLockGeometry& g, TOwner owner) noexcept {
  std::lock_guard<std::mutex> guard(FLock);
  for (auto it = FRecords.begin(); it != FRecords.end();) {
    if (it->second.Owner != owner) {
      ++it;
      continue;
    }
    if (!it->second.OwnByte)
      --FCovered;
    else if (FRangeHeld)
      FPieces.push_back({g.RecordTop - it->first, 1});
    else
      SysUnlock(g.RecordTop - it->first, 1);  // refused: the byte was not held after all
    it = FRecords.erase(it);
  }
  if (FTableOwner == owner) FTableOwner = nullptr;
  std::erase(FBulks, owner);
  ReleaseRangeIfUnused();
}

bool TRecordLockTable::TakeRange(const TRecordLockGeometry& g) {
  // The records held through their own bytes stay as they are; the range is taken around them,
  // so that no moment leaves one of them unlocked.
  const Int64 end = g.TableOffset + g.TableLength;
  std::vector<Int64> held;
  held.reserve(FRecords.size());
  for (const auto& [n, hold] : FRecords)
    if (g.RecordTop - n >= g.TableOffset && g.RecordTop - n < end) held.push_back(g.RecordTop - n);
  // The map has no order, and the walk below needs the bytes ascending to find the gaps.
  std::sort(held.begin(), held.end());
  std::vector<std::pair<Int64, Int64>> pieces;
  Int64 from = g.TableOffset;
  bool taken = true;
  for (size_t i = 0; i <= held.size() && taken; ++i) {
    // A range of 100 to 109 with 103 and 107 held gives the pieces 100-102, 104-106 and 108-109;
    // the extra last round closes the final gap.
    const Int64 to = i < held.size() ? held[i] : end;
    if (to > from) {
      taken = SysLock(from, to - from);
      if (taken) pieces.push_back({from, to - from});
    }
    from = to + 1;
  }
  if (!taken) {
    // All or nothing: pieces already locked are given back when a later one is refused.
    for (const auto& [offset, length] : pieces) SysUnlock(offset, length);
    return false;
  }
  FPieces = std::move(pieces);
  FRangeHeld = true;
  return true;
}

bool TRecordLockTable::ReleaseRangeIfUnused() {
  // True here may also mean that the range is still needed; false means the system refused.
  if (!FRangeHeld || FCovered > 0 || FTableOwner != nullptr || !FBulks.empty()) return true;
  while (!FPieces.empty()) {
    // A piece leaves the list after its release succeeded, so a later call goes on from the
    // refused one. Records with bytes of their own aren't listed as pieces and stay locked.
    if (!SysUnlock(FPieces.back().first, FPieces.back().second)) return false;
    FPieces.pop_back();
  }
  FRangeHeld = false;
  return true;
}

// Answers for any owner in this process; locks of other processes don't show here.
bool TRecordLockTable::HoldsRecord(Integer n) const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRecords.count(n) != 0;
}

bool TRecordLockTable::HoldsTableRange() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FRangeHeld;
}
