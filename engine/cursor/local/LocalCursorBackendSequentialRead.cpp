// The local implementation's sequential read.
#include <algorithm>
#include <cstring>
#include "engine/core/net/Session.h"
#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/RecordImageRead.h"
#include "engine/cursor/local/LocalCursorBackend.h"
#include "platform/rtl/ScopeExit.h"

namespace {

constexpr Integer SequentialBlockBytes = 64 * 1024;

// A filtered view's block reaches to its last visible record and is read only while at least one
// record in this many is visible: a sparser stretch goes through the cache, record by record.
constexpr Integer SparseBlockRatio = 128;

}  // namespace

Integer TLocalCursorBackend::FilteredBlockCount(Integer number, Integer count) const {
  const TRecordsBitmap& view = *FState.View.ViewBitmap;
  Cardinal last = Cardinal(std::min<Int64>(Int64(number) + count, Int64(view.GetCount()) + 1));
  if (!view.FindPrior(last) || last < Cardinal(number)) return 1;
  const Integer span = Integer(last) - number + 1;
  const Integer wanted = span / SparseBlockRatio;
  Cardinal reached = Cardinal(number);
  if (wanted > 0 && (!view.FindNext(reached, Cardinal(wanted)) || reached > last)) return 0;
  return span;
}

bool TLocalCursorBackend::ReadSequentialBlock(Integer number) {
  TDataCursor& c = FCursor;
  TSequentialReadBlock& scan = FState.Scan;
  scan.Count = 0;
  TDataFile& file = *c.GetTable()->GetDataFile();
  const Integer disk = file.GetDiskBufferSize();
  if (FState.Layout.RecordSize > file.GetBufferDataSize() || file.GetBufferDataSize() > disk ||
      c.GetTableRecordCount() == 0)
    return false;
  Integer count = std::min<Integer>(std::max<Integer>(SequentialBlockBytes / std::max(disk, 1), 1),
                                    c.GetTable()->GetPhysicalRecordCount() - number + 1);
  if (FState.FilterSet.Filtered && count > 1) {
    if (number < scan.SparseUntil) return false;
    const Integer window = count;
    count = FilteredBlockCount(number, window);
    if (count < 1) scan.SparseUntil = number + window;
  }
  if (disk <= 0 || count < 1) return false;
  // The same change check as a read through the cache.
  const bool checking = !c.GetSession()->GetOptions().StrictChangeDetection;
  TScopeExit readDone([&c, checking] {
    if (checking) c.TableReadDone();
  });
  if (checking && c.CheckTableChanged()) return false;
  // A sparse view shows a few records of a block: only theirs are looked up in a full cache.
  const Integer whole = ReadRecordImages(file, number, count, scan.Images, scan.Servable, FState.View.ViewBitmap.get());
  // Leaving the view is the ordinary step's.
  for (Integer i = 0; i < whole; ++i)
    if (::GetRecordStatus(scan.Images.data() + size_t(i) * size_t(disk)) == RECORD_STATUS_DELETED)
      scan.Servable[size_t(i)] = 0;
  scan.First = number;
  scan.Count = whole;
  scan.ChangeCount = c.GetTable()->GetDataChangeCount();
  scan.CacheAdmissions = file.GetCacheAdmissions();
  scan.DiskSize = disk;
  return whole > 0;
}

bool TLocalCursorBackend::SequentialViewServed() const {
  const TDataCursor& c = FCursor;
  return c.SequentialBlocksServeView() && FState.Records[0];
}

