// Reads ahead past the table's cache for walks it serves badly. A filter's key list walked in key
// order visits records scattered over the data file: the records of the next stretch of the list
// are read together, in file order, in as few reads as their places allow. A walk whose records
// follow each other in the file (an index in the order the records were added) takes them from
// large blocks: the cache's read-ahead passes every record through a buffer of its own.
#include <algorithm>
#include <cstring>

#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"

namespace {

// The first stretch stays short: a caller that wants a few records pays for a few. Each next one
// is this much longer.
constexpr Integer FirstListedBatch = 16;
constexpr Integer ListedBatchGrowth = 16;
// A walk is taken for one over neighbouring records after this many loads each at most
// RunGap records past the one before.
constexpr Integer RunLoads = 8;
constexpr Integer RunGap = 4;
constexpr Int64 MaxListedBatchBytes = 1024 * 1024;

}  // namespace

// Images kept from the last walk would hide what became of the file since, as the cache would not.
void TDataCursor::DropReadAhead() {
  FListedImages.Clear();
  FListedBatch = 0;
  FRunImages.reset();
  FRunLength = 0;
  FRunLast = 0;
}

bool TDataCursor::ReadsPastCache() {
  // A transaction's or a snapshot's statements keep their reads under one lock and the records they
  // change in the cache: a read past it costs them more than it saves. A shared open's read past it
  // makes one change check for the whole read, where its misses would each make their own.
  if (FOptions.RawCopyMode || IsRemote() || FTable->InTransaction() || FOpenState.ReadSnapshots > 0)
    return false;
  // Records the sessions share come from there: a read past it would be a read it saves.
  Byte slot = 0;
  return !FTable->GetLimits().SharedPageCacheRecords || FTable->GetSharedCache(*FTable->GetDataFile(), slot) == nullptr;
}

bool TDataCursor::LoadListedImage(Byte direction) {
  if (!UsesFilteredKeyList()) return false;
  const std::vector<Integer>& records = FFilterSet.FilteredRecords;
  const Integer listed = FFilterSet.FilteredKeys.Count();
  const Integer at = FFilterSet.FilteredPos;
  const Integer number = FView.PhysicalRecNo;
  if (Integer(records.size()) != listed || at < 0 || at >= listed || records[size_t(at)] != number) return false;
  // The list's first record in the walk's direction comes through the cache, where it stays: every
  // step that puts the cursor there (activating the filter, going to the first record) read the first
  // stretch past the cache again, and a list of one is a look-up. The stretches start at the second.
  const bool forward = direction != BufferDirectionBackward;
  if (at == (forward ? 0 : listed - 1)) return false;
  const Byte* image = FListedImages.Find(number);
  if (image == nullptr) {
    // One the cache holds comes from there.
    if (FListedImages.Holds(number) || FTable->GetDataFile()->FindBuffer(number) != nullptr || !ReadsPastCache())
      return false;
    TDataFile& file = *FTable->GetDataFile();
    const Int64 disk = std::max<Integer>(file.GetDiskBufferSize(), 1);
    const Integer most = Integer(std::max<Int64>(MaxListedBatchBytes / disk, FirstListedBatch));
    const Integer batch = std::clamp<Integer>(Integer(std::min<Int64>(Int64(FListedBatch) * ListedBatchGrowth, most)), FirstListedBatch, most);
    const Integer from = forward ? at : std::max<Integer>(at - batch + 1, 0);
    const Integer to = forward ? std::min<Integer>(at + batch, listed) : at + 1;
    std::vector<Integer> numbers(records.begin() + from, records.begin() + to);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // The same change check as a read through the cache, once for the whole stretch.
    const bool checking = !GetSession()->GetOptions().StrictChangeDetection;
    TScopeExit readDone([this, checking] {
      if (checking) TableReadDone();
    });
    if (checking && CheckTableChanged()) return false;
    FListedBatch = batch;
    try {
      if (!FListedImages.Load(*FTable, numbers)) return false;
    } catch (const Exception&) {
      // The record's own read through the cache meets the failure where it belongs.
      FListedImages.Clear();
      return false;
    }
    image = FListedImages.Find(number);
    if (image == nullptr) return false;
  }
  Byte* current = FRecords[0]->GetDataPtr();
  std::memcpy(current, image, size_t(FLayout.RecordSize));
  if (::GetRecordStatus(current) != RECORD_STATUS_DELETED) ::SetRecordLink(current, number);
  return true;
}

bool TDataCursor::LoadRunImage() {
  const Integer number = FView.PhysicalRecNo;
  const Integer last = FRunLast;
  FRunLast = number;
  if (number <= last || number - last > RunGap) {
    FRunLength = 0;
    return false;
  }
  if (++FRunLength < RunLoads) return false;
  const Byte* image = nullptr;
  if (FRunImages && FRunImages->IsFor(*FTable) && FRunImages->Holds(number)) {
    image = FRunImages->Find(number);
  } else {
    // One the cache holds comes from there.
    if (FTable->GetDataFile()->FindBuffer(number) != nullptr || !ReadsPastCache()) return false;
    if (!FRunImages || !FRunImages->IsFor(*FTable)) FRunImages = std::make_unique<TRecordImageBlocks>(*FTable);
    const bool checking = !GetSession()->GetOptions().StrictChangeDetection;
    TScopeExit readDone([this, checking] {
      if (checking) TableReadDone();
    });
    if (checking && CheckTableChanged()) return false;
    image = FRunImages->Find(number);
  }
  if (image == nullptr) return false;
  Byte* current = FRecords[0]->GetDataPtr();
  std::memcpy(current, image, size_t(FLayout.RecordSize));
  if (::GetRecordStatus(current) != RECORD_STATUS_DELETED) ::SetRecordLink(current, number);
  return true;
}
