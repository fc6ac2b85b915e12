// Moving a cursor through its visible set: first, last and steps, along the index, the
// physical order or a filter's key list, and settling the current record on a visible one.
#include <algorithm>
#include <cstring>

#include "engine/core/storage/DataFile.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/storage/RecordsBitmap.h"
#include "engine/cursor/DataCursor.h"

namespace {

constexpr Integer MaxNavigationRestarts = 64;

// The most recent buffer first: the record or page a step has just read is mostly that one.
bool CacheHolds(const TBufferedFile& file, Integer number) {
  const TBuffer* recent = file.GetMostRecent();
  return (recent != nullptr && recent->GetNumber() == number) || file.FindBuffer(number) != nullptr;
}

}  // namespace

// --- filtered key list ------------------------------------------------------------------------------

bool TDataCursor::UsesFilteredKeyList() const {
  return FView.BitmapView && !IsPhysicalOrder() && !FView.Ranged && !FFilterSet.FilteredKeys.Empty() &&
         FFilterSet.FilteredKeysIndex == FView.IndexNo;
}

bool TDataCursor::OnFirstListedKey() const {
  return UsesFilteredKeyList() && !FView.AtBOF && !FView.AtEOF && FFilterSet.FilteredPos == 0 &&
         CompareKeys(FView.CurrentKey.data(), FFilterSet.FilteredKeys.Key(0), GetKeySize()) == 0;
}

bool TDataCursor::RereadCurrentLeaf(TPageRef& leaf) {
  const Integer number = FView.CurrentPage;
  if (number == 0 || FView.CurrentEntry < 1 || FView.CurrentKeyLength != GetKeySize()) return false;
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  // Read again: the index may have changed since the position was taken.
  return tree.ReadTreePage(number, leaf) && IsLeafPageKind(leaf->GetPageType()) &&
         leaf->GetIndexNumber() == FView.IndexNo && FView.CurrentEntry <= leaf->GetKeyCount() &&
         CompareKeys(leaf.Key(FView.CurrentEntry), FView.CurrentKey.data(), GetKeySize()) == 0;
}

bool TDataCursor::CurrentPositionHolds(TPageRef& leaf) {
  const TPositionMark& mark = FView.PositionMark;
  return mark.Page == FView.CurrentPage && mark.Entry == FView.CurrentEntry && mark.Ordinal == FView.Ordinal &&
         mark.Index == FView.IndexNo && mark.Changes == FTable->GetIndexChangeCount() && RereadCurrentLeaf(leaf);
}

bool TDataCursor::FindInWalkMemo(const Byte* key, TPageRef& leaf, Integer& entry, Integer& ordinal) {
  const TWalkMemo& memo = FView.WalkMemo;
  const Integer size = GetKeySize();
  if (memo.Places.empty() || memo.Index != FView.IndexNo || memo.KeySize != size ||
      memo.Changes != FTable->GetIndexChangeCount())
    return false;
  Integer lower = 0;
  Integer upper = Integer(memo.Places.size());
  while (lower < upper) {
    const Integer middle = lower + (upper - lower) / 2;
    if (CompareKeys(memo.Keys.data() + size_t(middle) * size_t(size), key, size) < 0)
      lower = middle + 1;
    else
      upper = middle;
  }
  if (lower == Integer(memo.Places.size()) ||
      CompareKeys(memo.Keys.data() + size_t(lower) * size_t(size), key, size) != 0)
    return false;
  const auto& [page, at, number] = memo.Places[size_t(lower)];
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  if (!tree.ReadTreePage(page, leaf) || !IsLeafPageKind(leaf->GetPageType()) ||
      leaf->GetIndexNumber() != FView.IndexNo ||
      at > leaf->GetKeyCount() || CompareKeys(leaf.Key(at), key, size) != 0)
    return false;
  entry = at;
  ordinal = number;
  return true;
}

bool TDataCursor::LeafMarkStands() const {
  const TPositionMark& mark = FView.PositionMark;
  const TBufferedFile& file = *FTable->GetIndexFile();
  return mark.Epoch != 0 && mark.Epoch == file.GetChangeEpoch() && mark.Page == FView.CurrentPage &&
         mark.Entry == FView.CurrentEntry && mark.Ordinal == FView.Ordinal && mark.Index == FView.IndexNo &&
         mark.Changes == FTable->GetIndexChangeCount() && FView.CurrentEntry >= 1 &&
         FView.CurrentKeyLength == GetKeySize() && CacheHolds(file, mark.Page);
}

