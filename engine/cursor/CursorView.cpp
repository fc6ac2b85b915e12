// The visible set of a cursor: range bounds from the subtree counts, record
// counts and numbers, setting and resetting ranges, the view bitmap and
// finding the cursor's place again after the view changed.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/core/storage/DataFile.h"
#include "engine/core/EngineError.h"
#include "engine/core/storage/IndexPageFormat.h"
#include "engine/core/storage/RecordFormat.h"
#include "engine/core/codec/RequestCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/CursorReadGuard.h"
#include "platform/rtl/Assert.h"

namespace {
// A cursor that keeps finding the table changed is not allowed to spin forever.
constexpr Integer MaxViewRestarts = 64;
}  // namespace

// Must not return: DescendCounting and FindNearest both end in this call without a return value.
void TDataCursor::RaiseIndexCorrupt() const { Fail(ZDB_INDEXCORRUPT); }

// --- tree walks ------------------------------------------------------------------------------------

bool TDataCursor::DescendCounting(const TPageChooser& choose, TPageRef& leaf, Integer& entry, Integer& ordinal) {
  // Walks from the root to a leaf, letting the chooser pick an entry on each page. The ordinal is
  // 1 plus the counts before each chosen entry: 40 before it on the inner page and 4 before it in
  // the leaf give 45. True means only that a leaf was reached, not that the wanted key is there.
  TIndexFile& file = *FTable->GetIndexFile();
  TIndexTree tree(*this, file, this);
  leaf.Release();
  for (Integer attempt = 0; attempt < MaxViewRestarts; ++attempt) {
    TPageRef page(file);
    bool retry = false;
    if (!tree.LoadRootPage(page, retry)) {
      if (retry) continue;
      return false;
    }
    // Starts again with each attempt; otherwise the counts of an abandoned descent would be added
    // to the new one.
    ordinal = 1;
    bool restart = false;
    for (Integer depth = 1;; ++depth) {
      // An empty page would give the clamp below an upper bound of 0 under a lower bound of 1. The
      // depth limit ends a walk whose page pointers form a loop.
      if (page->GetKeyCount() == 0 || depth > MaxTreeDepth) RaiseIndexCorrupt();
      const bool isLeaf = IsLeafPageKind(page->GetPageType());
      // A choice outside the page is pulled to its first or last entry, so the entry reached can
      // lie on the wrong side of the key. FindNearest and ComputeRangeBounds compare again for
      // that reason.
      const Integer position = std::clamp<Integer>(choose(*page, isLeaf, ordinal), 1, page->GetKeyCount());
      ordinal += page->GetCountBefore(position);
      if (isLeaf) {
        entry = position;
        leaf.Reset(page.Detach());
        return true;
      }
      // A failed read abandons the whole descent, since the path and the ordinal gathered so far
      // can no longer be relied on.
      if (!tree.ReadTreePage(page->GetEntryPointer(position), page)) {
        restart = true;
        break;
      }
      const Byte kind = page->GetPageType();
      if (kind != PAGE_INNER && kind != PAGE_LEAF) RaiseIndexCorrupt();
    }
    if (!restart) break;
  }
  RaiseIndexCorrupt();
}

bool TDataCursor::DescendToKey(const Byte* key, TPageSearch variant, TPageRef& leaf, Integer& entry,
                               Integer& ordinal) {
  // The search variant decides which entry is taken when the key is not on the page. The search's
  // own result is not used; a position left at 0 becomes 1 in DescendCounting.
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  const Integer size = GetKeySize();
  return DescendCounting(
      [&](const TPage& page, bool, Integer) {
        Integer position = 0;
        tree.SearchPage(page, key, size, variant, position);
        return position;
      },
      leaf, entry, ordinal);
}

