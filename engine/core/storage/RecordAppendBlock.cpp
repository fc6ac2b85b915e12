#include "engine/core/storage/RecordAppendBlock.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/rtl/Assert.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Integer BlockBytes = 64 * 1024;

}  // namespace

TRecordAppendBlock::TRecordAppendBlock(TDataFile& file)
    : FFile(file), FLength(file.GetRecordLength()), FCapacity(std::max(BlockBytes / std::max(FLength, 1), 1)) {
  if (FLength <= 0) FFile.RaiseCorruptError();
  FImages.assign(size_t(FCapacity) * size_t(FLength), 0);
  FFile.SetPendingImages(this);
}

TRecordAppendBlock::~TRecordAppendBlock() {
  FFile.SetPendingImages(nullptr);
  try {
    Write();
  } catch (...) {
    ReportUnthrowable("Internal error writing appended records");
  }
}

Byte* TRecordAppendBlock::Take(Integer& number) {
  if (FPending == FCapacity) Write();
  const Integer next = FFile.GetPhysicalCount() + 1;
  if (next > FLastAllowed) {
    // The same test as a cached append's, made once for as many records as it lets in.
    FFile.CheckFileLimit();
    const Int64 bySize = (FFile.GetMaxFileSize() - FFile.GetFirstBufferOffset()) / FLength + 1;
    const Int64 last = std::min<Int64>({bySize, Int64(FFile.GetMaxRecordCount()), Int64(INT_MAX)});
    FLastAllowed = std::max<Integer>(next, Integer(last));
  }
  number = FFile.TakeNextNumber();
  if (FPending == 0) FFirst = number;
  ZDB_ASSERT(number == FFirst + FPending);  // nothing else appends while a block is open
  return FImages.data() + size_t(FPending++) * size_t(FLength);
}

void TRecordAppendBlock::Write() {
  if (FPending == 0) return;
  const Integer count = FPending;
  FPending = 0;
  // The next records start from zeros, as a cleared cache buffer does.
  TScopeExit clear([this, count] { std::memset(FImages.data(), 0, size_t(count) * size_t(FLength)); });
  FFile.WriteImages(FFirst, FImages.data(), count);
}