bool TDataCursor::PositionOnListed(Integer index) {
  if (index < 0 || index >= FFilterSet.FilteredKeys.Count()) return false;
  const Byte* key = FFilterSet.FilteredKeys.Key(index);
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  // Going to the first (last) record, stepping off an end and coming back all land on the
  // entry the cursor already stands on: no descent for those.
  if (index == FFilterSet.FilteredPos && CompareKeys(FView.CurrentKey.data(), key, GetKeySize()) == 0 &&
      (LeafMarkStands() || CurrentPositionHolds(leaf))) {
    // The place stands as stored: only its record and the walk's landing are set again.
    CountedOrdinal();
    FView.PhysicalRecNo = leaf ? leaf->GetEntryPointer(FView.CurrentEntry) : FView.PositionMark.Record;
    FView.Landed = 0;
    FView.AtBOF = FView.AtEOF = false;
    return true;
  }
  if (!FindInWalkMemo(key, leaf, entry, ordinal) &&
      (!FindNearest(key, leaf, entry, ordinal) || CompareKeys(leaf.Key(entry), key, GetKeySize()) != 0))
    return false;
  StorePosition(*leaf, entry, ordinal);
  FFilterSet.FilteredPos = index;
  FView.AtBOF = FView.AtEOF = false;
  return true;
}

bool TDataCursor::StepToListed(Integer index, bool forward) {
  if (FView.AtBOF || FView.AtEOF || index < 0 || index >= FFilterSet.FilteredKeys.Count()) return false;
  const Integer size = GetKeySize();
  TPageRef leaf(*FTable->GetIndexFile());
  if (!RereadCurrentLeaf(leaf)) return false;
  Integer entry = FView.CurrentEntry;
  if (StepEntry(leaf, entry, forward) != TStep::Moved ||
      CompareKeys(leaf.Key(entry), FFilterSet.FilteredKeys.Key(index), size) != 0)
    return false;
  StorePosition(*leaf, entry, CountedOrdinal() + (forward ? 1 : -1));
  FFilterSet.FilteredPos = index;
  FView.AtBOF = FView.AtEOF = false;
  return true;
}

// --- first and last ---------------------------------------------------------------------------------

void TDataCursor::MoveToFirst() { MoveToEdge(false); }
void TDataCursor::MoveToLast() { MoveToEdge(true); }

void TDataCursor::MoveToEdge(bool last) {
  if (!FTable) return;
  FView.Landed = 0;
  DropReadAhead();
  if (IsPhysicalOrder()) {
    if (GetRecordCount() == 0) {
      SetEmpty();
      return;
    }
    FView.AtBOF = FView.AtEOF = false;
    FView.Ordinal = 0;
    Cardinal position = last ? FView.ViewBitmap->GetCount() + 1 : 0;
    if (!(last ? FView.ViewBitmap->FindPrior(position) : FView.ViewBitmap->FindNext(position))) {
      SetEmpty();
      return;
    }
    FView.PhysicalRecNo = Integer(position);
    return;
  }
  if (UsesFilteredKeyList()) {
    if (!PositionOnListed(last ? FFilterSet.FilteredKeys.Count() - 1 : 0)) SetEmpty();
    return;
  }
  if (GetRecordCount() == 0 || GetRootPage() == 0) {
    SetEmpty();
    return;
  }
  for (Integer attempt = 0; attempt < MaxNavigationRestarts; ++attempt) {
    TPageRef leaf(*FTable->GetIndexFile());
    Integer entry = 0;
    Integer ordinal = 0;
    bool found = false;
    if (FView.Ranged)
      found = last ? DescendToKey(FView.RangeHighKey.data(), TPageSearch::AtOrBelow, leaf, entry, ordinal)
                   : DescendToKey(FView.RangeLowKey.data(), TPageSearch::NearestAfter, leaf, entry, ordinal);
    else
      found = DescendCounting(
          [last](const TPage& page, bool, Integer) { return last ? Integer(page.GetKeyCount()) : 1; }, leaf, entry,
          ordinal);
    if (!found) {
      SetEmpty();
      return;
    }
    bool changed = false;
    // The search may stop one entry short of the range, on the neighbouring leaf.
    if (last ? KeyAboveRange(leaf.Key(entry)) : KeyBelowRange(leaf.Key(entry))) {
      const TStep step = StepEntry(leaf, entry, !last);
      if (step == TStep::Changed) continue;
      if (step == TStep::End) {
        SetEmpty();
        return;
      }
      ordinal += last ? -1 : 1;
    }
    if (KeyBelowRange(leaf.Key(entry)) || KeyAboveRange(leaf.Key(entry))) {
      SetEmpty();
      return;
    }
    while (!EntryVisible(*leaf, entry)) {
      const TStep step = StepEntry(leaf, entry, !last);
      if (step == TStep::Changed) {
        changed = true;
        break;
      }
      ordinal += last ? -1 : 1;
      if (step == TStep::End || KeyBelowRange(leaf.Key(entry)) || KeyAboveRange(leaf.Key(entry))) {
        SetEmpty();
        return;
      }
    }
    if (changed) continue;
    StorePosition(*leaf, entry, ordinal);
    FView.AtBOF = FView.AtEOF = false;
    return;
  }
  RaiseIndexCorrupt();
}