bool TDataCursor::FindNearest(const Byte* key, TPageRef& leaf, Integer& entry, Integer& ordinal) {
  // Finds the first entry at or above the key. With a leaf of 10, 20, 30 followed by one starting
  // at 40, a search for 35 that comes down on 30 steps on to 40, and the ordinal goes from 3 to 4.
  const Integer size = GetKeySize();
  for (Integer attempt = 0; attempt < MaxViewRestarts; ++attempt) {
    if (!DescendToKey(key, TPageSearch::NearestAfter, leaf, entry, ordinal)) return false;
    if (CompareKeys(leaf.Key(entry), key, size) >= 0) return true;
    // Every key of this leaf is below: the answer is the next leaf's first entry.
    const TStep step = StepEntry(leaf, entry, true);
    // End means that no key is at or above the one sought. A Changed step falls through to a fresh
    // descent from the root.
    if (step == TStep::End) return false;
    if (step == TStep::Moved) {
      ++ordinal;
      return true;
    }
  }
  RaiseIndexCorrupt();
}

TDataCursor::TStep TDataCursor::StepEntry(TPageRef& page, Integer& entry, bool forward) {
  // Moves one entry along the leaf chain, in either direction. End leaves page and entry as they
  // were; after Changed the page may already be another one while the entry is still the old
  // number, so the caller has to search again.
  if (forward ? entry < page->GetKeyCount() : entry > 1) {
    entry += forward ? 1 : -1;
    return TStep::Moved;
  }
  const Integer next = forward ? page->GetNextPage() : page->GetPriorPage();
  if (next == 0) return TStep::End;
  TIndexTree tree(*this, *FTable->GetIndexFile(), this);
  if (!tree.ReadTreePage(next, page)) return TStep::Changed;
  // An empty leaf in the chain means the index changed under the cursor.
  if (page->GetKeyCount() == 0 || !IsLeafPageKind(page->GetPageType())) return TStep::Changed;
  entry = forward ? 1 : page->GetKeyCount();
  return TStep::Moved;
}

void TDataCursor::StorePosition(const TPage& leaf, Integer entry, Integer ordinal) {
  // This call has to come first: it rebuilds the position mark and, through SetCurrentKey, sets
  // its epoch to 0. Only then can the epoch and the record be filled in.
  StorePositionAt(leaf.GetNumber(), entry, ordinal, leaf.GetEntryPointer(entry), leaf.GetEntryKey(entry));
  FView.PositionMark.Epoch = FTable->GetIndexFile()->GetChangeEpoch();
  FView.PositionMark.Record = FView.PhysicalRecNo;
}

void TDataCursor::StorePositionAt(Integer page, Integer entry, Integer ordinal, Integer record, const Byte* key) {
  // Works without a page in hand, so the mark is left with epoch 0; StorePosition adds the epoch
  // when the leaf itself is at hand.
  FView.CurrentPage = page;
  FView.CurrentEntry = entry;
  FView.Ordinal = ordinal;
  FView.PositionMark = {page, entry, ordinal, FView.IndexNo, FTable->GetIndexChangeCount()};
  FView.PhysicalRecNo = record;
  FView.Landed = 0;
  SetCurrentKey(key, GetKeySize());
}

Integer TDataCursor::CountedOrdinal() {
  // The ordinal is counted only when someone asks for it, at the cost of one descent. If no leaf
  // can be reached it becomes 0, which also ends the uncounted state.
  if (FView.Ordinal != UncountedOrdinal) return FView.Ordinal;
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  // The current key is whole, record number and all: the descent comes down on its own entry.
  if (!DescendToKey(FView.CurrentKey.data(), TPageSearch::Exact, leaf, entry, ordinal)) ordinal = 0;
  // The mark gets the number too, but only if it was uncounted; a number already in it stays.
  if (FView.PositionMark.Ordinal == UncountedOrdinal) FView.PositionMark.Ordinal = ordinal;
  FView.Ordinal = ordinal;
  return ordinal;
}

Integer TDataCursor::GetOrdinal() {
  // The read guard is taken only when a descent is needed. Without a table an uncounted ordinal is
  // returned as it is.
  if (FView.Ordinal == UncountedOrdinal && FTable) {
    TCursorReadGuard read(*this);
    CountedOrdinal();
  }
  return FView.Ordinal;
}

