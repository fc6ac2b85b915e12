#include "engine/cursor/RecordImageBlocks.h"

#include <algorithm>

#include "engine/core/file/Buffer.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataTable.h"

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

const Byte* TRecordImageBlocks::Find(Integer n) {
  if (!FUsable) return nullptr;
  const bool held = n >= FFirst && n < FFirst + FCount && FChangeCount == FTable.GetDataChangeCount();
  if (!held && !Read(n)) return nullptr;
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
  FImages.resize(size_t(count) * size_t(FDiskSize));
  Integer got = 0;
  try {
    got = file.ReadAt(file.GetFirstBufferOffset() + Int64(n - 1) * FDiskSize, FImages.data(), count * FDiskSize, true);
  } catch (const Exception&) {
    // The records' own reads through the cache meet the failure, each where it belongs.
    return false;
  }
  const Integer whole = std::clamp<Integer>(got, 0, count * FDiskSize) / FDiskSize;
  if (file.GetEncrypted())
    for (Integer i = 0; i < whole; ++i) file.Decipher(FImages.data() + size_t(i) * size_t(FDiskSize), FDiskSize);
  FServable.assign(size_t(whole), 1);
  if (file.GetCachedCount() < whole) {
    for (const TBuffer* b = file.GetMostRecent(); b != nullptr; b = b->GetNext())
      if (b->GetNumber() >= n && b->GetNumber() < n + whole) FServable[size_t(b->GetNumber() - n)] = 0;
  } else {
    for (Integer i = 0; i < whole; ++i)
      if (file.FindBuffer(n + i) != nullptr) FServable[size_t(i)] = 0;
  }
  FFirst = n;
  FCount = whole;
  FChangeCount = FTable.GetDataChangeCount();
  FCacheAdmissions = file.GetCacheAdmissions();
  return whole > 0;
}