// --- stepping ----------------------------------------------------------------------------------------

void TDataCursor::StepOnce(bool forward) {
  const Integer landed = FView.Landed;
  FView.Landed = 0;
  if (landed == (forward ? 1 : -1)) return;
  MoveBy(forward ? 1 : -1);
}

void TDataCursor::MoveBy(Integer n) {
  if (n == 0 || !FTable) return;
  if (IsPhysicalOrder()) {
    Cardinal position = Cardinal(std::max<Integer>(FView.PhysicalRecNo, 0));
    const Cardinal count = n > 0 ? Cardinal(n) : Cardinal(-Int64(n));
    if (n > 0 ? FView.ViewBitmap->FindNext(position, count) : FView.ViewBitmap->FindPrior(position, count)) {
      FView.PhysicalRecNo = Integer(position);
      FView.AtBOF = FView.AtEOF = false;
    } else {
      FView.AtEOF = n > 0;
      FView.AtBOF = n < 0;
    }
    return;
  }
  if (UsesFilteredKeyList()) {
    const Integer size = FFilterSet.FilteredKeys.Count();
    Integer from = FFilterSet.FilteredPos;
    // A cursor put on a record by its number (hidden or listed) has no list place yet: steps go
    // from where its key stands in the list.
    if (!FView.AtBOF && !FView.AtEOF &&
        (from < 0 || from >= size ||
         CompareKeys(FView.CurrentKey.data(), FFilterSet.FilteredKeys.Key(from), GetKeySize()) != 0)) {
      Integer listed = 0;
      from = FindFilteredKey(FView.CurrentKey.data(), listed) || n < 0 ? listed : listed - 1;
      FFilterSet.FilteredPos = std::clamp<Integer>(listed, 0, size - 1);
    }
    const Int64 target = Int64(from) + n;
    const Integer index = Integer(std::clamp<Int64>(target, 0, size - 1));
    // A filter's keys usually lie side by side in the index: stepping beats a descent from the root.
    const bool stepped = (n == 1 || n == -1) && index == target && StepToListed(index, n > 0);
    if (!stepped && !PositionOnListed(index)) {
      SetEmpty();
      return;
    }
    if (target >= size) FView.AtEOF = true;
    if (target < 0) FView.AtBOF = true;
    return;
  }
  MoveByIndex(n);
}

void TDataCursor::MoveByIndex(Integer n) {
  const Integer number = FView.CurrentPage;
  if (number == 0) {
    if (GetRecordCount() == 0)
      SetEmpty();
    else
      n > 0 ? MoveToFirst() : MoveToLast();
    return;
  }
  TIndexFile& file = *FTable->GetIndexFile();
  TIndexTree tree(*this, file, this);
  TPageRef page(file);
  if (!tree.ReadTreePage(number, page) || page->GetKeyCount() == 0 || !IsLeafPageKind(page->GetPageType())) {
    page.Release();
    Reposition();
    return;
  }
  Integer entry = std::clamp<Integer>(FView.CurrentEntry, 1, page->GetKeyCount());
  Integer ordinal = CountedOrdinal();
  const bool forward = n > 0;
  Int64 steps = forward ? Int64(n) : -Int64(n);
  bool failed = false;
  bool outside = false;
  while (steps > 0) {
    const TStep step = StepEntry(page, entry, forward);
    if (step == TStep::Changed) {
      page.Release();
      Reposition();
      return;
    }
    if (step == TStep::End) {
      failed = true;
      break;
    }
    ordinal += forward ? 1 : -1;
    const Byte* key = page.Key(entry);
    if (forward ? KeyAboveRange(key) : KeyBelowRange(key)) {
      failed = outside = true;
      break;
    }
    if (EntryVisible(*page, entry)) --steps;
  }
  if (failed && (outside || !EntryVisible(*page, entry))) {
    // Back onto the last (first) visible entry of the set.
    bool back = false;
    for (;;) {
      const TStep step = StepEntry(page, entry, !forward);
      if (step == TStep::Changed) {
        page.Release();
        Reposition();
        return;
      }
      if (step == TStep::End) break;
      ordinal += forward ? -1 : 1;
      const Byte* key = page.Key(entry);
      if (forward ? KeyBelowRange(key) : KeyAboveRange(key)) break;
      if (EntryVisible(*page, entry)) {
        back = true;
        break;
      }
    }
    if (!back) {
      SetEmpty();
      return;
    }
  }
  StorePosition(*page, entry, ordinal);
  FView.AtEOF = failed && forward;
  FView.AtBOF = failed && !forward;
}

// --- the current record ---------------------------------------------------------------------------------