void TDataCursor::SetCurrentKey(const Byte* key, Integer size) {
  // The mark's epoch belongs to the key that was stored with it, so any change of the key clears
  // it. StorePosition sets it again afterwards.
  FView.PositionMark.Epoch = 0;
  const Integer capacity = Integer(FView.CurrentKey.size());
  size = std::clamp<Integer>(size, 0, capacity);
  if (size > 0) std::memcpy(FView.CurrentKey.data(), key, size_t(size));
  // Only what an earlier, longer key left behind needs clearing.
  const Integer used = std::min(FView.CurrentKeyLength, capacity);
  // If a key of 24 bytes is followed by one of 16, bytes 16 to 23 are cleared. This relies on
  // CurrentKeyLength being right, so code that writes the key directly must set the length as
  // well.
  if (used > size) std::memset(FView.CurrentKey.data() + size, 0, size_t(used - size));
  FView.CurrentKeyLength = size;
}

bool TDataCursor::KeyBelowRange(const Byte* key) const {
  // Both range bounds are inclusive: a key equal to the low or the high key is neither below nor
  // above. Without a range both tests answer false.
  return FView.Ranged && CompareKeys(key, FView.RangeLowKey.data(), GetKeySize()) < 0;
}

bool TDataCursor::KeyAboveRange(const Byte* key) const {
  return FView.Ranged && CompareKeys(key, FView.RangeHighKey.data(), GetKeySize()) > 0;
}

bool TDataCursor::InView(Integer physicalRecord) const { return FView.Includes(physicalRecord); }

bool TDataCursor::EntryVisible(const TPage& page, Integer entry) const {
  // An entry pointer is a record number only in a leaf; on inner pages it is a page number, so
  // only leaves may be passed here.
  return InView(page.GetEntryPointer(entry));
}

void TDataCursor::DropFromView(Integer physicalRecord) {
  // A record already out of the view ends here, so dropping it twice does not lower the count
  // twice.
  if (!FView.BitmapView || !InView(physicalRecord)) return;
  FView.ViewBitmap->Exclude(Cardinal(physicalRecord));
  // Without filters the count is the header's, which never counted a deleted slot.
  if (!FFilterSet.Filtered && !FView.Ranged) {
    FView.VisibleCount = GetTableRecordCount();
    return;
  }
  if (FView.VisibleCount > 0) --FView.VisibleCount;
}

// --- counts and numbers ------------------------------------------------------------------------------

void TDataCursor::ComputeRangeBounds() {
  if (!FTable) return;
  // A bitmap view takes the whole table as its bounds even when a range is set; an empty table
  // gives 1 to 0.
  if (IsPhysicalOrder() || !FView.Ranged || FView.BitmapView) {
    FView.RangeLow = 1;
    FView.RangeHigh = FTable->GetRecordCount();
    return;
  }
  const Integer size = GetKeySize();
  // Set beforehand so that each early return below leaves an empty range, including the one for a
  // low key above the high key.
  FView.RangeLow = FView.RangeHigh = 0;
  if (CompareKeys(FView.RangeLowKey.data(), FView.RangeHighKey.data(), size) > 0) return;
  TIndexFile& file = *FTable->GetIndexFile();
  for (Integer attempt = 0; attempt < MaxViewRestarts; ++attempt) {
    TPageRef leaf(file);
    Integer entry = 0;
    Integer low = 0;
    if (!DescendToKey(FView.RangeLowKey.data(), TPageSearch::NearestAfter, leaf, entry, low)) return;
    // With keys 10, 20, 30, 40 and a range of 15 to 35, a descent resting on 10 steps to 20 and
    // makes low 1 + 1 = 2. The high side mirrors this: resting on 40 it steps back to 30, and high
    // is 4 - 1 = 3.
    if (CompareKeys(leaf.Key(entry), FView.RangeLowKey.data(), size) < 0) {
      const TStep step = StepEntry(leaf, entry, true);
      if (step == TStep::Changed) continue;
      low = step == TStep::Moved && CompareKeys(leaf.Key(entry), FView.RangeLowKey.data(), size) >= 0 ? low + 1
                                                                                                            : 0;
    }
    Integer high = 0;
    if (!DescendToKey(FView.RangeHighKey.data(), TPageSearch::AtOrBelow, leaf, entry, high)) return;
    if (CompareKeys(leaf.Key(entry), FView.RangeHighKey.data(), size) > 0) {
      const TStep step = StepEntry(leaf, entry, false);
      // Starts over with the low side too, because both ordinals must come from the same state of
      // the tree.
      if (step == TStep::Changed) continue;
      high = step == TStep::Moved && CompareKeys(leaf.Key(entry), FView.RangeHighKey.data(), size) <= 0
                 ? high - 1
                 : 0;
    }
    // A range that falls between two keys gives crossed bounds: 22 to 28 over 10, 20, 30 yields
    // low 3 and high 2, so high - low + 1 is 0.
    if (low > 0 && high > 0) {
      FView.RangeLow = low;
      FView.RangeHigh = high;
    }
    return;
  }
  RaiseIndexCorrupt();
}