bool TLocalCursorBackend::ServeSequentialRecord(Byte* buffer) {
  TDataCursor& c = FCursor;
  if (FState.View.AtBOF || FState.View.AtEOF || FState.View.PhysicalRecNo < 1 || !SequentialViewServed()) return false;
  Cardinal position = Cardinal(FState.View.PhysicalRecNo);
  if (!FState.View.ViewBitmap->FindNext(position)) return false;
  const Integer number = Integer(position);
  TSequentialReadBlock& scan = FState.Scan;
  const bool held = scan.Count > 0 && number >= scan.First && number < scan.First + scan.Count &&
                    scan.ChangeCount == c.GetTable()->GetDataChangeCount();
  if (!held && !ReadSequentialBlock(number)) return false;
  const size_t at = size_t(number - scan.First);
  if (scan.Servable[at] == 0) return false;
  TDataFile& file = *c.GetTable()->GetDataFile();
  if (scan.CacheAdmissions != file.GetCacheAdmissions() && file.FindBuffer(number) != nullptr) return false;
  const Byte* image = scan.Images.data() + at * size_t(scan.DiskSize);
  Byte* current = FState.Records[0]->GetDataPtr();
  std::memcpy(current, image, size_t(FState.Layout.RecordSize));
  ::SetRecordLink(current, number);
  // A filtered view's bits only point the way once the table changed: the ordinary step drops a
  // record that fails now.
  if (FState.FilterSet.Filtered && !c.FilterBitsStand() && !c.RecordPassesView(number, current)) return false;
  FState.View.PhysicalRecNo = number;
  FState.View.AtBOF = FState.View.AtEOF = false;
  if (buffer) std::memcpy(buffer, current, size_t(FState.Layout.RecordSize));
  return true;
}

Integer TLocalCursorBackend::ServeSequentialRun(Byte* records, Integer* numbers, Integer max) {
  TDataCursor& c = FCursor;
  if (max < 1 || !ServeSequentialRecord(records)) return 0;
  numbers[0] = FState.View.PhysicalRecNo;
  // Nothing else runs while the run is served: the block stays what the first step found it.
  const TSequentialReadBlock& scan = FState.Scan;
  const TRecordsBitmap& view = *FState.View.ViewBitmap;
  const bool cacheSame = scan.CacheAdmissions == c.GetTable()->GetDataFile()->GetCacheAdmissions();
  const size_t size = size_t(FState.Layout.RecordSize);
  const Cardinal end = Cardinal(scan.First + scan.Count);
  // Bits that still stand need no test: the block was read at the same change count.
  const bool filtered = FState.FilterSet.Filtered && !c.FilterBitsStand();
  Cardinal position = Cardinal(numbers[0]);
  Integer got = 1;
  while (got < max) {
    // Mostly the very next record is visible: one bit tells, without a search.
    Cardinal next = position + 1;
    if (next > view.GetCount() || !view.IsSet(next)) {
      next = position;
      if (!view.FindNext(next)) break;
    }
    if (next >= end) break;
    const size_t at = size_t(next) - size_t(scan.First);
    const Byte* image = scan.Images.data() + at * size_t(scan.DiskSize);
    if (scan.Servable[at] == 0 && FState.View.BitmapView && ::GetRecordStatus(image) == RECORD_STATUS_DELETED &&
        c.GetTable()->GetDataFile()->FindBuffer(Integer(next)) == nullptr) {
      // The block shows a freed slot as the disk has it: it leaves the view as the ordinary step
      // would drop it, without reading it and its successor again one by one.
      c.RemoveRecordFromView(Integer(next));
      position = next;
      continue;
    }
    if (scan.Servable[at] == 0 || (!cacheSame && c.GetTable()->GetDataFile()->FindBuffer(Integer(next)) != nullptr))
      break;
    Byte* record = records + size_t(got) * size;
    std::memcpy(record, image, size);
    ::SetRecordLink(record, Integer(next));
    if (filtered && !c.RecordPassesView(Integer(next), record)) break;
    numbers[got++] = Integer(next);
    position = next;
  }
  if (got > 1) {
    std::memcpy(FState.Records[0]->GetDataPtr(), records + size_t(got - 1) * size, size);
    FState.View.PhysicalRecNo = numbers[got - 1];
  }
  return got;
}
