// A scan's forward steps in physical order served from blocks read past the table's cache: the
// cache's own read-ahead passes every record through a buffer of its own, which costs more than
// the read.
#include <algorithm>
#include <cstring>

#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/LocalCursorBackend.h"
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

bool TLocalCursorBackend::ReadSequentialBlock(Integer number) {
  TDataCursor& c = FCursor;
  c.FScan.Count = 0;
  TDataFile& file = *c.FTable->GetDataFile();
  const Integer disk = file.GetDiskBufferSize();
  const Integer count = std::min<Integer>(std::max<Integer>(SequentialBlockBytes / std::max(disk, 1), 1),
                                          c.FTable->GetPhysicalRecordCount() - number + 1);
  if (disk <= 0 || count < 1) return false;
  // The same change check as a read through the cache.
  const bool checking = !c.GetSession()->GetOptions().StrictChangeDetection;
  TScopeExit readDone([&c, checking] {
    if (checking) c.TableReadDone();
  });
  if (checking && c.CheckTableChanged()) return false;
  c.FScan.Images.resize(size_t(count) * size_t(disk));
  const Int64 offset = file.GetFirstBufferOffset() + Int64(number - 1) * disk;
  const Integer got = file.ReadAt(offset, c.FScan.Images.data(), count * disk, true);
  // Only whole images count; what the file does not hold yet is the ordinary step's.
  const Integer whole = std::clamp<Integer>(got, 0, count * disk) / disk;
  if (file.GetEncrypted())
    for (Integer i = 0; i < whole; ++i) file.Decipher(c.FScan.Images.data() + size_t(i) * size_t(disk), disk);
  c.FScan.First = number;
  c.FScan.Count = whole;
  c.FScan.ChangeCount = c.FTable->GetDataChangeCount();
  return whole > 0;
}

bool TLocalCursorBackend::ServeSequentialRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (c.FView.AtBOF || c.FView.AtEOF || c.FView.PhysicalRecNo < 1 || !c.IsPhysicalOrder() || c.FFilterSet.Filtered ||
      c.FView.Ranged || c.FLayout.HasComputed ||
      c.FOptions.RawCopyMode || !c.FRecords[0] || c.GetTableRecordCount() == 0)
    return false;
  TDataFile& file = *c.FTable->GetDataFile();
  const Integer disk = file.GetDiskBufferSize();
  if (c.FLayout.RecordSize > file.GetBufferDataSize() || file.GetBufferDataSize() > disk) return false;
  Cardinal position = Cardinal(c.FView.PhysicalRecNo);
  if (!c.FView.ViewBitmap->FindNext(position)) return false;
  const Integer number = Integer(position);
  // A cached record may be newer than the file; it is read through the cache.
  if (file.FindBuffer(number) != nullptr) return false;
  const bool held = c.FScan.Count > 0 && c.FScan.ChangeCount == c.FTable->GetDataChangeCount() && number >= c.FScan.First &&
                    number < c.FScan.First + c.FScan.Count;
  if (!held && !ReadSequentialBlock(number)) return false;
  const Byte* image = c.FScan.Images.data() + size_t(number - c.FScan.First) * size_t(disk);
  // Leaving the view is the ordinary step's.
  if (::GetRecordStatus(image) == RECORD_STATUS_DELETED) return false;
  Byte* current = c.FRecords[0]->GetDataPtr();
  std::memcpy(current, image, size_t(c.FLayout.RecordSize));
  ::SetRecordLink(current, number);
  c.FView.PhysicalRecNo = number;
  c.FView.AtBOF = c.FView.AtEOF = false;
  if (buffer) std::memcpy(buffer, current, size_t(c.FLayout.RecordSize));
  return true;
}