Integer TDataCursor::GetRecordCount() const { return FBackend->GetRecordCount(); }

Integer TDataCursor::GetRecordNumber() const { return FBackend->GetRecordNumber(); }

Integer TDataCursor::GetPhysicalRecordNumber() const { return FBackend->GetPhysicalRecordNumber(); }

// Counts the table's records regardless of range and filters, unlike GetRecordCount, which asks
// the backend.
Integer TDataCursor::GetTableRecordCount() const { return FTable ? FTable->GetRecordCount() : 0; }

// --- ranges --------------------------------------------------------------------------------------------

void TDataCursor::SetRange(const Byte* start, Integer startFieldCount, const Byte* end, Integer endFieldCount,
                           bool asKeys) {
  // Ranges are made of index keys, so in physical order the call does nothing.
  if (IsPhysicalOrder()) return;
  // Asked here: both build the range keys on this side; only a cursor on the files reads under the lock.
  TCursorReadGuard read(*this, FBackend->ReadsTableFiles());
  const Integer fieldCount = GetKeyIndex().FieldCount;
  auto makeKey = [&](const Byte* source, Integer count, bool high, std::vector<Byte>& key) {
    key.assign(size_t(KeyBufferSize), 0);
    // An omitted side is open: the lowest or highest key of the index.
    if (!source) {
      if (high)
        GetHighestKey(key.data());
      else
        GetLowestKey(key.data());
      return;
    }
    // With asKeys the source must hold at least GetKeySize bytes of finished key; otherwise it is
    // a record from which the key is built.
    if (asKeys)
      std::memcpy(key.data(), source, size_t(GetKeySize()));
    else
      BuildKey(source, key.data());
    // With two of three fields given, the rest of the key is padded low for the start and high for
    // the end, so every value of the third field falls inside. A non-unique index is padded even
    // when all fields are given, so that entries with equal fields are all included. A full key of
    // a unique index stays as built.
    if ((count >= 1 && count <= fieldCount - 1) || !GetKeyIndex().Unique) {
      const Integer length = FKeys.GetPartialKeyLength(count >= 1 && count <= fieldCount ? count : 0, 0);
      if (high)
        PadKeyHigh(key.data(), length);
      else
        PadKeyLow(key.data(), length);
    }
  };
  makeKey(start, startFieldCount, false, FView.RangeLowKey);
  makeKey(end, endFieldCount, true, FView.RangeHighKey);
  // The backend is called last, when both range keys are already in the view.
  FBackend->ApplyRange(startFieldCount, endFieldCount);
}

void TDataCursor::ResetRange() { FBackend->ResetRange(); }

// --- the view ---------------------------------------------------------------------------------------------

