#pragma once
// The record and table locks that the open tables of this process hold on one data file, shared
// by every open of the file in the process. Sessions of the process exclude each other here; the
// system's byte ranges in the data file speak for the whole process to other processes. While the
// process holds the table's range, a record lock is an entry here and nothing more: to other
// processes every record is locked already, so a change of many records asks the system once.
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/file/BaseFile.h"
#include "platform/rtl/Types.h"

// Where the locks lie in the data file: record n's byte at RecordTop − n; the table's range
// covers the bytes of every record.
struct TRecordLockGeometry {
  Int64 RecordTop = 0;
  Int64 TableOffset = 0;
  Int64 TableLength = 0;
};

class TRecordLockTable : public TFileAttachment {
 public:
  // An open table.
  using TOwner = const void*;

  explicit TRecordLockTable(TBaseFile& file) : FFile(file) {}

  // The table of that file object, made on first use.
  static TRecordLockTable& Of(TBaseFile& file);

  // One attempt each: false, with nothing taken, while another owner of the process or another
  // process holds the record or the table.
  bool LockRecord(const TRecordLockGeometry& g, TOwner owner, Integer n);
  // False when the owner does not hold the record, or the system refuses to release its byte
  // (the record then stays held).
  bool UnlockRecord(const TRecordLockGeometry& g, TOwner owner, Integer n);
  // Refused while any record of the file is locked in the process, by the owner too.
  bool LockTable(const TRecordLockGeometry& g, TOwner owner);
  bool UnlockTable(TOwner owner);

  // The table's range for a change of many records, in one attempt: in one piece, or around the
  // records that the process holds through bytes of their own. Each true is ended once by EndBulk;
  // the range goes when the last bulk has ended and no record taken under it is held.
  bool BeginBulk(const TRecordLockGeometry& g, TOwner owner);
  void EndBulk(TOwner owner);

  // Lets go of everything the owner still holds (a table that closes). Raises nothing.
  void Forget(const TRecordLockGeometry& g, TOwner owner) noexcept;

  bool HoldsRecord(Integer n) const;
  bool HoldsTableRange() const;

 private:
  struct THold {
    TOwner Owner;
    bool OwnByte;  // locked through its own byte, not under the table's range
  };

  bool SysLock(Int64 offset, Int64 length);
  bool SysUnlock(Int64 offset, Int64 length);
  // The table's range, in the pieces between the records held through their own bytes; false,
  // with nothing taken, when another process holds any of it.
  bool TakeRange(const TRecordLockGeometry& g);
  // Releases the table's range once nothing needs it; false when the system refuses (what is
  // still held is let go at the next chance).
  bool ReleaseRangeIfUnused();

  TBaseFile& FFile;
  mutable std::mutex FLock;
  std::unordered_map<Integer, THold> FRecords;
  // Records held under the range (OwnByte false).
  size_t FCovered = 0;
  TOwner FTableOwner = nullptr;
  // One entry per BeginBulk not yet ended.
  std::vector<TOwner> FBulks;
  bool FRangeHeld = false;
  // The pieces (offset, length) the range is held in, with the bytes of records released under
  // it; the bytes of records still held through their own bytes complete it.
  std::vector<std::pair<Int64, Int64>> FPieces;
};
