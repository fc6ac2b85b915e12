#include "engine/cursor/RecordImageBlocks.h"

#include <algorithm>

#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataTable.h"
#include "engine/cursor/RecordImageRead.h"

namespace {

// One read brings thousands of records: its system call costs little beside them.
constexpr Integer BlockBytes = 256 * 1024;

}  // namespace

TRecordImageBlocks::TRecordImageBlocks(TDataTable& table) : FTable(table) {
  TDataFile& file = *table.GetDataFile();
  FDiskSize = file.GetDiskBufferSize();
  // An image must hold the record as its buffer does.
  FUsable = FDiskSize > 0 && table.GetRecordSize() <= file.GetBufferDataSize() &&
            file.GetBufferDataSize() <= FDiskSize;
}

bool TRecordImageBlocks::Holds(Integer n) const {
  return FUsable && n >= FFirst && n < FFirst + FCount && FChangeCount == FTable.GetDataChangeCount();
}

const Byte* TRecordImageBlocks::Find(Integer n) {
  if (!FUsable) return nullptr;
  if (!Holds(n) && !Read(n)) return nullptr;
  const size_t at = size_t(n - FFirst);
  if (FServable[at] == 0) return nullptr;
  TDataFile& file = *FTable.GetDataFile();
  if (FCacheAdmissions != file.GetCacheAdmissions() && file.FindBuffer(n) != nullptr) return nullptr;
  return FImages.data() + at * size_t(FDiskSize);
}

bool TRecordImageBlocks::Read(Integer n) {
  FCount = 0;
  TDataFile& file = *FTable.GetDataFile();
  const Integer count = std::min<Integer>(std::max<Integer>(BlockBytes / FDiskSize, 1),
                                          FTable.GetPhysicalRecordCount() - n + 1);
  if (count < 1) return false;
  Integer whole = 0;
  try {
    whole = ReadRecordImages(file, n, count, FImages, FServable);
  } catch (const Exception&) {
    // The records' own reads through the cache meet the failure, each where it belongs.
    return false;
  }
  FFirst = n;
  FCount = whole;
  FChangeCount = FTable.GetDataChangeCount();
  FCacheAdmissions = file.GetCacheAdmissions();
  return whole > 0;
}