void TDataCursor::RecomputeView() {
  if (!FTable) return;
  // Must be settled before ComputeRangeBounds, which reads it to choose between whole-table bounds
  // and ordinals from the tree.
  FView.BitmapView = FFilterSet.Filtered || IsPhysicalOrder();
  ComputeRangeBounds();
  if (FView.BitmapView) {
    // The order matters: the filters are evaluated first, the view is updated next, and the key
    // list is built last.
    EvaluateAllFilters();
    UpdateFilterView();
    BuildFilteredKeyList();
  } else {
    FView.VisibleCount = 0;
    FFilterSet.FilteredKeys.Clear();
    FFilterSet.FilteredRecords.clear();
    FFilterSet.FilteredKeysIndex = -1;
  }
}

void TDataCursor::UpdateViewAfterWrite(Integer recordNumber, const Byte* newRecord, const Byte* oldRecord) {
  if (!FTable) return;
  // The bounds are refreshed even when no valid record number is given, since a write may have
  // shifted the ordinals.
  ComputeRangeBounds();
  if (recordNumber < 1) return;
  UpdateViewForRecord(recordNumber, newRecord);
  UpdateKeyListForRecord(recordNumber, newRecord, oldRecord);
}

void TDataCursor::UpdateViewAfterDelete(Integer recordNumber, const Byte* record) {
  if (!FTable) return;
  ComputeRangeBounds();
  RemoveRecordFromView(recordNumber);
  // The deleted record's contents are needed to remove its key; without them the key list is left
  // as it is.
  if (record) RemoveFromKeyList(record);
}

void TDataCursor::SetEmpty() {
  FView.Ordinal = 0;
  FView.RangeLow = 0;
  FView.RangeHigh = 0;
  FView.VisibleCount = 0;
  FView.PhysicalRecNo = 0;
  FFilterSet.FilteredPos = 0;
  FView.CurrentEntry = 0;
  // Both flags set together are the sign of an empty set, which RepositionByKey and others test
  // for.
  FView.AtBOF = true;
  FView.AtEOF = true;
  FView.Landed = 0;
  SetCurrentKey(nullptr, 0);
  if (FRecords[0]) std::memset(FRecords[0]->GetDataPtr(), 0, size_t(FLayout.RecordSize));
}

void TDataCursor::Reposition() {
  if (!FTable || !FRecords[0]) return;
  // The old state is taken before anything moves, because the helpers below overwrite these fields
  // and the record buffer from which the old key is built.
  const bool wasBOF = FView.AtBOF;
  const bool wasEOF = FView.AtEOF;
  const Integer wasRecord = FView.PhysicalRecNo;
  const Integer wasLanded = FView.Landed;
  // Not cleared: BuildKey writes the key's bytes, and nothing reads past them.
  std::array<Byte, KeyBufferSize> wasKey;
  const bool indexOrder = !IsPhysicalOrder();
  if (indexOrder) BuildKey(FRecords[0]->GetDataPtr(), wasKey.data());
  const bool listed = indexOrder && !wasBOF && !wasEOF && SettleOnListAfter(wasKey.data());
  if (!listed) {
    // False means that the helper has already finished the placement, on an empty set or before
    // the first record, so nothing is loaded or settled here.
    if (!(indexOrder ? RepositionByKey(wasKey.data(), wasBOF, wasEOF) : RepositionPhysical(wasBOF, wasEOF))) return;
    LoadCurrentRecord(0);
    SettleOnVisible(0);
  }
  FView.Landed = 0;
  if (FView.AtBOF || FView.AtEOF) return;
  // Still on the same record, so a landing from an earlier reposition remains in force.
  if (!wasBOF && !wasEOF && FView.PhysicalRecNo == wasRecord) {
    FView.Landed = wasLanded;
    return;
  }
  // Elsewhere than before: a walk's next step that way must not pass the record it landed on.
  if (wasBOF || wasEOF)
    FView.Landed = wasBOF ? 1 : -1;
  else if (indexOrder)
    FView.Landed = CompareKeys(FView.CurrentKey.data(), wasKey.data(), GetKeySize()) > 0 ? 1 : -1;
  else
    FView.Landed = FView.PhysicalRecNo > wasRecord ? 1 : -1;
}