void TDataCursor::LoadCurrentRecord(Byte direction) {
  if (!FTable || !FRecords[0]) return;
  Byte* current = FRecords[0]->GetDataPtr();
  if (FView.PhysicalRecNo < 1) {
    std::memset(current, 0, size_t(FLayout.RecordSize));
    return;
  }
  if (HoldsCurrentImage()) return;
  if (direction != BufferDirectionNone &&
      (LoadListedImage(direction) || (direction == BufferDirectionForward && LoadRunImage()))) {
    NoteCurrentImage();
    return;
  }
  TBuffer* buffer = nullptr;
  // A step in a direction reads the physical run ahead with it in one request; a sequential read
  // takes that run past the cache where its blocks serve the view, and only there. A filtered
  // view's blocks pass over a sparse stretch, whose records would otherwise be read one request each.
  const bool readAhead =
      direction != BufferDirectionNone && !(SequentialBlocksServeView() && !FFilterSet.Filtered);
  while (!ReadRecord(FView.PhysicalRecNo, direction, true, buffer, readAhead)) {
  }
  std::memcpy(current, buffer->GetDataPtr(), size_t(std::min<Integer>(FLayout.RecordSize, buffer->GetSize())));
  ReleaseRecord(buffer);
  NoteCurrentImage();
}

bool TDataCursor::HoldsCurrentImage() const {
  // Computed fields are worked out at each load. A load that misses the cache may learn of another
  // process's changes, or read again what was read past it: only a record the cache holds is kept.
  if (FLayout.HasComputed || FOptions.RawCopyMode) return false;
  const TDataFile& file = *FTable->GetDataFile();
  const Integer number = FView.PhysicalRecNo;
  return FLoadedImage.Holds(number, file.GetChangeEpoch(), FRecords[0]->GetDataPtr(), FLayout.RecordSize) &&
         CacheHolds(file, number);
}

void TDataCursor::NoteCurrentImage() {
  Byte* current = FRecords[0]->GetDataPtr();
  ComputeFields(current);
  if (!FLayout.HasComputed)
    FLoadedImage.Note(FView.PhysicalRecNo, FTable->GetDataFile()->GetChangeEpoch(), current, FLayout.RecordSize);
}

bool TDataCursor::SettleOneWay(bool forward) {
  bool loaded = false;
  for (Integer guard = 0; guard < Integer(0x7FFFFFFF); ++guard) {
    if (FView.AtBOF || FView.AtEOF) return loaded;
    if (RecordPassesView(FView.PhysicalRecNo, FRecords[0]->GetDataPtr())) return loaded;
    DropFromView(FView.PhysicalRecNo);
    MoveBy(forward ? 1 : -1);
    if (FView.AtBOF && FView.AtEOF) return false;
    LoadCurrentRecord(forward ? BufferDirectionForward : BufferDirectionBackward);
    loaded = true;
  }
  return loaded;
}

void TDataCursor::SettleOnVisible(Byte direction) {
  if (!FTable || FView.AtBOF || FView.AtEOF) return;
  if (direction == 2) {
    SettleOneWay(false);
    return;
  }
  const bool loaded = SettleOneWay(true);
  if (direction == 0) SettleBehindEnd(loaded);
}

void TDataCursor::SettleBehindEnd(bool loaded) {
  if (!FView.AtEOF || FView.AtBOF) return;
  // Standing where it was, nothing visible ahead: look behind. A step off the end leaves the
  // cursor on the record it has just read.
  FView.AtEOF = false;
  if (!loaded) LoadCurrentRecord(BufferDirectionBackward);
  SettleOneWay(false);
  if (FView.AtBOF) {
    FView.AtEOF = true;
    std::memset(FRecords[0]->GetDataPtr(), 0, size_t(FLayout.RecordSize));
  }
}

bool TDataCursor::SettleOnListAfter(const Byte* key) {
  // No callback is asked twice; a record the view's bit hides is judged again as read now, as
  // settling would, once the table changed since the bit was set.
  if (!UsesFilteredKeyList() || HasActiveCallbackFilter() || FView.PhysicalRecNo < 1 ||
      InView(FView.PhysicalRecNo))
    return false;
  Integer listed = 0;
  if (FindFilteredKey(key, listed)) return false;
  if (!FilterBitsStand()) {
    LoadCurrentRecord(0);
    if (RecordPassesView(FView.PhysicalRecNo, FRecords[0]->GetDataPtr())) return false;
  }
  const Integer size = FFilterSet.FilteredKeys.Count();
  if (!PositionOnListed(std::min(listed, size - 1))) return false;
  // As a step forward from the hidden record would have gone: past the end, then back.
  if (listed >= size) FView.AtEOF = true;
  LoadCurrentRecord(BufferDirectionForward);
  SettleOneWay(true);
  SettleBehindEnd(true);
  return true;
}
