#include "engine/cursor/RecordImageBatch.h"

#include <algorithm>
#include <cstring>

#include "engine/core/file/Buffer.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/DataTable.h"
#include "platform/rtl/Assert.h"

namespace {

// A system read costs about as much as copying this many bytes more: a shorter gap is read
// through, a longer one starts a read of its own.
constexpr Int64 GapBytes = 16 * 1024;
constexpr Int64 MaxReadBytes = 256 * 1024;

}  // namespace

void TRecordImageBatch::Clear() {
  FNumbers.clear();
  FServable.clear();
  FTable = nullptr;
}

bool TRecordImageBatch::Load(TDataTable& table, const std::vector<Integer>& numbers) {
  Clear();
  TDataFile& file = *table.GetDataFile();
  const Integer disk = file.GetDiskBufferSize();
  // An image must hold the record as its buffer does.
  if (numbers.empty() || disk <= 0 || table.GetRecordSize() > file.GetBufferDataSize() ||
      file.GetBufferDataSize() > disk)
    return false;
  const Integer physical = table.GetPhysicalRecordCount();
  FImages.resize(numbers.size() * size_t(disk));
  FServable.assign(numbers.size(), 0);
  size_t at = 0;
  while (at < numbers.size()) {
    const Integer first = numbers[at];
    ZDB_ASSERT(first >= 1 && (at == 0 || first > numbers[at - 1]));  // ascending, distinct
    if (first > physical) break;
    size_t end = at + 1;
    while (end < numbers.size() && numbers[end] <= physical &&
           Int64(numbers[end] - numbers[end - 1] - 1) * disk <= GapBytes &&
           Int64(numbers[end] - first + 1) * disk <= MaxReadBytes)
      ++end;
    const Integer count = numbers[end - 1] - first + 1;
    FBlock.resize(size_t(count) * size_t(disk));
    const Integer got =
        file.ReadAt(file.GetFirstBufferOffset() + Int64(first - 1) * disk, FBlock.data(), count * disk, true);
    // Only whole images count; what the file does not hold yet is read through the cache.
    const Integer held = std::clamp<Integer>(got, 0, count * disk) / disk;
    for (size_t i = at; i < end; ++i) {
      const Integer offset = numbers[i] - first;
      if (offset >= held) break;
      Byte* image = FImages.data() + i * size_t(disk);
      std::memcpy(image, FBlock.data() + size_t(offset) * size_t(disk), size_t(disk));
      if (file.GetEncrypted()) file.Decipher(image, disk);
      FServable[i] = 1;
    }
    at = end;
  }
  if (file.GetCachedCount() < Integer(numbers.size()))
    // A small cache: walking it once beats a look-up per record.
    for (const TBuffer* b = file.GetMostRecent(); b != nullptr; b = b->GetNext()) {
      const auto it = std::lower_bound(numbers.begin(), numbers.end(), b->GetNumber());
      if (it != numbers.end() && *it == b->GetNumber()) FServable[size_t(it - numbers.begin())] = 0;
    }
  else
    for (size_t i = 0; i < numbers.size(); ++i)
      if (FServable[i] != 0 && file.FindBuffer(numbers[i]) != nullptr) FServable[i] = 0;
  FNumbers = numbers;
  FTable = &table;
  FDiskSize = disk;
  FChangeCount = table.GetDataChangeCount();
  FCacheAdmissions = file.GetCacheAdmissions();
  return true;
}

bool TRecordImageBatch::Holds(Integer n) const {
  return FTable != nullptr && FChangeCount == FTable->GetDataChangeCount() &&
         std::binary_search(FNumbers.begin(), FNumbers.end(), n);
}

const Byte* TRecordImageBatch::Find(Integer n) const {
  if (FTable == nullptr || FChangeCount != FTable->GetDataChangeCount()) return nullptr;
  const auto it = std::lower_bound(FNumbers.begin(), FNumbers.end(), n);
  if (it == FNumbers.end() || *it != n) return nullptr;
  const size_t at = size_t(it - FNumbers.begin());
  if (FServable[at] == 0) return nullptr;
  TDataFile& file = *FTable->GetDataFile();
  if (FCacheAdmissions != file.GetCacheAdmissions() && file.FindBuffer(n) != nullptr) return nullptr;
  return FImages.data() + at * size_t(FDiskSize);
}