bool TDataCursor::RepositionPhysical(bool wasBOF, bool wasEOF) {
  FView.Ordinal = 0;
  // The search starts one below the current record so that the record itself is the first
  // candidate: for record 7 it starts from 6. The lower limit of 0 keeps the unsigned conversion
  // from wrapping when there is no current record.
  Cardinal position = Cardinal(std::max<Integer>(FView.PhysicalRecNo - 1, 0));
  const Cardinal count = FView.ViewBitmap->GetCount();
  if (position > count) position = count;
  // Taken before FindNext, which works on position itself and may change it.
  Cardinal before = position + 1;
  if (FView.ViewBitmap->FindNext(position)) {
    FView.PhysicalRecNo = Integer(position);
  } else if (FView.ViewBitmap->FindPrior(before)) {
    FView.PhysicalRecNo = Integer(before);
  } else {
    SetEmpty();
    return false;
  }
  // A cursor that was at both ends, on an empty set, now stands on a record with neither flag set.
  FView.AtBOF = wasBOF && !wasEOF;
  FView.AtEOF = wasEOF && !wasBOF;
  return true;
}

bool TDataCursor::RepositionByKey(const Byte* key, bool wasBOF, bool wasEOF) {
  // Returns true when the caller still has to load the record and settle on a visible one, and
  // false when the cursor is already placed.
  if (GetRecordCount() == 0) {
    SetEmpty();
    return false;
  }
  if (wasBOF && wasEOF) {
    // Records appeared under an empty cursor: stand before the first.
    MoveToFirst();
    if (!(FView.AtBOF && FView.AtEOF)) FView.AtBOF = true;
    LoadCurrentRecord(0);
    return false;
  }
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  // A change of the filters alone leaves the record where the tree last put it.
  const bool held = CompareKeys(key, FView.CurrentKey.data(), GetKeySize()) == 0 && CurrentPositionHolds(leaf);
  bool found = held;
  if (held) {
    entry = FView.CurrentEntry;
    ordinal = CountedOrdinal();
  } else {
    found = FindNearest(key, leaf, entry, ordinal);
  }
  // The order of the tests matters: after a failed search there is no entry whose key could be
  // compared.
  if (!found || KeyAboveRange(leaf.Key(entry))) {
    // Nothing follows the lost record: the last one, as in physical order.
    MoveToLast();
    if (FView.AtBOF && FView.AtEOF) return false;
    // A cursor that was on a record stays on the last one; only one that was already past the end
    // remains there.
    FView.AtEOF = wasEOF;
  } else if (KeyBelowRange(leaf.Key(entry))) {
    MoveToFirst();
  } else {
    if (held) {
      // A held position keeps its page, entry, key and mark, so only the record number and the
      // landing are refreshed.
      FView.PhysicalRecNo = leaf->GetEntryPointer(entry);
      FView.Landed = 0;
    } else {
      StorePosition(*leaf, entry, ordinal);
    }
    FView.AtBOF = FView.AtEOF = false;
    // Only the first (last) visible record keeps the cursor before (after) the set.
    if (wasBOF || wasEOF) KeepViewEnd(key, leaf, entry, ordinal, wasEOF);
  }
  // A rebuilt list starts its place at 0: steps go from the listed record the cursor rests on.
  Integer listed = 0;
  if (UsesFilteredKeyList() && !(FView.AtBOF && FView.AtEOF) && FindFilteredKey(FView.CurrentKey.data(), listed))
    FFilterSet.FilteredPos = listed;
  return true;
}

