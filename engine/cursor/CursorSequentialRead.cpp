// A scan's forward steps in physical order served from blocks read past the table's cache: the
// cache's own read-ahead passes every record through a buffer of its own, which costs more than
// the read.
#include <algorithm>
#include <cstring>

#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "platform/rtl/ScopeExit.h"

namespace {

constexpr Integer SequentialBlockBytes = 64 * 1024;

}  // namespace

void TDataCursor::SetSequentialRead(bool on) {
  FScan.On = on;
  FScan.Images.clear();
  FScan.Images.shrink_to_fit();
  FScan.Count = 0;
}

bool TDataCursor::ReadSequentialBlock(Integer number) {
  FScan.Count = 0;
  TDataFile& file = *FTable->GetDataFile();
  const Integer disk = file.GetDiskBufferSize();
  const Integer count = std::min<Integer>(std::max<Integer>(SequentialBlockBytes / std::max(disk, 1), 1),
                                          FTable->GetPhysicalRecordCount() - number + 1);
  if (disk <= 0 || count < 1) return false;
  // The same change check as a read through the cache.
  const bool checking = !GetSession()->GetOptions().StrictChangeDetection;
  TScopeExit readDone([this, checking] {
    if (checking) TableReadDone();
  });
  if (checking && CheckTableChanged()) return false;
  FScan.Images.resize(size_t(count) * size_t(disk));
  const Int64 offset = file.GetFirstBufferOffset() + Int64(number - 1) * disk;
  const Integer got = file.ReadAt(offset, FScan.Images.data(), count * disk, true);
  // Only whole images count; what the file does not hold yet is the ordinary step's.
  const Integer whole = std::clamp<Integer>(got, 0, count * disk) / disk;
  if (file.GetEncrypted())
    for (Integer i = 0; i < whole; ++i) file.Decipher(FScan.Images.data() + size_t(i) * size_t(disk), disk);
  FScan.First = number;
  FScan.Count = whole;
  FScan.ChangeCount = FTable->GetDataChangeCount();
  return whole > 0;
}

bool TDataCursor::ServeSequentialRecord(Byte* buffer) {
  if (FView.AtBOF || FView.AtEOF || FView.PhysicalRecNo < 1 || !IsPhysicalOrder() || FFilterSet.Filtered ||
      FView.Ranged || FLayout.HasComputed ||
      FOptions.RawCopyMode || !FRecords[0] || GetTableRecordCount() == 0)
    return false;
  TDataFile& file = *FTable->GetDataFile();
  const Integer disk = file.GetDiskBufferSize();
  if (FLayout.RecordSize > file.GetBufferDataSize() || file.GetBufferDataSize() > disk) return false;
  Cardinal position = Cardinal(FView.PhysicalRecNo);
  if (!FView.ViewBitmap->FindNext(position)) return false;
  const Integer number = Integer(position);
  // A cached record may be newer than the file; it is read through the cache.
  if (file.FindBuffer(number) != nullptr) return false;
  const bool held = FScan.Count > 0 && FScan.ChangeCount == FTable->GetDataChangeCount() && number >= FScan.First &&
                    number < FScan.First + FScan.Count;
  if (!held && !ReadSequentialBlock(number)) return false;
  const Byte* image = FScan.Images.data() + size_t(number - FScan.First) * size_t(disk);
  // Leaving the view is the ordinary step's.
  if (::GetRecordStatus(image) == RECORD_STATUS_DELETED) return false;
  Byte* current = FRecords[0]->GetDataPtr();
  std::memcpy(current, image, size_t(FLayout.RecordSize));
  ::SetRecordLink(current, number);
  FView.PhysicalRecNo = number;
  FView.AtBOF = FView.AtEOF = false;
  if (buffer) std::memcpy(buffer, current, size_t(FLayout.RecordSize));
  return true;
}