void TDataCursor::KeepViewEnd(const Byte* key, TPageRef& leaf, Integer entry, Integer ordinal, bool atEnd) {
  // The answer is 1 at the edge, -1 away from it and 0 when it can't be told cheaply. Only 0 leads
  // to the real move below, whose ordinal is compared with the old one; if they differ, the cursor
  // goes back to its key.
  const Integer edge = EdgeOfView(leaf, entry, atEnd);
  // EdgeOfView may have moved this page to a neighbour, so it no longer belongs with entry and
  // must not be used further.
  leaf.Release();
  if (edge != 0) {
    if (edge > 0) (atEnd ? FView.AtEOF : FView.AtBOF) = true;
    return;
  }
  atEnd ? MoveToLast() : MoveToFirst();
  if (FView.Ordinal == ordinal) {
    (atEnd ? FView.AtEOF : FView.AtBOF) = true;
  } else if (FindNearest(key, leaf, entry, ordinal)) {
    StorePosition(*leaf, entry, ordinal);
    FView.AtBOF = FView.AtEOF = false;
  }
}

Integer TDataCursor::EdgeOfView(TPageRef& leaf, Integer entry, bool last) {
  if (!FView.BitmapView) {
    // Every entry in the range is visible: the edge is where the leaf chain or the range ends.
    const TStep step = StepEntry(leaf, entry, last);
    if (step == TStep::Changed) return 0;
    if (step == TStep::End) return 1;
    // In a range of 20 to 40, a cursor on 40 whose next key is 50 is at the last edge; on 30, with
    // 40 next, it is not.
    return (last ? KeyAboveRange(leaf.Key(entry)) : KeyBelowRange(leaf.Key(entry))) ? 1 : -1;
  }
  if (!UsesFilteredKeyList()) return 0;
  // What MoveToFirst (MoveToLast) would have done to the list place.
  const Integer index = last ? FFilterSet.FilteredKeys.Count() - 1 : 0;
  // The list place is moved even when the answer is -1; RepositionByKey afterwards sets it to the
  // current key if that key is in the list.
  FFilterSet.FilteredPos = index;
  return CompareKeys(FView.CurrentKey.data(), FFilterSet.FilteredKeys.Key(index), GetKeySize()) == 0 ? 1 : -1;
}

void TDataCursor::SetCurrentRecord(Integer physicalRecord) {
  // No request puts a server's cursor on a physical record: a client would read its own table
  // object, which has no files.
  ZDB_ASSERT(!IsRemote());
  TBuffer* buffer = nullptr;
  // Repeats until the read succeeds; the buffer is valid only after that.
  while (!ReadRecord(physicalRecord, BufferDirectionNone, true, buffer, false)) {
  }
  // Copies no more than the smaller of the two sizes, and does so before the buffer is released.
  std::memcpy(FRecords[0]->GetDataPtr(), buffer->GetDataPtr(),
              size_t(std::min<Integer>(FLayout.RecordSize, buffer->GetSize())));
  ReleaseRecord(buffer);
  FView.AtBOF = FView.AtEOF = false;
  FView.Landed = 0;
  if (IsPhysicalOrder()) {
    FView.Ordinal = 0;
    FView.PhysicalRecNo = physicalRecord;
    // Clears all bytes of the old key first, because BuildKey then writes straight into the
    // buffer. The length is set by hand afterwards so that the next SetCurrentKey knows how much
    // to clear.
    SetCurrentKey(nullptr, 0);
    BuildKey(FRecords[0]->GetDataPtr(), FView.CurrentKey.data());
    FView.CurrentKeyLength = GetKeySize();
    return;
  }
  std::vector<Byte> key(size_t(KeyBufferSize), 0);
  BuildKey(FRecords[0]->GetDataPtr(), key.data());
  TPageRef leaf(*FTable->GetIndexFile());
  Integer entry = 0;
  Integer ordinal = 0;
  // The nearest entry may belong to another record, so its record number has to match before its
  // place is taken.
  if (FindNearest(key.data(), leaf, entry, ordinal) && leaf->GetEntryPointer(entry) == physicalRecord) {
    StorePosition(*leaf, entry, ordinal);
  } else {
    // A record without its entry: keep it current without an index place.
    FView.PhysicalRecNo = physicalRecord;
    FView.Ordinal = 0;
    // The record's key is still stored, so a later search can start from it, while the mark's
    // epoch is cleared along with it.
    SetCurrentKey(key.data(), GetKeySize());
  }
}
